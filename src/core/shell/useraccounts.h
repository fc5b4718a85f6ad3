#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class Database;

// Who is at the keyboard. The values other than `loggedIn` keep their content after a logout until
// the next login replaces them.
struct LoginSession
{
    bool loggedIn = false;
    qint64 userId = 0;
    QString userName;
    QString loginName;
    qint64 deptId = 0;
    int userType = 0;
    QDateTime loginTime;
};

// How UserInfo.PassWord is kept. Older rows hold the reversible scrambled form (each byte of the
// GBK text XOR-ed with its 1-based position + 3); every password written now is a salted PBKDF2 hash
// carrying its own prefix, salt and iteration count, and a scrambled row is replaced by a hash at the
// user's next successful login.
namespace PasswordStore {

inline const QString HashPrefix = QStringLiteral("pbkdf2-sha256$");

// The scramble is its own inverse.
QByteArray scramble(const QByteArray &bytes);
QString scrambledText(const QString &password);
QString unscrambledText(const QString &stored);

bool isHashed(const QString &stored);
QString hash(const QString &password);
// True when `password` is the one stored (hashed or scrambled); an empty stored text is the empty password.
bool matches(const QString &stored, const QString &password);

} // namespace PasswordStore

// The users of UserInfo: the login list, the login check and the password change.
class UserAccounts
{
public:
    static inline const QString ChooseUserMessage = QStringLiteral("请选择用户名！");
    static inline const QString WrongPasswordMessage = QStringLiteral("密码错误！");
    static inline const QString WrongOldPasswordMessage = QStringLiteral("旧密码输入有误，请重新输入！");
    static inline const QString MismatchMessage = QStringLiteral("新密码与确认新密码不一致，请重新输入！");
    static inline const QString ChangedMessage = QStringLiteral("密码修改成功！");
    static inline const QString UserGoneMessage = QStringLiteral("当前用户已不存在或已停用，请重新登录！");

    static inline const QString AdminLoginName = QStringLiteral("Admin");
    static inline const QString AdminUserName = QStringLiteral("系统管理员");

    explicit UserAccounts(Database &db) : m_db(db) {}

    // The login names of the valid users in table order; the administrator row is created first
    // when no valid user exists.
    QStringList prepareLoginNames();
    // The entry equal to the last login name, otherwise the first (-1 for an empty list).
    static int preselectedIndex(const QStringList &names, const QString &lastLoginName);
    // The user's stored password, for PasswordStore::matches (which costs as much as a login, so
    // callers that only show a hint run it apart); nothing when there is no such user.
    std::optional<QString> storedPassword(const QString &loginName);

    struct LoginResult
    {
        bool loggedIn = false;
        QString message; // for the user when refused
        LoginSession session;
    };
    // Checks the typed password (trimmed, case-sensitive) of the chosen user. A success upgrades
    // a scrambled password to a hash.
    LoginResult login(const QString &loginName, const QString &typedPassword, const QDateTime &now);

    struct ChangeResult
    {
        bool changed = false;
        QString message;
    };
    // Stores the trimmed new password as a hash; an empty new password is allowed.
    ChangeResult changePassword(qint64 userId, const QString &oldPassword, const QString &newPassword,
                                const QString &confirmation);

private:
    Database &m_db;
};
