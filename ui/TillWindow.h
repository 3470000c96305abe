#pragma once

class QString;

// What the settings windows may ask of the cashier's window after they wrote users,
// goods or the print content. The cashier's window (TMainForm) implements it; the
// windows below it in the link order reach it only through this, as forms().till.
class TillWindow {
public:
    // Fills the goods list of the entry line from the goods table again.
    virtual void refillGoodsList() = 0;
    // Fills the cashier list from the users table again.
    virtual void refillCashierList() = 0;
    // Shows the print content as it was saved: the shop name and the remarks.
    virtual void showPrintContent(const QString &shopName, const QString &remarks) = 0;

protected:
    ~TillWindow() = default;
};
