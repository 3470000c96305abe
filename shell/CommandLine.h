#pragma once

#include <QStringList>
#include <optional>

// What Project1 does besides running the till, by its first argument:
//
//   --share FOLDER GROUP  makes FOLDER the data folder of GROUP's users (root, once;
//                         SharedFolder::share) and says what it did; no window.
//   --message TEXT        shows TEXT in the error box and ends with status 1: the
//                         launcher's own failures reach a user who started it from the
//                         menu, where nobody reads its output.
//
// Anything else (no arguments) runs the till.
namespace CommandLine {

// Runs a command that needs no windows (--share), printing to stdout and stderr;
// returns its exit status, or nothing when `arguments` (without the program's name)
// name none.
std::optional<int> runConsoleCommand(const QStringList &arguments);

// The text of --message TEXT, or nothing.
std::optional<QString> launcherMessage(const QStringList &arguments);

} // namespace CommandLine
