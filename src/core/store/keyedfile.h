#pragma once

#include <QByteArray>
#include <QString>

class Database;

// Database files under a key: copies written under any key, and the test whether a key opens a file.
// Backups, restores and compaction go through here, so every copy is encrypted and private.
namespace KeyedFile {

// Whether `key` opens `path` as an SQLCipher database (read-only; nothing is written).
bool opensWith(const QString &path, const QByteArray &key);

// Writes a copy of the open database to `target` under `targetKey`: sqlcipher_export into a
// private "<target>.part", a quick_check of it under the new key, then an atomic rename over
// `target`. Consistent even while the program writes. Throws DatabaseError; a failed copy leaves
// nothing behind.
void writeCopy(Database &db, const QString &target, const QByteArray &targetKey);

// A copy of the file `source` (opened under `sourceKey`) written to `target` under `targetKey`:
// how a backup made under another password is brought under the current one.
void convertCopy(const QString &source, const QByteArray &sourceKey, const QString &target,
                 const QByteArray &targetKey);

} // namespace KeyedFile
