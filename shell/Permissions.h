#pragma once

#include <QString>

inline constexpr const char *kAdministrator = "管理员";
inline constexpr const char *kOrdinaryUser = "普通用户";

// Applies a permission to the controls that carry it: the receipt number, shop name
// and remarks of the main window, the print content and the add/delete user buttons
// of the settings window, the delete button and menu item of the sales statistics.
// Any other permission text leaves them all as they are.
void applyPermission(const QString &permission);
