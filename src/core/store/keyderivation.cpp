#include "keyderivation.h"

#include "dbkey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

#include <future>

#include <openssl/evp.h>

using namespace Qt::StringLiterals;

namespace {

// SQLCipher 3's defaults for a file opened by passphrase.
constexpr int SaltSize = 16;
constexpr int Rounds = 64000;
constexpr int KeySize = 32;

QMutex derivationsMutex;
QHash<QByteArray, std::shared_future<QByteArray>> derivations; // by salt and passphrase

std::optional<QByteArray> saltOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray salt = file.read(SaltSize);
    return salt.size() == SaltSize ? std::optional<QByteArray>(salt) : std::nullopt;
}

QByteArray rawKey(const QByteArray &passphrase, const QByteArray &salt)
{
    unsigned char key[KeySize];
    if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.constData(), int(passphrase.size()),
                               reinterpret_cast<const unsigned char *>(salt.constData()), SaltSize, Rounds,
                               KeySize, key)
        != 1)
        return {};
    return "x'" + QByteArray(reinterpret_cast<const char *>(key), KeySize).toHex() + '\'';
}

// The keys of the program's built-in passphrase, kept from one start to the next so that a start
// derives none: that passphrase is in the program, so its keys tell nobody more than the program
// does. A key of a file's own password is never kept.
namespace KeptKeys {

constexpr qsizetype MostKept = 16;

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/LumoCreditCard/pagekeys"_s;
}

// Salt and key in hex, one pair a line, the newest last.
QList<QByteArrayList> read()
{
    QList<QByteArrayList> pairs;
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return pairs;
    for (const QByteArray &line : file.readAll().split('\n')) {
        QByteArrayList pair = line.split(' ');
        if (pair.size() == 2)
            pairs << pair;
    }
    return pairs;
}

void write(const QList<QByteArrayList> &pairs)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const QByteArrayList &pair : pairs)
        file.write(pair.join(' ') + '\n');
    file.commit();
}

std::optional<QByteArray> find(const QByteArray &salt)
{
    const QByteArray saltHex = salt.toHex();
    for (const QByteArrayList &pair : read()) {
        if (pair.first() == saltHex)
            return pair.last();
    }
    return std::nullopt;
}

// `key` empty forgets the salt's key.
void keep(const QByteArray &salt, const QByteArray &key)
{
    const QByteArray saltHex = salt.toHex();
    QList<QByteArrayList> pairs = read();
    pairs.removeIf([&saltHex](const QByteArrayList &pair) { return pair.first() == saltHex; });
    if (!key.isEmpty())
        pairs << QByteArrayList{saltHex, key};
    write(pairs.mid(std::max<qsizetype>(0, pairs.size() - MostKept)));
}

} // namespace KeptKeys

// The key derived, and kept when it is one of the built-in passphrase.
QByteArray derive(const QByteArray &passphrase, const QByteArray &salt)
{
    const QByteArray key = rawKey(passphrase, salt);
    if (!key.isEmpty() && passphrase == databaseKey())
        KeptKeys::keep(salt, key);
    return key;
}

std::shared_future<QByteArray> ready(const QByteArray &key)
{
    std::promise<QByteArray> known;
    known.set_value(key);
    return known.get_future().share();
}

} // namespace

namespace KeyDerivation {

void startFor(const QString &path, const QByteArray &passphrase)
{
    const std::optional<QByteArray> salt = saltOf(path);
    if (!salt)
        return;
    const QMutexLocker lock(&derivationsMutex);
    if (derivations.contains(*salt + passphrase))
        return;
    const std::optional<QByteArray> kept = passphrase == databaseKey() ? KeptKeys::find(*salt) : std::nullopt;
    derivations.insert(*salt + passphrase,
                       kept ? ready(*kept) : std::async(std::launch::async, derive, passphrase, *salt).share());
}

std::optional<QByteArray> rawKeyFor(const QString &path, const QByteArray &passphrase)
{
    const std::optional<QByteArray> salt = saltOf(path);
    if (!salt)
        return std::nullopt;
    std::shared_future<QByteArray> derivation;
    {
        const QMutexLocker lock(&derivationsMutex);
        const auto found = derivations.constFind(*salt + passphrase);
        if (found == derivations.cend())
            return std::nullopt;
        derivation = *found;
    }
    const QByteArray key = derivation.get();
    return key.isEmpty() ? std::nullopt : std::optional<QByteArray>(key);
}

void forget(const QString &path, const QByteArray &passphrase)
{
    if (const std::optional<QByteArray> salt = saltOf(path)) {
        const QMutexLocker lock(&derivationsMutex);
        derivations.remove(*salt + passphrase);
        if (passphrase == databaseKey())
            KeptKeys::keep(*salt, {});
    }
}

} // namespace KeyDerivation
