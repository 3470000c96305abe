/*
 * Hashes and checks passwords with libcrypt's yescrypt. checkPassword() refuses what the hasher
 * cannot read whole, hashPassword() makes a fresh salt and hashes with it, and verifyPassword()
 * hashes the typed password again with the stored text as the setting, then compares the two
 * strings.
 */
#include "Password.h"

#include "StoreError.h"

#include <crypt.h>
#include <cstring>
#include <memory>

namespace {
struct CryptDataDeleter {
    void operator()(crypt_data *d) const { delete d; }
};
static_assert(maxPasswordBytes == CRYPT_MAX_PASSPHRASE_SIZE - 1,
              "the hasher's limit: CRYPT_MAX_PASSPHRASE_SIZE bytes with the final NUL");

// Whether the hasher reads the whole of these bytes.
bool hashable(const QByteArray &utf8) {
    return !utf8.contains('\0') && utf8.size() <= maxPasswordBytes;
}
} // namespace

void checkPassword(const QString &password) {
    const QByteArray utf8 = password.toUtf8();
    if (utf8.contains('\0'))
        throw StoreError(QStringLiteral("密码里不能有空字符（NUL）"));
    if (utf8.size() > maxPasswordBytes)
        throw StoreError(
            QStringLiteral("密码太长：最多 %1 个字节（一个汉字占 3 个字节，一个英文字母"
                           "或数字占 1 个），输入的密码有 %2 个字节")
                .arg(maxPasswordBytes)
                .arg(utf8.size()));
}

QString hashPassword(const QString &password) {
    checkPassword(password);
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // The "$y$" prefix picks yescrypt; a count of 0 asks for the method's default cost, and a null
    // random buffer lets the library draw the salt's random bytes itself.
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt))
        throw StoreError(QStringLiteral("Cannot make a password salt"));
    auto data = std::make_unique<crypt_data>();
    // crypt_r() needs its work area zeroed before its first use.
    std::memset(data.get(), 0, sizeof(crypt_data));
    const QByteArray utf8 = password.toUtf8();
    const char *hash = crypt_r(utf8.constData(), salt, data.get());
    // libcrypt signals failure with a string starting with '*' rather than a hash.
    if (!hash || hash[0] == '*')
        throw StoreError(QStringLiteral("无法生成密码的散列值：Cannot hash the password"));
    return QString::fromLatin1(hash);
}

bool verifyPassword(const QString &password, const QString &stored) {
    // A user row without a password matches only the empty password.
    if (stored.isEmpty())
        return password.isEmpty();
    const QByteArray utf8 = password.toUtf8();
    // Not the whole password would be compared.
    if (!hashable(utf8))
        return false;
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const QByteArray setting = stored.toLatin1();
    // The stored hash serves as the setting: its prefix carries the method, cost and salt, so the
    // same password gives back exactly the stored string.
    const char *hash = crypt_r(utf8.constData(), setting.constData(), data.get());
    if (!hash || hash[0] == '*')
        return false;
    // Constant-time comparison of the two hashes.
    const std::size_t n = std::strlen(hash);
    // Hashes of different lengths cannot match; the loop below then reads every byte, whatever it
    // finds.
    if (n != std::size_t(setting.size()))
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(hash[i] ^ setting[qsizetype(i)]);
    return diff == 0;
}
