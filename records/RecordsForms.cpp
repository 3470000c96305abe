/*
 * Hands out one shared RecordsForms, made on first use.
 */
#include "RecordsForms.h"

RecordsForms &recordsForms() {
    static RecordsForms f;
    return f;
}
