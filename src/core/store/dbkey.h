#pragma once

#include <QByteArray>
#include <QString>

// The built-in key that encrypts every database file of the program that has no password of its own,
// the template included.
QByteArray databaseKey();

// The SQLCipher key of a file under the user's own database password; an empty password means the
// built-in key.
QByteArray keyForPassword(const QString &password);

// The environment variables the command-line companion reads the passwords from (never from its
// arguments, which other users of the machine can see).
inline const QString DbPasswordVariable = QStringLiteral("LUMOCARD_DB_PASSWORD");
inline const QString NewDbPasswordVariable = QStringLiteral("LUMOCARD_NEW_DB_PASSWORD");
// The password a backup was made under, when the database had another one then.
inline const QString BackupPasswordVariable = QStringLiteral("LUMOCARD_BACKUP_PASSWORD");
