// Printing while the print service is not running: the message says so, instead of
// saying that there is no printer. Alone in its program, so that the print system is
// first asked here, after it has been pointed at a service that does not answer (its
// socket would be in a folder that exists).
#include "Dy58Unit.h"
#include "PrintError.h"
#include "ReceiptForms.h"
#include "TestEnv.h"

#include <QDir>

class PrintServiceStoppedTest : public FormsTest {
protected:
    void SetUp() override {
        // A socket in a folder that exists, where no service listens.
        qputenv("CUPS_SERVER", QDir::temp().filePath(QStringLiteral("no-cups-here.sock")).toUtf8());
        qunsetenv("PRINTER");
        qunsetenv("LPDEST");
        FormsTest::SetUp();
    }
};

TEST_F(PrintServiceStoppedTest, TheMessageNamesTheStoppedService) {
    tillSql(QStringLiteral(
        "insert into xsxx (品名, 单价, 数量, 金额, 折后) values ('苹果', 1, 1, 1, 1)"));
    TDy58Form &form = *receiptForms().dy58;
    form.FormCreate();
    try {
        form.QuickRep1.print();
        FAIL() << "printed without a print service";
    } catch (const PrintError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("打印失败：打印服务没有运行")))
            << e.message().toStdString();
    }
}
