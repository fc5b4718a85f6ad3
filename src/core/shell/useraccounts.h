#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

struct ListQuery;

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

    static inline const QString NoSuchUserMessage = QStringLiteral("该用户不存在或已停用！");
    static inline const QString EmptyLoginNameMessage = QStringLiteral("登录名不能为空，请输入！");
    static inline const QString LoginNameTakenMessage = QStringLiteral("该登录名已被其他用户使用，请换一个！");
    static inline const QString LastUserMessage = QStringLiteral("这是唯一可登录的用户，不能删除！");
    static constexpr int LoginNameLength = 50;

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

    // The valid users in table order: UserID, LoginName, UserName, UserType.
    static ListQuery listQuery();
    // A new valid user logging in with the trimmed password; refuses an empty or too long login name
    // and one another valid user has. The new key, or the refusal.
    std::variant<qint64, QString> addUser(const QString &loginName, const QString &userName, const QString &password);
    // Sets the trimmed password without asking for the old one: for whoever holds the database key.
    // Nothing when set, the refusal otherwise.
    std::optional<QString> setPassword(qint64 userId, const QString &password);
    // The last valid user stays, or nobody could log in with a password again.
    std::optional<QString> removeUser(qint64 userId);

private:
    Database &m_db;
};
