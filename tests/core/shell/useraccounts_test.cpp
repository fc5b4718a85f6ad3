/*
 * Tests PasswordStore's two stored forms, a reversible scramble and a salted hash. It also tests
 * UserAccounts against a test database: the first-run administrator, the preselected login name,
 * login checks, upgrading a scrambled password to a hash at login, and password changes. addUser
 * writes UserInfo rows directly, so tests can seed either stored form as well as invalid rows. The
 * typed password is trimmed before checking, but its case matters.
 */
#include "shell/useraccounts.h"

#include "testdatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed login time lets the session's loginTime be compared exactly.
const QDateTime LoginTime(QDate(2024, 5, 3), QTime(9, 30));

class UserAccountsTest : public ::testing::Test
{
protected:
    // Every user gets department 3 and type 1, which the login test checks in the session. The
    // user name is the login name plus a suffix.
    qint64 addUser(const QString &loginName, const QString &storedPassword, int isValid = 1)
    {
        db().prepare(u"INSERT INTO UserInfo (UserName, LoginName, PassWord, IsValid, DeptID, UserType)"
                     " VALUES (?, ?, ?, ?, 3, 1)"_s)
                .bindAll(loginName + u"的名字"_s, loginName, storedPassword, isValid)
                .run();
        // The new UserID, used afterwards to read the row back.
        return db().lastInsertId();
    }
    QString storedPassword(qint64 userId)
    {
        Statement row = db().prepare(u"SELECT PassWord FROM UserInfo WHERE UserID = ?"_s);
        row.bindAll(userId);
        return row.step() ? row.toText(0) : QString();
    }
    Database &db() { return m_database.db(); }

    TestDatabase m_database;
    UserAccounts m_accounts{m_database.db()};
};

TEST(PasswordStore, ScrambleIsTheOldReversibleForm)
{
    // Scrambling maps abc to ege and leaves an empty string empty.
    EXPECT_EQ(PasswordStore::scrambledText(u"abc"_s), u"ege"_s);
    EXPECT_EQ(PasswordStore::scrambledText(QString()), QString());
    // Spaces, digits and non-ASCII text each scramble and unscramble back to themselves and match
    // the typed password.
    for (const QString &password : {u"abc"_s, u"Pass 123"_s, u"卢摩"_s}) {
        EXPECT_EQ(PasswordStore::unscrambledText(PasswordStore::scrambledText(password)), password);
        EXPECT_TRUE(PasswordStore::matches(PasswordStore::scrambledText(password), password));
    }
    // An empty stored text is the empty password.
    EXPECT_TRUE(PasswordStore::matches(QString(), QString()));
    EXPECT_FALSE(PasswordStore::matches(QString(), u"x"_s));
}

TEST(PasswordStore, HashIsSaltedAndChecked)
{
    // Two hashes of the same password differ, showing that each call uses a fresh salt.
    const QString first = PasswordStore::hash(u"Secret"_s);
    const QString second = PasswordStore::hash(u"Secret"_s);
    EXPECT_TRUE(PasswordStore::isHashed(first));
    EXPECT_NE(first, second) << "every hash has its own salt";
    EXPECT_FALSE(first.contains(u"Secret"_s));
    EXPECT_TRUE(PasswordStore::matches(first, u"Secret"_s));
    EXPECT_FALSE(PasswordStore::matches(first, u"secret"_s));
    // A hash of the empty password still matches the empty password, unlike the damaged hash
    // below.
    EXPECT_TRUE(PasswordStore::matches(PasswordStore::hash(QString()), QString()));
    // A damaged hash never matches, not even the empty password.
    EXPECT_FALSE(PasswordStore::matches(PasswordStore::HashPrefix + u"x$$"_s, QString()));
}

