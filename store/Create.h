#pragma once

#include <QString>
#include <sys/types.h>

// Creates a fresh data.mdb at `path` with the program's tables and the seed rows: the user
// "admin" with an empty password and "管理员", the settings row "1", "1", "58", "1",
// and an empty print-content row (the printer table stays empty: 自动 with the
// defaults), and the store's own tables (StoreTables.h). Refuses to overwrite an
// existing file.
//// The file is made readable and writable by its owner only (0600): it holds every
// sale, customers' names and phone numbers and the users' password hashes. When the
// data folder is meant to be shared by a group, 0660: the folder is setgid (its files
// get its group), or it is group-writable and its group is the one the new file gets.
void createDatabase(const QString &path);

// The mode createDatabase() gives a new data.mdb at `path`: 0600 or 0660, as above.
mode_t databaseFileMode(const QString &path);
