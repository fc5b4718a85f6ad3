#include "keyderivation.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <future>

#include <openssl/evp.h>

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

} // namespace

namespace KeyDerivation {

void startFor(const QString &path, const QByteArray &passphrase)
{
    const std::optional<QByteArray> salt = saltOf(path);
    if (!salt)
        return;
    const QMutexLocker lock(&derivationsMutex);
    if (!derivations.contains(*salt + passphrase))
        derivations.insert(*salt + passphrase, std::async(std::launch::async, rawKey, passphrase, *salt).share());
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
    }
}

} // namespace KeyDerivation
