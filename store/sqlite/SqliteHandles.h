/*
 * Deleters that let std::unique_ptr close a SQLite connection or finalize a statement when its
 * owner goes away.
 */
#pragma once

#include <memory>
#include <sqlite3.h>

// Owners of SQLite's C handles.
namespace Sqlite {

struct CloseDb {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};

using Db = std::unique_ptr<sqlite3, CloseDb>;
using Stmt = std::unique_ptr<sqlite3_stmt, Finalize>;

} // namespace Sqlite
