/*
 * Holds the one shared AdminForms instance, created on first call.
 */
#include "AdminForms.h"

AdminForms &adminForms() {
    static AdminForms f;
    return f;
}
