/*
 * Handles login accounts: password storage, the login list, login, password changes, and adding
 * and removing users. A password is stored either in an old scrambled form, reversed through the
 * legacy code page, or as a salted PBKDF2-SHA256 hash behind HashPrefix. matches accepts both
 * forms, and a successful login on a writable database rewrites a scrambled password as a hash.
 * Each typed password is trimmed before it is checked or stored.
 */
#include "useraccounts.h"

#include "reports/listquery.h"
#include "store/database.h"
#include "store/inputchecks.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace {

// The scrambled rows were written by a program running in the Chinese ANSI code page.
constexpr const char *LegacyCodePage = "GBK";
constexpr int Iterations = 60000;
constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;

// Encodes to the legacy code page, falling back to Latin-1 where Qt has no codec for it;
// legacyText mirrors this when decoding.
QByteArray legacyBytes(const QString &text)
{
    QStringEncoder encoder(LegacyCodePage);
    return encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toLatin1();
}

QString legacyText(const QByteArray &bytes)
{
    QStringDecoder decoder(LegacyCodePage);
    return decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromLatin1(bytes);
}

// Derives KeyBytes bytes with PBKDF2-HMAC-SHA256 from the UTF-8 password. Hashing and checking
// both go through here, so the iteration count stored with a hash is the one used to check it.
QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              KeyBytes);
}

// Compares without an early exit, so the time taken says nothing about where they differ.
bool equalBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// After the prefix the stored text reads iterations$salt$key, the last two in Base64. For example,
// a hash made with 60000 iterations splits into three parts, and the first part reads as 60000.
// Text that does not split into exactly three parts, a count below 1, or an empty key never
// matches.
bool hashMatches(const QString &stored, const QString &password)
{
    const QStringList parts = stored.mid(PasswordStore::HashPrefix.size()).split(u'$');
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[1].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[2].toLatin1());
    return !expected.isEmpty() && equalBytes(derive(password, salt, iterations), expected);
}

} // namespace

namespace PasswordStore {

// XORs each byte with a value taken from its position (byte 0 with 4, byte 1 with 5, wrapping at
// 256). Applying it twice gives back the input, which is why scrambledText and unscrambledText are
// the same steps.
QByteArray scramble(const QByteArray &bytes)
{
    QByteArray result = bytes;
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i] = static_cast<char>(static_cast<unsigned char>(result[i]) ^ ((i + 1 + 3) % 256));
    return result;
}

QString scrambledText(const QString &password)
{
    return legacyText(scramble(legacyBytes(password)));
}

QString unscrambledText(const QString &stored)
{
    return legacyText(scramble(legacyBytes(stored)));
}

bool isHashed(const QString &stored)
{
    return stored.startsWith(HashPrefix);
}

QString hash(const QString &password)
{
    // Sixteen bytes from the system generator, filled as four 32-bit words. Each hash gets its own
    // salt, so equal passwords are stored differently.
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), SaltBytes / 4);
    return HashPrefix + QString::number(Iterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$'
            + QString::fromLatin1(derive(password, salt, Iterations).toBase64());
}

bool matches(const QString &stored, const QString &password)
{
    if (isHashed(stored))
        return hashMatches(stored, password);
    return unscrambledText(stored) == password;
}

} // namespace PasswordStore

QStringList UserAccounts::prepareLoginNames()
{
    // Usually there is a user: then the login list is only read, and shows while another program writes.
    const QString anyUser = u"SELECT 1 FROM UserInfo WHERE IsValid = 1"_s;
    // The first check runs outside a transaction, so nothing is written when a user exists. The
    // check is repeated inside the transaction because another program may have added a user in
    // between; without it a second administrator would be inserted.
    if (!m_db.isReadOnly() && !m_db.hasRow(anyUser)) {
        Transaction transaction(m_db);
        if (!m_db.hasRow(anyUser)) {
            // The created administrator has UserType 0 and an empty password, stored hashed.
            m_db.prepare(u"INSERT INTO UserInfo (UserName, LoginName, UserType, IsValid, PassWord)"
                         " VALUES (?, ?, 0, 1, ?)"_s)
                    .bindAll(AdminUserName, AdminLoginName, PasswordStore::hash(QString()))
                    .run();
        }
        transaction.commit();
    }

    QStringList names;
    Statement rows = m_db.prepare(u"SELECT LoginName FROM UserInfo WHERE IsValid = 1 ORDER BY UserID"_s);
    while (rows.step())
        names << rows.toText(0);
    return names;
}

// Gives the index of the last login name, 0 when that name is absent, and -1 only for an empty
// list. For example, names {admin, clerk} with last name clerk give 1, and with a removed name
// give 0.
int UserAccounts::preselectedIndex(const QStringList &names, const QString &lastLoginName)
{
    if (names.isEmpty())
        return -1;
    const qsizetype index = names.indexOf(lastLoginName);
    return index >= 0 ? int(index) : 0;
}

std::optional<QString> UserAccounts::storedPassword(const QString &loginName)
{
    // When valid users share a login name, the one with the lowest UserID is used, as in login.
    Statement user = m_db.prepare(
            u"SELECT PassWord FROM UserInfo WHERE IsValid = 1 AND LoginName = ? ORDER BY UserID LIMIT 1"_s);
    user.bindAll(loginName);
    return user.step() ? std::optional<QString>(user.toText(0)) : std::nullopt;
}