TEST_F(UserAccountsTest, AdministratorIsCreatedOnlyWhenNoValidUserExists)
{
    // An invalid user does not count, so the administrator is still created.
    addUser(u"Old"_s, QString(), 0);
    EXPECT_EQ(m_accounts.prepareLoginNames(), QStringList{u"Admin"_s});
    Statement admin = db().prepare(u"SELECT UserName, UserType, IsValid, PassWord FROM UserInfo WHERE LoginName = 'Admin'"_s);
    ASSERT_TRUE(admin.step());
    EXPECT_EQ(admin.toText(0), u"系统管理员"_s);
    // The administrator has type 0, is valid and has an empty password.
    EXPECT_EQ(admin.toInt(1), 0);
    EXPECT_EQ(admin.toInt(2), 1);
    EXPECT_TRUE(PasswordStore::matches(admin.toText(3), QString()));

    EXPECT_TRUE(m_accounts.login(u"Admin"_s, QString(), LoginTime).loggedIn);
    addUser(u"zhang"_s, QString());
    // Once a valid user exists, both names are listed and no second administrator is made.
    EXPECT_EQ(m_accounts.prepareLoginNames(), (QStringList{u"Admin"_s, u"zhang"_s})) << "no second administrator";
}

TEST_F(UserAccountsTest, PreselectsTheLastLoginNameOrTheFirst)
{
    const QStringList names{u"Admin"_s, u"zhang"_s, u"li"_s};
    // Matching is case-sensitive: LI finds nothing and falls back to index 0, while an empty list
    // gives -1.
    EXPECT_EQ(UserAccounts::preselectedIndex(names, u"li"_s), 2);
    EXPECT_EQ(UserAccounts::preselectedIndex(names, u"LI"_s), 0);
    EXPECT_EQ(UserAccounts::preselectedIndex(names, QString()), 0);
    EXPECT_EQ(UserAccounts::preselectedIndex({}, u"li"_s), -1);
}

struct LoginCase
{
    // Used as the parameterised test's name suffix.
    const char *name;
    bool hashedRow;
    QString loginName;
    QString typed;
    QString message; // empty: logs in
};

class LoginCases : public UserAccountsTest, public ::testing::WithParamInterface<LoginCase>
{
};

TEST_P(LoginCases, ChecksTheTypedPassword)
{
    const LoginCase &c = GetParam();
    // The valid user stores Secret either hashed or scrambled, depending on the case.
    const qint64 id = addUser(u"zhang"_s, c.hashedRow ? PasswordStore::hash(u"Secret"_s)
                                                      : PasswordStore::scrambledText(u"Secret"_s));
    // This row has the same login name but is invalid, so typing Other is refused even though this
    // row stores it.
    addUser(u"zhang"_s, PasswordStore::scrambledText(u"Other"_s), 0); // an invalid namesake never counts
    const auto result = m_accounts.login(c.loginName, c.typed, LoginTime);
    // A login succeeds exactly when the expected message is empty, and every refusal must carry
    // that expected message.
    EXPECT_EQ(result.loggedIn, c.message.isEmpty());
    EXPECT_EQ(result.message, c.message);
    if (result.loggedIn) {
        EXPECT_EQ(result.session.userId, id);
        EXPECT_EQ(result.session.userName, u"zhang的名字"_s);
        EXPECT_EQ(result.session.loginName, u"zhang"_s);
        EXPECT_EQ(result.session.deptId, 3);
        EXPECT_EQ(result.session.userType, 1);
        EXPECT_EQ(result.session.loginTime, LoginTime);
    }
}

// An unknown user gets the same message as a wrong password. A blank login name gets
// ChooseUserMessage instead.
INSTANTIATE_TEST_SUITE_P(
        Login, LoginCases,
        ::testing::Values(LoginCase{"scrambled", false, u"zhang"_s, u"Secret"_s, {}},
                          LoginCase{"trimmed", false, u"zhang"_s, u"  Secret \t"_s, {}},
                          LoginCase{"hashedTrimmed", true, u"zhang"_s, u" Secret "_s, {}},
                          LoginCase{"caseMatters", false, u"zhang"_s, u"secret"_s, UserAccounts::WrongPasswordMessage},
                          LoginCase{"hashedCaseMatters", true, u"zhang"_s, u"SECRET"_s,
                                    UserAccounts::WrongPasswordMessage},
                          LoginCase{"invalidRowPassword", false, u"zhang"_s, u"Other"_s,
                                    UserAccounts::WrongPasswordMessage},
                          LoginCase{"unknownUser", false, u"wang"_s, u"Secret"_s, UserAccounts::WrongPasswordMessage},
                          LoginCase{"noUserName", false, u"  "_s, u"Secret"_s, UserAccounts::ChooseUserMessage}),
        [](const auto &info) { return std::string(info.param.name); });

