#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>
#include <vector>

// A data folder shared by several users of one machine: its files belong to one group
// (the shop's users), the folder and 备份/ are setgid to it so that every file made
// there gets that group, and data.mdb, its journal, the copies and 备份/.lock are
// 0660. share() sets a folder up so (root, once); accessProblem() says why a user
// cannot open the data of a folder that is not.
namespace SharedFolder {

// Whose rights count: a user and the groups the user is in.
struct Identity {
    uid_t uid = 0;
    std::vector<gid_t> groups;
    // The running program's: its effective user and group and its other groups.
    static Identity current();
};

// Why `who` cannot use data.mdb in `dataDirectory` because of the owner or mode of
// data.mdb, of its journal or of the folder, in Chinese, naming the owner and the
// mode and ending with the command that puts it right; empty when their modes let
// `who` read and write them (root always may).
QString accessProblem(const QString &dataDirectory, const Identity &who = Identity::current());

// The command that makes `folder` the shared data folder of a group (shown to users).
QString shareCommand(const QString &folder, const QString &group = QStringLiteral("组名"));

// Makes `folder` the data folder of `group`: made when missing, setgid to the group and
// group-writable (2770, the sticky bit gone); data.mdb made fresh when missing;
// data.mdb, data.mdb-journal, 备份/ (2770), 备份/.lock and the copies given to the
// group with mode 0660 (the help file 0664). Needs root, or a user who owns all of
// them and is in the group. Returns what it did, one line each; throws StoreError
// naming what it could not change.
QStringList share(const QString &folder, const QString &group);

} // namespace SharedFolder
