#pragma once

#include "PrinterSettings.h"
#include "ReceiptLayout.h"

#include <memory>

// The test strip of the 打印机 tab, printed through the same path as a receipt: the
// shop name, a ruler of printer dots every 48 dots across the whole line, the receipt
// text font at the receipts' sizes, a line of Chinese and digits, the receipts' rules
// (the full dashed rule, the split rule) and a solid rule, and the settings it was
// printed with.
namespace TestPage {

// The strip as a report on the page of that form (its band where a receipt's is).
std::unique_ptr<Report::BandedReport> make(ReceiptWidth width, const QString &shop,
                                           const Printer::Settings &settings);

// Prints it on the receipt printer of the saved settings (Report::BandedReport::print),
// with the shop name of the print content. Throws PrintError as printing a receipt does.
// It opens no cash drawer.
void print(ReceiptWidth width);

// Opens the cash drawer (测试钱箱): a job of nothing but the drawer pulse to the receipt
// printer of the saved settings, when they send it ESC/POS. Throws PrintError as
// printing a receipt does, and when the printer gets PDF (a driver's own settings open
// the drawer there, if at all).
void openDrawer();

} // namespace TestPage
