#pragma once

#include <QString>

// Writes the desktop shortcut that starts the program (through its launcher,
// RECEIPT_LAUNCHER, when one started it) in its data directory, with the icon
// beside the program (Project1.png), replacing the previous one. A failure goes
// unnoticed.
void writeDesktopShortcut();

// Where the shortcut is written.
QString desktopShortcutPath();