TEST_F(UserAccountsTest, ScrambledPasswordBecomesAHashAtTheNextLogin)
{
    const qint64 id = addUser(u"zhang"_s, PasswordStore::scrambledText(u"abc"_s));
    // abd is one letter off. The refused login leaves the scrambled text as it was.
    EXPECT_FALSE(m_accounts.login(u"zhang"_s, u"abd"_s, LoginTime).loggedIn);
    EXPECT_EQ(storedPassword(id), u"ege"_s) << "a refused login changes nothing";

    ASSERT_TRUE(m_accounts.login(u"zhang"_s, u"abc"_s, LoginTime).loggedIn);
    // A successful login against a scrambled row rewrites the row as a hash.
    const QString upgraded = storedPassword(id);
    EXPECT_TRUE(PasswordStore::isHashed(upgraded));
    EXPECT_TRUE(m_accounts.login(u"zhang"_s, u"abc"_s, LoginTime).loggedIn);
    EXPECT_EQ(storedPassword(id), upgraded) << "a hash is not rewritten at every login";
}

TEST_F(UserAccountsTest, PasswordChange)
{
    const qint64 id = addUser(u"zhang"_s, PasswordStore::scrambledText(u"old"_s));

    // A wrong old password gives WrongOldPasswordMessage.
    EXPECT_EQ(m_accounts.changePassword(id, u"wrong"_s, u"new"_s, u"new"_s).message,
              UserAccounts::WrongOldPasswordMessage);
    // The old password is trimmed like a login, so ' old ' is accepted, but a confirmation that
    // differs only in case is refused.
    EXPECT_EQ(m_accounts.changePassword(id, u" old "_s, u"new"_s, u"neW"_s).message, UserAccounts::MismatchMessage);
    EXPECT_EQ(storedPassword(id), PasswordStore::scrambledText(u"old"_s)) << "refused changes store nothing";

    // The new password and its confirmation are compared after trimming, so ' new ' and 'new'
    // agree, and the result is stored as a hash.
    const auto changed = m_accounts.changePassword(id, u"old"_s, u" new "_s, u"new"_s);
    EXPECT_TRUE(changed.changed);
    EXPECT_EQ(changed.message, UserAccounts::ChangedMessage);
    EXPECT_TRUE(PasswordStore::isHashed(storedPassword(id)));
    EXPECT_TRUE(m_accounts.login(u"zhang"_s, u"new"_s, LoginTime).loggedIn);

    // An empty password is allowed, and logs in with nothing typed.
    EXPECT_TRUE(m_accounts.changePassword(id, u"new"_s, QString(), u"  "_s).changed);
    EXPECT_TRUE(PasswordStore::isHashed(storedPassword(id)));
    EXPECT_TRUE(m_accounts.login(u"zhang"_s, QString(), LoginTime).loggedIn);
    // After the change, the previous password no longer logs in.
    EXPECT_FALSE(m_accounts.login(u"zhang"_s, u"new"_s, LoginTime).loggedIn);

    db().prepare(u"UPDATE UserInfo SET IsValid = 0 WHERE UserID = ?"_s).bindAll(id).run();
    // Once the user is invalid, changePassword reports UserGoneMessage.
    EXPECT_EQ(m_accounts.changePassword(id, QString(), u"x"_s, u"x"_s).message, UserAccounts::UserGoneMessage);
}

} // namespace
