/*
 * Returns one shared ReceiptForms, built on first call, kept until exit.
 */
#include "ReceiptForms.h"

ReceiptForms &receiptForms() {
    static ReceiptForms f;
    return f;
}
