#pragma once

#include "ReceiptLayout.h"

#include <QDateTime>
#include <QString>
#include <memory>

class Query;

// The day's closing on the receipt paper (日结单): the shop name, the days, when it was
// printed, then a block for every cashier and one for all receipts (合计): receipts,
// quantity, amount, discounted amount, first and last receipt. One band, as long as
// its lines, on the page of the receipt form of that width, printed through the
// receipts' path (PDF or ESC/POS raster) without opening the cash drawer.
namespace ClosingReport {

// `summary` is open on Closing::openSummary: the cashiers' rows, then the row of all.
std::unique_ptr<Report::BandedReport> make(ReceiptWidth width, const QString &shop, Query &summary,
                                           const QDateTime &printedAt);

} // namespace ClosingReport