UserAccounts::LoginResult UserAccounts::login(const QString &loginName, const QString &typedPassword,
                                              const QDateTime &now)
{
    if (loginName.trimmed().isEmpty())
        return {false, ChooseUserMessage, {}};

    const QString password = typedPassword.trimmed();
    LoginSession session;
    QString stored;
    {
        Statement user = m_db.prepare(u"SELECT UserID, UserName, LoginName, DeptID, UserType, PassWord"
                                      " FROM UserInfo WHERE IsValid = 1 AND LoginName = ? ORDER BY UserID LIMIT 1"_s);
        user.bindAll(loginName);
        // An unknown name gets the same message as a wrong password.
        if (!user.step())
            return {false, WrongPasswordMessage, {}};
        session.userId = user.toInt(0);
        session.userName = user.toText(1);
        session.loginName = user.toText(2);
        session.deptId = user.toInt(3);
        session.userType = int(user.toInt(4));
        stored = user.toText(5);
    }
    if (!PasswordStore::matches(stored, password))
        return {false, WrongPasswordMessage, {}};
    session.loggedIn = true;
    session.loginTime = now;
    // On read-only media the old form stays until the file can be written again.
    const bool upgrade = !PasswordStore::isHashed(stored) && !m_db.isReadOnly();
    if (upgrade) {
        // A Conflict while upgrading does not fail the login; other database errors from the
        // update are thrown on.
        try {
            m_db.prepare(u"UPDATE UserInfo SET PassWord = ? WHERE UserID = ?"_s)
                    .bindAll(PasswordStore::hash(password), session.userId)
                    .run();
        } catch (const Conflict &) {
            // Writes wait for the file check after a crash: a later login upgrades it.
        }
    }
    return {true, {}, session};
}

UserAccounts::ChangeResult UserAccounts::changePassword(qint64 userId, const QString &oldPassword,
                                                        const QString &newPassword, const QString &confirmation)
{
    QString stored;
    {
        Statement user = m_db.prepare(u"SELECT PassWord FROM UserInfo WHERE IsValid = 1 AND UserID = ?"_s);
        user.bindAll(userId);
        if (!user.step())
            return {false, UserGoneMessage};
        stored = user.toText(0);
    }
    // The old password is checked in either stored form; the new one is written hashed, without a
    // transaction.
    if (!PasswordStore::matches(stored, oldPassword.trimmed()))
        return {false, WrongOldPasswordMessage};
    // Only the trimmed texts must agree, so spaces around either entry do not count as a mismatch.
    if (newPassword.trimmed() != confirmation.trimmed())
        return {false, MismatchMessage};
    m_db.prepare(u"UPDATE UserInfo SET PassWord = ? WHERE UserID = ?"_s)
            .bindAll(PasswordStore::hash(newPassword.trimmed()), userId)
            .run();
    return {true, ChangedMessage};
}

ListQuery UserAccounts::listQuery()
{
    return {u"SELECT UserID, LoginName, UserName, UserType FROM UserInfo WHERE IsValid = 1"_s, {}, u"UserID"_s};
}

std::variant<qint64, QString> UserAccounts::addUser(const QString &loginName, const QString &userName,
                                                    const QString &password)
{
    // Logins match the chosen name exactly, so a name of blanks could never be chosen apart.
    if (loginName.trimmed().isEmpty())
        return EmptyLoginNameMessage;
    if (const auto tooLong = InputChecks::textTooLong({{u"登录名"_s, loginName, LoginNameLength},
                                                       {u"用户名"_s, userName, InputChecks::NameLength}}))
        return *tooLong;
    Transaction transaction(m_db);
    // Only valid users count when deciding whether a name is taken; returning here leaves the
    // transaction uncommitted.
    if (m_db.hasRow(u"SELECT 1 FROM UserInfo WHERE IsValid = 1 AND LoginName = ?"_s, loginName))
        return LoginNameTakenMessage;
    m_db.prepare(u"INSERT INTO UserInfo (UserName, LoginName, UserType, IsValid, PassWord) VALUES (?, ?, 1, 1, ?)"_s)
            .bindAll(userName, loginName, PasswordStore::hash(password.trimmed()))
            .run();
    const qint64 userId = m_db.lastInsertId();
    transaction.commit();
    return userId;
}

std::optional<QString> UserAccounts::setPassword(qint64 userId, const QString &password)
{
    Transaction transaction(m_db);
    m_db.prepare(u"UPDATE UserInfo SET PassWord = ? WHERE IsValid = 1 AND UserID = ?"_s)
            .bindAll(PasswordStore::hash(password.trimmed()), userId)
            .run();
    // No changed row means there is no valid user with this ID, and the transaction is then left
    // without a commit.
    if (m_db.changes() == 0)
        return NoSuchUserMessage;
    transaction.commit();
    return std::nullopt;
}

std::optional<QString> UserAccounts::removeUser(qint64 userId)
{
    Transaction transaction(m_db);
    if (!m_db.hasRow(u"SELECT 1 FROM UserInfo WHERE IsValid = 1 AND UserID = ?"_s, userId))
        return NoSuchUserMessage;
    // Refuses to remove the last valid user, so this path never empties the login list.
    if (!m_db.hasRow(u"SELECT 1 FROM UserInfo WHERE IsValid = 1 AND UserID <> ?"_s, userId))
        return LastUserMessage;
    // The row is deleted outright rather than marked invalid.
    m_db.prepare(u"DELETE FROM UserInfo WHERE UserID = ?"_s).bindAll(userId).run();
    transaction.commit();
    return std::nullopt;
}
