#pragma once

#include <QString>

// Creates a fresh data.mdb at `path` with the eight tables and the seed rows: the user
// "admin" with an empty password and "管理员", the settings row "1", "1", "58", "1",
// and an empty print-content row (the printer table stays empty: 自动 with the
// defaults). Refuses to overwrite an existing file.
void createDatabase(const QString &path);
