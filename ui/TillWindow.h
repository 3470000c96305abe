#pragma once

class QString;

// What the settings windows may ask of the cashier's window after they wrote users,
// goods or the print content, and what the sales records print through it. The
// cashier's window (TMainForm) implements it; the windows below it in the link order
// reach it only through this, as forms().till.
class TillWindow {
public:
    // Fills the goods list of the entry line from the goods table again.
    virtual void refillGoodsList() = 0;
    // Fills the cashier list from the users table again.
    virtual void refillCashierList() = 0;
    // Shows the print content as it was saved: the shop name and the remarks.
    virtual void showPrintContent(const QString &shopName, const QString &remarks) = 0;

    // What the sales records print on the receipt printer (reprints, the day's closing).
    // The paper the width box chooses: 58 or 76 (mm), 0 for any other text in it.
    virtual int receiptPaperWidth() const = 0;
    // Prints a copy of the recorded receipt of that number (重打小票) on the paper and
    // in the variant the window's switches choose now, one copy, through the print
    // action's path. Records nothing. Throws PrintError (no such receipt, no printer, a
    // width other than 58 or 76) or StoreError.
    virtual void printReceiptCopy(const QString &number) = 0;

protected:
    ~TillWindow() = default;
};
