/*
 * Holds the single ShellForms, which is built on the first call and kept for the whole program.
 */
#include "ShellForms.h"

ShellForms &shellForms() {
    static ShellForms f;
    return f;
}
