/*
 * Holds three receipt reports, one per variant, that share two data sets: ADODataSet1 supplies the
 * sale lines and ADODataSet2 the print content. FormCreate binds both data sets to their queries.
 * placeReports puts a preview view of each report on its page and takes a hidden memo. Just before
 * each report's summary prints, the remarks are refilled from the current print-content row
 * through that memo, so placeReports must run before any report prints. The QRLabel members are
 * plain pointers into parts owned by the reports, which live as long as the form.
 */
#include "ReceiptForm.h"

#include <QTabWidget>

#include "Columns.h"
#include "Conventions.h"

#include <QPlainTextEdit>

ReceiptForm::ReceiptForm(ReceiptWidth width, QWidget *parent)
    : QDialog(parent), QuickRep1(width, ReceiptVariant::Plain, ADODataSet1, ADODataSet2),
      QuickRep2(width, ReceiptVariant::Customer, ADODataSet1, ADODataSet2),
      QuickRep3(width, ReceiptVariant::CustomerPhone, ADODataSet1, ADODataSet2), width_(width) {
    // The page pictures live in this (static) library.
    Q_INIT_RESOURCE(receipt);

    QuickRep1.setObjectName(QStringLiteral("QuickRep1"));
    QuickRep2.setObjectName(QStringLiteral("QuickRep2"));
    QuickRep3.setObjectName(QStringLiteral("QuickRep3"));

    // Plain has no customer or phone, so its parts map to no such labels.
    const ReceiptReport::Parts &p1 = QuickRep1.parts();
    QRLabel2 = p1.cashier;
    QRLabel4 = p1.number;
    QRLabel6 = p1.time;
    QRLabel12 = p1.totalQuantity;
    QRLabel13 = p1.totalAmount;
    QRLabel15 = p1.due;
    QRLabel17 = p1.paid;
    QRLabel19 = p1.change;
    QRRichText1 = p1.remarks;

    const ReceiptReport::Parts &p2 = QuickRep2.parts();
    QRLabel25 = p2.cashier;
    QRLabel27 = p2.number;
    QRLabel29 = p2.time;
    QRLabel31 = p2.customer;
    QRLabel37 = p2.totalQuantity;
    QRLabel38 = p2.totalAmount;
    QRLabel40 = p2.due;
    QRLabel42 = p2.paid;
    QRLabel44 = p2.change;
    QRRichText2 = p2.remarks;

    const ReceiptReport::Parts &p3 = QuickRep3.parts();
    QRLabel50 = p3.cashier;
    QRLabel52 = p3.number;
    QRLabel54 = p3.time;
    QRLabel56 = p3.customer;
    QRLabel58 = p3.phone;
    QRLabel64 = p3.totalQuantity;
    QRLabel65 = p3.totalAmount;
    QRLabel67 = p3.due;
    QRLabel69 = p3.paid;
    QRLabel71 = p3.change;
    QRRichText3 = p3.remarks;

    // This runs each time the summary band prints, so the remarks follow the print-content row
    // current at that moment rather than at construction.
    QuickRep1.summary.beforePrint = [this] { QRBand3BeforePrint(); };
    QuickRep2.summary.beforePrint = [this] { QRBand5BeforePrint(); };
    QuickRep3.summary.beforePrint = [this] { QRBand8BeforePrint(); };
    for (ReceiptReport *r : {&QuickRep1, &QuickRep2, &QuickRep3}) {
        const ReceiptReport::Parts &p = r->parts();
        p.price->onPrint = [this](QString &value) { QRDBText3Print(value); };
        p.quantity->onPrint = [this](QString &value) { QRDBText4Print(value); };
        p.amount->onPrint = [this](QString &value) { QRDBText5Print(value); };
    }
}

ReceiptForm::~ReceiptForm() = default;

// Plain, and any value not listed, returns QuickRep1.
ReceiptReport &ReceiptForm::report(ReceiptVariant variant) {
    switch (variant) {
    case ReceiptVariant::Plain:
        break;
    case ReceiptVariant::Customer:
        return QuickRep2;
    case ReceiptVariant::CustomerPhone:
        return QuickRep3;
    }
    return QuickRep1;
}

// The pages are indexed by variant order: Plain, Customer, CustomerPhone. Each view is parented to
// its page and sits at the width's preview position. The memo is set up hidden and read-only; it
// only carries remark text.
void ReceiptForm::placeReports(const std::array<QWidget *, 3> &pages, QPlainTextEdit *memo) {
    const QPoint at = receiptPreviewPosition(width_);
    ReceiptReport *reports[] = {&QuickRep1, &QuickRep2, &QuickRep3};
    for (size_t i = 0; i < pages.size(); ++i) {
        auto *view = new Report::View(reports[i], pages[i]);
        view->setObjectName(reports[i]->objectName());
        view->move(at);
        view->raise();
        pages_[i] = pages[i];
    }
    memo_ = memo;
    memo_->setFont(remarkMemoFont());
    memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setReadOnly(true);
    memo_->hide();
}

void ReceiptForm::showPage(ReceiptVariant variant) {
    // Walks up from the page to the nearest QTabWidget ancestor and selects the page there;
    // nothing happens when the page is null or not inside tabs.
    QWidget *page = pages_[size_t(variant)];
    for (QWidget *w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            tabs->setCurrentWidget(page);
            return;
        }
    }
}

void ReceiptForm::FormCreate() {
    reconnect(ADOConnection1,
              {{&ADODataSet1, Sql::CurrentSale}, {&ADODataSet2, Sql::PrintContent}});
}

// The remarks are split into printed lines by remarkLines, at the memo's font and width.
void ReceiptForm::fillRemarks(ReceiptReport &report) {
    // DBMemo1 shows the 备注 of the current print-content row.
    memo_->setPlainText(ADODataSet2.fieldText(Columns::remarks));
    report.parts().remarks->setLines(remarkLines(memo_->toPlainText()));
}

void ReceiptForm::QRBand3BeforePrint() {
    fillRemarks(QuickRep1);
}

void ReceiptForm::QRBand5BeforePrint() {
    fillRemarks(QuickRep2);
}

void ReceiptForm::QRBand8BeforePrint() {
    fillRemarks(QuickRep3);
}

// All three handlers format to two decimals; an empty or non-numeric value becomes 0.00.
void ReceiptForm::QRDBText3Print(QString &value) {
    value = receiptNumberText(value);
}

void ReceiptForm::QRDBText4Print(QString &value) {
    value = receiptNumberText(value);
}

void ReceiptForm::QRDBText5Print(QString &value) {
    value = receiptNumberText(value);
}
