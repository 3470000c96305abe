/*
 * Handles the arguments that replace the till: runConsoleCommand acts only on "--share" and
 * reports through its exit status, and launcherMessage picks out the text of "--message". Each
 * returns nothing for other arguments, so the caller goes on to the next case.
 */
#include "CommandLine.h"

#include "SharedFolder.h"
#include "StoreError.h"

#include <cstdio>

namespace CommandLine {

namespace {

void print(std::FILE *to, const QString &text) {
    // The text goes out in the local 8-bit encoding, so the Chinese messages come out readable in
    // the terminal.
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
}

} // namespace

std::optional<int> runConsoleCommand(const QStringList &arguments) {
    // Any other first argument, including none, is left to the caller.
    if (arguments.value(0) != QStringLiteral("--share"))
        return std::nullopt;
    // The argument list must be exactly the flag, the folder and the group; status 2 marks wrong
    // usage.
    if (arguments.size() != 3) {
        print(stderr, QStringLiteral("用法：lanxi-receipt --share 文件夹 组名\n"
                                     "例如：sudo lanxi-receipt --share /srv/shop shopstaff"));
        return 2;
    }
    try {
        for (const QString &line : SharedFolder::share(arguments.at(1), arguments.at(2)))
            print(stdout, line);
    } catch (const StoreError &e) {
        // A StoreError from SharedFolder::share becomes status 1; lines printed before it stay
        // printed.
        print(stderr, QStringLiteral("lanxi-receipt: ") + e.message());
        return 1;
    }
    print(stdout, QStringLiteral("\n组 %1 的用户现在都可以用这个数据文件夹。让他们的程序用它：在 "
                                 "/etc/environment 里加一行 RECEIPT_DATA_DIR=%2，再重新登录。")
                      .arg(arguments.at(2), arguments.at(1)));
    return 0;
}

std::optional<QString> launcherMessage(const QStringList &arguments) {
    // Only exactly two arguments count; "--message" with no text or extra words gives nothing.
    if (arguments.size() == 2 && arguments.at(0) == QStringLiteral("--message"))
        return arguments.at(1);
    return std::nullopt;
}

} // namespace CommandLine
