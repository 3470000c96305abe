#pragma once

#include "Recording.h"
#include "Report.h"

#include <QFont>
#include <QMarginsF>
#include <QString>
#include <QStringList>

class Query;

// The receipt: roll width, the three variants of each width, the page-length rule, the
// remark lines and the number form of the detail fields.

enum class ReceiptWidth { Mm58, Mm76 };

// QuickRep1, QuickRep2, QuickRep3.
enum class ReceiptVariant {
    Plain = 0,         // neither customer nor phone
    Customer = 1,      // the "客户：" line
    CustomerPhone = 2, // the "客户：" and "电话：" lines
};

// The width box (POS选择) and the copies box (打印份数) of the main window, read for
// printing: the width "58" or "76", the copies a whole number from 1 to 9 (blanks
// around it are allowed). Anything else is refused with a message that names the box:
// a sale is never recorded without its receipt.
struct PrintBoxes {
    ReceiptWidth width = ReceiptWidth::Mm58;
    int copies = 1;
    QString refusal; // the message for the cashier; empty when the boxes can be printed
};
PrintBoxes readPrintBoxes(const QString &width, const QString &copies);
constexpr int maxCopies = 9;

// The base B of the page-length rule: by width and whether the phone is printed.
constexpr int pageBase58 = 300;
constexpr int pageBase58Phone = 320;
constexpr int pageBase76 = 296;
constexpr int pageBase76Phone = 319;
constexpr int remarkLineHeight = 17;
constexpr int copyLineHeight = 16; // the line that marks a copy of a recorded receipt
constexpr int pixelsPerSaleRow = 25;

// The base of a width, with or without the phone line.
int pageBase(ReceiptWidth width, bool phone);

// Page length in layout pixels for L remark lines, base B and N sale rows:
// 17 × L + B + 25 × N.
int pageLength(int remarkLines, int base, int saleRows);

// The remark memo: 225 px wide with a vertical scroll bar, 宋体 10 pt (13 px), word
// wrap on. Its text runs in the width left inside the frame and beside the bar.
constexpr int remarkMemoWidth = 225;
constexpr int remarkMemoFrame = 2;      // sunken edge, each side
constexpr int remarkMemoScrollBar = 17; // the vertical scroll bar
constexpr int remarkMemoTextWidth = remarkMemoWidth - 2 * remarkMemoFrame - remarkMemoScrollBar;
QFont remarkMemoFont();

// The remark text broken into the lines the memo shows: every line break ends a line
// ("\r\n", "\n" or "\r"), a line too long for the memo continues on further lines, a
// final empty line is no line, an empty text has none.
QStringList remarkLines(const QString &text);
// Their number: the remark line count L.
int remarkLineCount(const QString &text);

// The printed form of a detail number: the field's text read as a number (0 when empty
// or not a number) in the pattern "0.00". 12.5 → "12.50", "" → "0.00".
QString receiptNumberText(const QString &fieldText);

// The fonts of the receipts: the text font of a width, and the font of the dashed rules.
QFont receiptTextFont(ReceiptWidth width);
QFont receiptRuleFont();
constexpr int receiptRuleHeight = 17; // a line of the dashed rules
// The dashed rules of a width: across the line, and in two halves with a gap between.
QString receiptFullRule(ReceiptWidth width);
QString receiptSplitRule(ReceiptWidth width);

// The margins of the receipts' pages: 5 mm at the sides, 10 mm at the top and bottom.
QMarginsF receiptMargins();

// Where the report sits on its page of the report window.
QPoint receiptPreviewPosition(ReceiptWidth width);
// The page width of a form in layout pixels (219 and 287), and the form a report of
// that page width is: up to the 58 mm form's width it is that form, wider the 76 mm.
int receiptPageWidth(ReceiptWidth width);
ReceiptWidth receiptWidthOfPage(int pageWidth);

// One variant of a receipt form, laid out from the tables of its width. The detail band
// runs over `lines` ("select * from xsxx"); the shop name comes from the current row of
// `printContent` ("select * from dynr").
class ReceiptReport : public Report::BandedReport {
    Q_OBJECT
public:
    ReceiptReport(ReceiptWidth width, ReceiptVariant variant, Query &lines, Query &printContent,
                  QObject *parent = nullptr);

    ReceiptWidth width() const { return width_; }
    ReceiptVariant variant() const { return variant_; }

    // The height of the remarks block (17 × L before every print).
    void setRemarksHeight(int pixels);
    int remarksHeight() const;

    // The parts of this variant that are written or hooked by the form. Customer and
    // phone are null where the variant has no such line.
    struct Parts {
        Report::Printable *cashier = nullptr;
        Report::Printable *number = nullptr;
        Report::Printable *time = nullptr;
        Report::Printable *customer = nullptr;
        Report::Printable *phone = nullptr;
        Report::Printable *totalQuantity = nullptr;
        Report::Printable *totalAmount = nullptr;
        Report::Printable *due = nullptr;
        Report::Printable *paid = nullptr;
        Report::Printable *change = nullptr;
        Report::Printable *remarks = nullptr;
        Report::Printable *shop = nullptr;
        Report::Printable *name = nullptr;
        Report::Printable *price = nullptr;
        Report::Printable *quantity = nullptr;
        Report::Printable *amount = nullptr;
        Report::Printable *copy = nullptr; // the copy line (addCopyLine), null without one
    };
    const Parts &parts() const { return parts_; }

    // Writes a sale's texts into the parts this variant has: its record, and what was
    // paid and given back.
    void showSale(const ReceiptRecord &sale, const QString &paid, const QString &change);

    // Marks the receipt as a copy: a line with `text` under the shop name, where the
    // receipt number was; the title lines from there on move down by copyLineHeight.
    // Returns the height the receipt grows by (0 when it has the line already).
    int addCopyLine(const QString &text);

    // The receipt's number as shown: the sale that opens the drawer.
    QString drawerSale() const override;

private:
    ReceiptWidth width_;
    ReceiptVariant variant_;
    Parts parts_;
};
