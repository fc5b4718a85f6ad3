#pragma once

#include <QByteArray>
#include <QString>

class Database;

// Database files under a key: copies written under any key, the test whether a key opens a file,
// and the one way a file takes the database's place. Backups, restores, compaction and a new
// database password go through here, so every copy is encrypted and private, and a kill at any
// moment leaves a whole database under the database's name.
namespace KeyedFile {

// What a copy is called while it is written; nothing under such a name is ever the only copy.
inline const QString PartSuffix = QStringLiteral(".part");

// Whether `key` opens `path` as an SQLCipher database (read-only; nothing is written).
bool opensWith(const QString &path, const QByteArray &key);

// Writes a copy of the database file `source` (read under `sourceKey` in one read transaction and
// never written, so it may sit on read-only media) to `target` under `targetKey`: sqlcipher_export
// into a private "<target>.part", a quick_check of it under the new key alone, synced, then an
// atomic rename over `target`. Consistent while other programs write. Throws DatabaseError; a
// failed copy leaves nothing behind.
void writeCopy(const QString &source, const QByteArray &sourceKey, const QString &target,
               const QByteArray &targetKey);

// Folds a write-ahead log into the open database and goes back to a rollback journal, so that no log
// of the old file is left under the name for SQLite to play onto the new one. Throws DatabaseError
// (busy) while another program keeps the log in use.
void foldInLog(Database &db);

// Puts the checked file `replacement` under `databasePath`. The caller holds the write lock on the
// database (an open Transaction) where the file can be opened at all, so nobody writes the old file
// in between; a program that waited for the lock finds the file replaced and moves over. The old
// file is kept as `keepAs` when given (a second name for it, or a copy under `key`), with its
// journal if it still has one. Every step is atomic and synced. Refuses while a write-ahead log is
// beside the database (see foldInLog). Throws DatabaseError.
void replaceFile(const QString &databasePath, const QString &replacement, const QString &keepAs = {},
                 const QByteArray &key = {});

// What an interrupted copy or replacement left beside the database (the "*.part" copies with their
// journals, "<database>.restore", a kept name that is only a second name of the database itself),
// in the database's folder and its Backup folder. Run after a run that did not end cleanly, once
// the database opened.
void removeLeftovers(const QString &databasePath);

// The incoming file of a restore, beside the database.
QString restoreWorkPath(const QString &databasePath);

} // namespace KeyedFile
