#include "Engine.h"

#include "sqlite/Sqlite.h"

#include <QDir>
#include <QFileInfo>

namespace Store {

Value Statement::value(int column) const {
    Value v;
    v.type = type(column);
    switch (v.type) {
    case Value::Integer:
        v.integer = integer(column);
        break;
    case Value::Real:
        v.real = real(column);
        break;
    case Value::Text: {
        const std::string_view t = text(column);
        v.text = QString::fromUtf8(t.data(), qsizetype(t.size()));
        break;
    }
    case Value::Null:
        break;
    }
    return v;
}

std::optional<double> Statement::number(int column) const {
    switch (type(column)) {
    case Value::Null:
        return std::nullopt;
    case Value::Integer:
        return double(integer(column));
    case Value::Real:
        return real(column);
    case Value::Text:
        break;
    }
    return numberOfText(text(column));
}

namespace {

// The engines a data folder can ask for.
enum class Kind {
    SqliteFile, // the encrypted file data.mdb in the folder
};

// Every folder holds data.mdb today. Several tills on several machines will share a
// PostgreSQL server instead, named by a file database.url in the folder: that engine
// is chosen here, and opened below, once it exists.
Kind kindOf(const QString &directory) {
    Q_UNUSED(directory);
    return Kind::SqliteFile;
}

QString databaseFile(const QString &directory) {
    return QDir(directory).filePath(QStringLiteral("data.mdb"));
}

} // namespace

std::unique_ptr<Engine> openEngine(const QString &directory, EngineUse use) {
    switch (kindOf(directory)) {
    case Kind::SqliteFile:
        return Sqlite::openFile(databaseFile(directory), use);
    }
    return nullptr;
}

void forgetOpenedDatabases() {
    Sqlite::forgetFiles();
}

std::unique_ptr<BackupSource> openBackupSource(const QString &file) {
    switch (kindOf(QFileInfo(file).absolutePath())) {
    case Kind::SqliteFile:
        return Sqlite::backupSource(file);
    }
    return nullptr;
}

} // namespace Store
