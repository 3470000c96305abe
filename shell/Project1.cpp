// Project1: the receipt program. Started in the directory that holds data.mdb.
#include "CommandLine.h"
#include "Fonts.h"
#include "Messages.h"
#include "Startup.h"

#include <QApplication>

int main(int argc, char **argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // A console command is answered before any QApplication is built, and its status becomes the
    // exit code.
    if (const std::optional<int> status = CommandLine::runConsoleCommand(arguments))
        return *status;
    QApplication app(argc, argv);
    installFontSubstitutions();
    installQtTranslations();
    // The launcher message is checked after the application object and translations exist, since
    // the error box needs them; it ends with status 1.
    if (const std::optional<QString> message = CommandLine::launcherMessage(arguments)) {
        Messages::error(nullptr, *message);
        return 1;
    }
    return startProgram();
}
