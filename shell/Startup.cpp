#include "Startup.h"

#include "DailyBackup.h"
#include "Database.h"
#include "Dy58Unit.h"
#include "Dy76Unit.h"
#include "Forms.h"
#include "LoginUnit.h"
#include "MainUnit.h"
#include "Messages.h"
#include "QxsmUnit.h"
#include "ReceiptTotals.h"
#include "RjUnit.h"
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
#include <exception>
#include <optional>

void createForms() {
    // The pictures of the windows live in this library.
    Q_INIT_RESOURCE(shell);
    Forms &f = forms();
    try {
        // The main window comes first: closing it ends the program. The others are
        // owned by nobody and freed in destroyForms().
        f.main = new TMainForm(nullptr);
        f.till = f.main;
        f.xt = new TXtForm(f.main);
        f.yhtj = new TYhtjForm(f.main);
        f.yhxg = new TYhxgForm(f.main);
        f.sptj = new TSptjForm(f.main);
        f.spxg = new TSpxgForm(f.main);
        f.xstj = new TXstjForm(f.main);
        f.xsmx = new TXsmxForm(f.main);
        f.xscx = new TXscxForm(f.main);
        f.rj = new TRjForm(f.main);
        f.qxsm = new TQxsmForm(f.main);
        f.dy58 = new TDy58Form(f.main);
        f.dy76 = new TDy76Form(f.main);
    } catch (...) {
        destroyForms();
        throw;
    }
}

void destroyForms() {
    Forms &f = forms();
    delete f.main; // the other windows are its children
    f = Forms{};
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

} // namespace

int runProgram() {
    createForms();
    // The receipts' totals of a file another program wrote are counted meanwhile, so
    // that the statistics list opens at once. Totals that are right (the file this
    // program keeps) cost no second connection and no second key derivation.
    std::optional<ReceiptTotals::BackgroundCount> totals;
    if (!totalsRight(forms().main->ADOConnection1))
        totals.emplace(Store::dataDirectory());
    forms().main->show();
    // The day's copy of data.mdb, made beside the login and the first sales.
    DailyBackup backup(forms().main);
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
