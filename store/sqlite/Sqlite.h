#pragma once

#include "Engine.h"

#include <QString>
#include <memory>

// The SQLite engine as the store's factory (Engine.cpp) opens it.
namespace Sqlite {

// The engine of the encrypted file data.mdb at `path`.
std::unique_ptr<Store::Engine> openFile(const QString &path, Store::EngineUse use);
// Forgets the identities of the files seen so far (FileGuard).
void forgetFiles();
// The online copy of the file at `path`.
std::unique_ptr<Store::BackupSource> backupSource(const QString &path);

} // namespace Sqlite
