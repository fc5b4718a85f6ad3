#include "dbkey.h"

#include <array>
#include <cstdint>

namespace {

// Kept scrambled so that the key is not a readable string in the executable; the same stream that
// scrambled it unscrambles it.
constexpr std::array<std::uint8_t, 36> ScrambledKey = {0x9f, 0xa7, 0xea, 0x04, 0xda, 0x1a, 0x0a, 0x35, 0xa2, 0x7e, 0x28, 0xa3, 0x0b, 0x7c, 0xca, 0xe9, 0x0c, 0x51, 0x83, 0xfa, 0x19, 0xb2, 0xac, 0xf9, 0x0b, 0x9c, 0x89, 0x7e, 0x06, 0xe3, 0x21, 0xd0, 0xb8, 0xdb, 0x11, 0x4a};
constexpr std::uint32_t StreamSeed = 0x5A17C3E1;

} // namespace

QByteArray databaseKey()
{
    QByteArray key(int(ScrambledKey.size()), Qt::Uninitialized);
    std::uint32_t state = StreamSeed;
    for (std::size_t i = 0; i < ScrambledKey.size(); ++i) {
        state = (state * 1103515245u + 12345u) & 0x7fffffffu;
        key[int(i)] = char(ScrambledKey[i] ^ ((state >> 16) & 0xffu));
    }
    return key;
}

QByteArray keyForPassword(const QString &password)
{
    // SQLCipher derives the page key from the passphrase itself (PBKDF2 with the file's salt).
    return password.isEmpty() ? databaseKey() : password.toUtf8();
}
