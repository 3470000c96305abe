#pragma once

class QTranslator;

// Creates every long-lived window, in start-up order, main window first. A failure
// (missing data.mdb, wrong key) throws; what was created is freed again.
void createForms();
// Frees the windows again (end of the program, tests).
void destroyForms();
// The whole program after the application object exists: windows, main window
// shown, login, message loop. Returns the exit status; errors during start-up
// throw.
int runProgram();
// runProgram() with the start-up errors shown in the error box: exit status 1.
int startProgram();
// Loads Qt's own Chinese translations (qtbase_zh_CN from Debian's
// qt6-translations-l10n), so the standard dialogs, message box buttons and context
// menus speak Chinese. Returns the installed translator (owned by the application
// object), or nullptr when the translations are not installed.
QTranslator *installQtTranslations();
