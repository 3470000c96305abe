#pragma once

#include <QString>

class QWidget;

// The program's file dialogs: Qt's own (never the desktop's, whose language follows the
// desktop and not the program), so they are always in Chinese; read-only, so nobody
// renames or deletes data.mdb or a copy from them. They open in the folder last chosen
// in one of them during this run, else in the user's documents folder, else on the
// desktop, else in the home folder: never in the hidden data folder the program runs in.
namespace FileDialogs {

// The save dialog: the chosen file name, empty when cancelled. An existing file is not
// asked about (the caller decides).
QString saveFileName(QWidget *owner, const QString &caption = QString());

// The folder dialog; `preferred` is where it opens when no folder was chosen yet during
// this run and it exists (the USB sticks' folder). Empty when cancelled.
QString existingDirectory(QWidget *owner, const QString &caption,
                          const QString &preferred = QString());

// Where the next dialog opens.
QString startFolder(const QString &preferred = QString());
// Forgets the folder last chosen (tests).
void forgetLastFolder();

} // namespace FileDialogs
