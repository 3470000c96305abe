#pragma once

class TDy58Form;
class TDy76Form;

// The receipt library's long-lived windows: the report forms of the two paper widths.
// The shell creates them at start-up and frees them at the end.
struct ReceiptForms {
    TDy58Form *dy58 = nullptr;
    TDy76Form *dy76 = nullptr;
};

ReceiptForms &receiptForms();
