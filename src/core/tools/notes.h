#pragma once

#include "reports/listquery.h"
#include "store/database.h"
#include "store/inputchecks.h"
#include "store/recordmap.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// One NoteType row as the category tree shows it.
struct NoteCategory
{
    qint64 typeId = 0;
    qint64 parentTypeId = 0; // 0 for a top-level category
    QString typeName;
    qint64 userNum = 0;
    bool isProtected = false;
};

// One NoteMain row. The body is Qt rich text (HTML) with its pictures embedded as data URLs.
struct NoteRecord
{
    qint64 noteId = 0; // 0 until stored
    qint64 noteTypeId = 0;
    QString subject = {};
    QDateTime noteDate = {};
    QString property = {};
    QString content = {};
    qint64 orderNum = 0;
    QString remark = {};

    bool isNew() const { return noteId == 0; }
};

class UnlockedCategories;

// The non-visual half of the notes screen: the category tree, the access passwords and the notes.
class NoteBook
{
public:
    static inline const QString NewCategoryName = QStringLiteral("新类别");
    static inline const QString DeleteCategoryQuestion = QStringLiteral("您确定要删除当前节点吗?");
    static inline const QString DeleteNoteQuestion = QStringLiteral("您确认删除当前记录吗?");
    static inline const QString EmptySubjectMessage = QStringLiteral("标题不能为空，请输入！");
    static inline const QString WrongPasswordMessage = QStringLiteral("密码不正确!");
    static inline const QString ProtectedCaption = QStringLiteral("该类别已设置密码保护");
    static inline const QString PasswordPrompt = QStringLiteral("请输入访问密码");
    static inline const QString LockedListHint = QStringLiteral("该类别已设置密码保护，点击类别并输入访问密码后才能查看和添加资料。");
    static inline const QString PasswordSetMessage = QStringLiteral("访问密码设置成功!");
    static inline const QString PasswordClearedMessage = QStringLiteral("访问密码已清除!");
    static inline const QString PasswordMismatchMessage = QStringLiteral("两次输入的访问密码不一致!");
    static inline const QStringList Properties = {QStringLiteral("重要记事"), QStringLiteral("一般记事")};
    static constexpr int SubjectLength = 255;
    static constexpr int PropertyLength = 30;
    static constexpr int CategoryNameLength = InputChecks::NameLength;

    explicit NoteBook(Database &db) : m_db(db) {}

    static const RecordMap<NoteRecord> &columns();

    // Every category in key order.
    QList<NoteCategory> categories();
    // Creates the one category "新类别" when there is none; true when it did.
    bool ensureCategory(qint64 userNum);
    qint64 addCategory(qint64 parentTypeId, qint64 userNum);

    // What a change to a category touches: a rename the category under the ones above it, a delete
    // also everything below it.
    enum class CategoryChange { Rename, Delete };
    // The protected categories whose password the change needs, from the top down.
    QList<NoteCategory> guardsOf(qint64 typeId, CategoryChange change);
    // The refusal while one of the change's guards is still locked on the screen, naming it.
    std::optional<QString> lockedGuard(qint64 typeId, CategoryChange change, const UnlockedCategories &unlocked);

    // Nothing when renamed; the refusal when the name is longer than its field, or while the
    // category or one above it is protected and still locked.
    std::optional<QString> renameCategory(qint64 typeId, const QString &name, const UnlockedCategories &unlocked);

    struct SubtreeSize
    {
        int categories = 0;
        int notes = 0;
    };
    SubtreeSize subtreeSize(qint64 typeId);
    // The question that names what a delete takes with it.
    QString deleteQuestion(qint64 typeId);
    // Deletes the category with every category below it and all their notes; refused (nothing is
    // deleted) while a protected category among them, or above it, is still locked.
    std::optional<QString> deleteCategory(qint64 typeId, const UnlockedCategories &unlocked);

    bool isProtected(qint64 typeId);
    // True when `typed` is the category's access password; a password still stored as typed is
    // replaced by its hash on the first match.
    bool checkPassword(qint64 typeId, const QString &typed);
    // Sets (or, with an empty text, clears) the access password. The old one must be given when
    // there is one; the message says what happened or why nothing did.
    struct PasswordChange
    {
        bool changed = false;
        QString message;
    };
    PasswordChange setPassword(qint64 typeId, const QString &oldPassword, const QString &newPassword,
                               const QString &confirmation);

    // The category's notes, newest first (the grid's default sort).
    static ListQuery listQuery(qint64 typeId);
    static ListSort listSort();

    NoteRecord load(qint64 noteId);
    // A subject of only blanks, or a subject or kind longer than its field, is refused with the
    // message; otherwise the note is stored.
    std::optional<QString> save(NoteRecord &note);
    void remove(qint64 noteId);

    // The status line's counts, in half-width units as a GBK text is measured: a Chinese
    // character counts 1, an ASCII one half, a line break (CR LF) one. `withoutBlanks` leaves out
    // spaces and line breaks. Both are rounded down.
    struct WordCounts
    {
        int all = 0;
        int withoutBlanks = 0;
    };
    static WordCounts wordCounts(const QString &plainText);
    static QString statusText(const QString &plainText);

private:
    QList<qint64> subtreeIds(qint64 typeId);

    Database &m_db;
};

// The categories one notes screen has unlocked; a new screen starts with none.
class UnlockedCategories
{
public:
    enum class Outcome { Allowed, Refused, WrongPassword };

    explicit UnlockedCategories(NoteBook &book) : m_book(book) {}

    // Asks `askPassword` only for a protected category not unlocked yet; it returns false when the
    // user cancels.
    Outcome enter(qint64 typeId, const std::function<bool(QString &typed)> &askPassword);
    bool isUnlocked(qint64 typeId) const { return m_unlocked.contains(typeId); }
    void forget(qint64 typeId) { m_unlocked.remove(typeId); }

private:
    NoteBook &m_book;
    QSet<qint64> m_unlocked;
};
