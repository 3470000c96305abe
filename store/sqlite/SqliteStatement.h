#pragma once

#include "Engine.h"
#include "SqliteHandles.h"
#include "StoreError.h"

#include <QString>
#include <sqlite3.h>

// The one way the SQLite engine runs SQL: prepare, bind (every return code checked),
// step, read the columns; every failure a StoreError in the cashier's words.
namespace Sqlite {

// The kind of error a result code of SQLite means.
StoreError::Kind kindOf(int code);
// The error of `code` with SQLite's own message `own`.
StoreError failure(int code, const QString &own);
// The error of the last failed call on `db`.
StoreError failure(sqlite3 *db);

// Runs statements that return no rows.
void exec(sqlite3 *db, const char *sql);
void exec(sqlite3 *db, const QString &sql);

class Statement final : public Store::Statement {
public:
    Statement(sqlite3 *db, const QString &sql);
    Statement(sqlite3 *db, const char *sql);

    void bind(int index, const Value &value) override;
    void bindText(int index, const QString &text) override;
    void bindInteger(int index, std::int64_t value) override;
    void bindNull(int index);
    bool step() override;
    void reset() override;
    // Steps a statement that writes: throws unless it is done.
    void run();

    int columnCount() const override;
    QString columnName(int column) const override;
    Value::Type type(int column) const override;
    std::int64_t integer(int column) const override;
    double real(int column) const override;
    std::string_view text(int column) const override;
    QString string(int column) const;

private:
    void check(int rc) const;

    sqlite3 *db_;
    Stmt statement_;
};

} // namespace Sqlite
