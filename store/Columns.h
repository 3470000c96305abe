#pragma once

#include <QString>

// The names of the tables of data.mdb and of their columns, for the code outside the
// store: a window names a table or a column through these, never as a text of its own.
// The tables' definitions are Schema::tables().

namespace Tables {
inline const QString goods = QStringLiteral("spxx");        // 商品信息: goods and prices
inline const QString currentSale = QStringLiteral("xsxx");  // 销售信息: the sale being entered
inline const QString printContent = QStringLiteral("dynr"); // 打印内容: shop name, remarks
inline const QString receipts = QStringLiteral("xstj");     // 销售统计: one row per receipt
inline const QString receiptLines = QStringLiteral("xsmx"); // 销售明细: one row per line
inline const QString settings = QStringLiteral("id");       // the main window's settings row
inline const QString users = QStringLiteral("username");    // users and permissions
inline const QString printer = QStringLiteral("dyj");       // 打印机: the receipt printer
inline const QString printedVariants = QStringLiteral("dyys"); // 打印样式: what a receipt showed
} // namespace Tables

namespace Columns {
// A sale: its lines (xsxx, xsmx), its receipt (xstj) and the goods (spxx). A receipt's
// rows in xstj and xsmx belong together through equal 单号 texts.
inline const QString number = QStringLiteral("单号");     // receipt number
inline const QString time = QStringLiteral("时间");       // "yyyy-mm-dd hh:mm:ss"
inline const QString customer = QStringLiteral("客户");   // xsmx
inline const QString phone = QStringLiteral("电话");      // xsmx
inline const QString goodsName = QStringLiteral("品名");  // xsxx, xsmx, spxx
inline const QString price = QStringLiteral("单价");      // xsxx, xsmx, spxx
inline const QString quantity = QStringLiteral("数量");   // a line's, or a receipt's total
inline const QString amount = QStringLiteral("金额");     // before the discount
inline const QString discounted = QStringLiteral("折后"); // after the discount
inline const QString cashier = QStringLiteral("收银员");  // xstj

// The print content (dynr).
inline const QString shopName = QStringLiteral("店名");
inline const QString remarks = QStringLiteral("备注");

// The settings row (id): the customer and phone switches ("1" on), the receipt width
// and the copies, each as the text the box shows.
inline const QString showCustomer = QStringLiteral("客户");
inline const QString showPhone = QStringLiteral("电话");
inline const QString paperWidth = QStringLiteral("pos");
inline const QString copies = QStringLiteral("print");

// The users (username).
inline const QString userName = QStringLiteral("用户名");
inline const QString password = QStringLiteral("密码");
inline const QString permission = QStringLiteral("权限");

// The day's closing (Closing::openSummary), besides 收银员, 数量, 金额 and 折后.
inline const QString closingDays = QStringLiteral("日期");
inline const QString receiptCount = QStringLiteral("单数");
inline const QString firstReceiptTime = QStringLiteral("首单时间");
inline const QString lastReceiptTime = QStringLiteral("末单时间");

// The printed variants (dyys), one row per receipt by its 单号: "1" when the receipt
// showed the customer, the phone; "0" when not.
inline const QString showedCustomer = QStringLiteral("客户");
inline const QString showedPhone = QStringLiteral("电话");

// The receipt printer (dyj).
inline const QString queue = QStringLiteral("队列");
inline const QString printMode = QStringLiteral("模式");
inline const QString dots58 = QStringLiteral("点数58");
inline const QString dots76 = QStringLiteral("点数76");
inline const QString cut = QStringLiteral("切纸");
inline const QString drawer = QStringLiteral("钱箱");
} // namespace Columns
