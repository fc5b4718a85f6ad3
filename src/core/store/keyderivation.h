#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// SQLCipher derives a file's page key from the passphrase and the salt in the file's first bytes
// (PBKDF2-HMAC-SHA1, 64,000 rounds): the longest step of opening a file. The program starts that
// work on a thread of its own as it starts, so the key is ready by the time the login window asks for
// the file; every later open of the file (checks, work apart) takes the same key at once. Keys of the
// built-in passphrase are kept in the user's cache folder, so a later start derives none.
namespace KeyDerivation {

// Starts deriving the key of `passphrase` for the file at `path`; nothing when the file has no salt yet.
void startFor(const QString &path, const QByteArray &passphrase);
// The raw key ("x'…'") for the file's salt and `passphrase` when it was derived, waiting for a
// derivation under way; nothing when none was started.
std::optional<QByteArray> rawKeyFor(const QString &path, const QByteArray &passphrase);
// Forgets a key the file refused (its salt changed under the same name, or a kept key was wrong).
void forget(const QString &path, const QByteArray &passphrase);

} // namespace KeyDerivation
