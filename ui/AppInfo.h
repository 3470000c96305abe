#pragma once

#include "ReceiptVersion.h"

// Facts about the program shown to its users.
namespace AppInfo {
// The version of the program (and of its Debian package).
inline constexpr const char *version = RECEIPT_VERSION;
// The main window's caption, also the caption of the error box.
inline constexpr const char *title = "岚溪销售小票打印软件 V" RECEIPT_VERSION_SHORT "(标准版)";
// The product's web address, shown in the status bar after login.
inline constexpr const char *webAddress = "www.lanxi-soft.cn";
// The name of the desktop shortcut.
inline constexpr const char *shortcutName = "岚溪销售小票打印软件(标准版)";
// The help file opened by F1, looked for in the data directory.
inline constexpr const char *helpFile = "使用帮助.chm";
} // namespace AppInfo
