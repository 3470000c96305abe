#include "Startup.h"

#include "AdminForms.h"
#include "Backup.h"
#include "DailyBackup.h"
#include "Database.h"
#include "Dy58Unit.h"
#include "Dy76Unit.h"
#include "Forms.h"
#include "LoginUnit.h"
#include "MainUnit.h"
#include "Messages.h"
#include "QxsmUnit.h"
#include "ReceiptForms.h"
#include "ReceiptTotals.h"
#include "RecordsForms.h"
#include "RjUnit.h"
#include "ShellForms.h"
#include "SptjUnit.h"
#include "SpxgUnit.h"
#include "XscxUnit.h"
#include "XsmxUnit.h"
#include "XstjUnit.h"
#include "XtUnit.h"
#include "YhtjUnit.h"
#include "YhxgUnit.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <chrono>
#include <exception>
#include <optional>

void createForms() {
    // The pictures of the windows live in this library.
    Q_INIT_RESOURCE(shell);
    ShellForms &shell = shellForms();
    AdminForms &admin = adminForms();
    RecordsForms &records = recordsForms();
    ReceiptForms &receipt = receiptForms();
    try {
        // The main window comes first: closing it ends the program. The others are
        // owned by nobody and freed in destroyForms().
        shell.main = new TMainForm(nullptr);
        forms().till = shell.main;
        admin.xt = new TXtForm(shell.main);
        admin.yhtj = new TYhtjForm(shell.main);
        admin.yhxg = new TYhxgForm(shell.main);
        admin.sptj = new TSptjForm(shell.main);
        admin.spxg = new TSpxgForm(shell.main);
        records.xstj = new TXstjForm(shell.main);
        records.xsmx = new TXsmxForm(shell.main);
        records.xscx = new TXscxForm(shell.main);
        records.rj = new TRjForm(shell.main);
        admin.qxsm = new TQxsmForm(shell.main);
        receipt.dy58 = new TDy58Form(shell.main);
        receipt.dy76 = new TDy76Form(shell.main);
    } catch (...) {
        destroyForms();
        throw;
    }
}

void destroyForms() {
    delete shellForms().main; // the other windows are its children
    shellForms() = ShellForms{};
    forms() = Forms{};
    adminForms() = AdminForms{};
    recordsForms() = RecordsForms{};
    receiptForms() = ReceiptForms{};
}

namespace {

// Whether the kept receipts' totals of the open file are right. A file that cannot be
// read answers no: the counting's own connection then meets the same trouble and
// leaves the totals to the statistics list, which shows the error.
bool totalsRight(Connection &connection) {
    try {
        return ReceiptTotals::read(connection).has_value();
    } catch (const StoreError &) {
        return false;
    }
}

// data.mdb checked at start, a few seconds at most (a huge file is checked no further):
// a damaged file is not sold on.
void refuseDamagedFile() {
    Connection connection;
    const QStringList found = connection.quickCheck(std::chrono::seconds(3));
    if (!found.isEmpty())
        throw StoreError(Backup::damagedText(Store::dataDirectory(), found.join(QLatin1Char(' '))),
                         StoreError::Kind::Damaged);
}

} // namespace

int runProgram() {
    refuseDamagedFile();
    createForms();
    // The receipts' totals of a file another program wrote are counted meanwhile, so
    // that the statistics list opens at once. Totals that are right (the file this
    // program keeps) cost no second connection and no second key derivation.
    std::optional<ReceiptTotals::BackgroundCount> totals;
    if (!totalsRight(shellForms().main->ADOConnection1))
        totals.emplace(Store::dataDirectory());
    shellForms().main->show();
    // The day's copy of data.mdb, made beside the login and the first sales.
    DailyBackup backup(shellForms().main);
    backup.start();
    if (!runLogin()) {
        destroyForms();
        return 0;
    }
    const int status = QApplication::exec();
    destroyForms();
    return status;
}

int startProgram() {
    try {
        return runProgram();
    } catch (const std::exception &e) {
        // An error while the windows are created ends the program.
        Messages::error(nullptr, QString::fromUtf8(e.what()));
        return 1;
    }
}

QTranslator *installQtTranslations() {
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}
