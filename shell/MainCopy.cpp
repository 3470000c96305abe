// What the sales records print through the main window: copies of recorded receipts.
#include "MainUnit.h"

#include "PrintError.h"
#include "ReceiptCopy.h"

int TMainForm::receiptPaperWidth() const {
    const QString width = ComboBox5->currentText();
    if (width == QLatin1String("58"))
        return 58;
    if (width == QLatin1String("76"))
        return 76;
    return 0;
}

void TMainForm::printReceiptCopy(const QString &number) {
    const int paper = receiptPaperWidth();
    if (paper == 0)
        throw PrintError(QStringLiteral("主窗口的打印宽度“%1”不是 58 或 76，无法重打小票")
                             .arg(ComboBox5->currentText()));
    // The copy shows what the receipt showed; the switches count only for a receipt
    // recorded without its variant.
    const ReceiptCopy::Switches switches{CheckBox2->isChecked(), CheckBox3->isChecked()};
    ReceiptCopy copy(number, paper == 58 ? ReceiptWidth::Mm58 : ReceiptWidth::Mm76, switches);
    copy.print();
}
