#pragma once

#include <QString>

// Writes the desktop shortcut that starts the program (through its launcher,
// RECEIPT_LAUNCHER, when one started it) in its data directory, with the icon
// beside the program (Project1.png), replacing the previous one. A failure goes
// unnoticed.
void writeDesktopShortcut();

// Where the shortcut is written.
QString desktopShortcutPath();
// Its name: the product's, with "(开发)" after it for a program started from the sources
// (scripts/run sets RECEIPT_FROM_SOURCES), so that it never replaces the installed
// program's shortcut.
QString desktopShortcutName();
