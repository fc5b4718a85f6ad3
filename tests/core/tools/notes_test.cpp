/*
 * Checks the note book's rules through a test database: half-width word counts, the single default
 * category, subtree deletion, length limits on subject, kind and category name, and
 * password-protected categories. A NoteBook is built over the fixture's database, and an
 * UnlockedCategories screen object remembers which protected categories have been entered in one
 * session. Rename and delete calls take such a screen and refuse while a guarding category is
 * still locked. Stored plain passwords are expected to turn into hashes on first use.
 */
#include "tools/notes.h"

#include "testdatabase.h"

#include "shell/useraccounts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class NotesTest : public ::testing::Test
{
protected:
    Database &db() { return m_database.db(); }
    // Saves a note with a fixed HTML body. save returns no value on success and fills in the
    // note's id, which is returned.
    qint64 addNote(qint64 typeId, const QString &subject, const QDateTime &date)
    {
        NoteRecord note{.noteTypeId = typeId, .subject = subject, .noteDate = date, .content = u"<p>正文</p>"_s};
        EXPECT_FALSE(book.save(note).has_value());
        return note.noteId;
    }

    // m_database is declared before book, so the database exists when book is built from it.
    TestDatabase m_database;
    NoteBook book{m_database.db()};
};

TEST_F(NotesTest, WordCountsMeasureHalfWidthUnits)
{
    struct Case
    {
        QString text;
        int all;
        int withoutBlanks;
    };
    // Expected values are half of a byte length where each CJK character counts two and ASCII one,
    // rounded down. "abc" is 3 units and gives 1. "一二三 四五六 七八九 十" is 23 units and gives 11, and
    // without the 3 spaces it is 20 and gives 10.
    const QList<Case> cases{
            {u"一二三 四五六 七八九 十"_s, 11, 10}, // 23 bytes, 20 without the spaces
            {u"abc"_s, 1, 1},
            {u"ab cd"_s, 2, 2},
            {u"中文\n中文"_s, 5, 4}, // a line break is CR LF
            {u"中文\r\n中文"_s, 5, 4},
            {QString(), 0, 0},
    };
    for (const Case &c : cases) {
        const auto counts = NoteBook::wordCounts(c.text);
        EXPECT_EQ(counts.all, c.all) << c.text.toStdString();
        EXPECT_EQ(counts.withoutBlanks, c.withoutBlanks) << c.text.toStdString();
    }
    EXPECT_EQ(NoteBook::statusText(u"一二三 四五六 七八九 十"_s), u"已输入字数:11字,去除空格后字数:10."_s);
}

TEST_F(NotesTest, EmptyTableGetsExactlyOneNewCategory)
{
    // The first call creates the category and returns true. The second finds the table no longer
    // empty and returns false, so only one row exists.
    EXPECT_TRUE(book.ensureCategory(7));
    EXPECT_FALSE(book.ensureCategory(7));
    const auto categories = book.categories();
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(categories.first().typeName, NoteBook::NewCategoryName);
    EXPECT_EQ(categories.first().parentTypeId, 0);
    EXPECT_EQ(categories.first().userNum, 7);
}

TEST_F(NotesTest, DeletingACategoryTakesItsWholeSubtreeWithTheirNotes)
{
    const qint64 top = book.addCategory(0, 1);
    const qint64 child = book.addCategory(top, 1);
    const qint64 grandChild = book.addCategory(child, 1);
    const qint64 other = book.addCategory(0, 1);
    const QDateTime when(QDate(2024, 5, 3), QTime(9, 0));
    addNote(top, u"a"_s, when);
    addNote(child, u"b"_s, when);
    addNote(grandChild, u"c"_s, when);
    const qint64 kept = addNote(other, u"d"_s, when);

    // top, child and grandChild make 3 categories with one note each. other and its note lie
    // outside the subtree.
    const auto size = book.subtreeSize(top);
    EXPECT_EQ(size.categories, 3);
    EXPECT_EQ(size.notes, 3);
    EXPECT_TRUE(book.deleteQuestion(top).contains(u"3 个类别"_s));

    // An empty optional means no refusal. Nothing is protected here, so a fresh screen is enough.
    EXPECT_FALSE(book.deleteCategory(top, UnlockedCategories(book)));
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM NoteType"_s), 1);
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM NoteMain"_s), 1);
    EXPECT_EQ(book.load(kept).subject, u"d"_s);
}

TEST_F(NotesTest, NotesKeepTheirBodyAndRefuseABlankSubject)
{
    const qint64 type = book.addCategory(0, 1);
    // A subject of only spaces counts as blank. The record must stay new, meaning no id was
    // assigned.
    NoteRecord blank{.noteTypeId = type, .subject = u"   "_s};
    EXPECT_EQ(book.save(blank), NoteBook::EmptySubjectMessage);
    EXPECT_TRUE(blank.isNew());

    // Angle brackets, quotes and an inline data URI must come back byte for byte.
    const QString body = u"<p><b>粗体</b> 'quote' <img src=\"data:image/png;base64,iVBORw0KGgo=\" /></p>"_s;
    NoteRecord note{.noteTypeId = type, .subject = u"主题"_s, .noteDate = QDateTime(QDate(2024, 5, 3), QTime(8, 30)),
                    .property = u"重要记事"_s, .content = body};
    ASSERT_FALSE(book.save(note).has_value());
    note.subject = u"改过"_s;
    // A second save of a record that already has an id updates the same row, as the row count of 1
    // confirms.
    ASSERT_FALSE(book.save(note).has_value());
    const NoteRecord loaded = book.load(note.noteId);
    EXPECT_EQ(loaded.subject, u"改过"_s);
    EXPECT_EQ(loaded.content, body);
    EXPECT_EQ(loaded.noteDate, note.noteDate);
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM NoteMain"_s), 1);
}

TEST_F(NotesTest, SubjectKindAndCategoryNameLongerThanTheirFieldAreRefused)
{
    const qint64 type = book.addCategory(0, 1);
    struct Case
    {
        // A pointer to member chooses which field a case fills, so one loop body tests both
        // limits.
        QString NoteRecord::*field;
        int width;
        QString refusal;
    };
    const Case cases[] = {
        {&NoteRecord::subject, 255, u"主题不能超过255个字符"_s},
        {&NoteRecord::property, 30, u"性质不能超过30个字符"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        // Content of 5000 characters is saved in every case, so only the field under test can
        // cause a refusal.
        NoteRecord note{.noteTypeId = type, .subject = u"主题"_s, .content = QString(5000, u'文')};
        // One character over the width is refused and the record stays unsaved. Exactly the width
        // is accepted and reads back unchanged. The limits count characters, since each '题' is
        // one.
        note.*c.field = QString(c.width + 1, u'题');
        EXPECT_EQ(book.save(note), c.refusal);
        EXPECT_TRUE(note.isNew());
        note.*c.field = QString(c.width, u'题');
        ASSERT_FALSE(book.save(note).has_value());
        EXPECT_EQ(book.load(note.noteId).*c.field, note.*c.field);
    }

    const UnlockedCategories screen(book);
    EXPECT_EQ(book.renameCategory(type, QString(51, u'类'), screen), u"类别名称不能超过50个字符"_s);
    EXPECT_EQ(book.categories().constFirst().typeName, NoteBook::NewCategoryName);
    EXPECT_FALSE(book.renameCategory(type, QString(50, u'类'), screen));
    EXPECT_EQ(book.categories().constFirst().typeName, QString(50, u'类'));
}

TEST_F(NotesTest, ProtectedCategoryAsksOnceAndAWrongPasswordRefuses)
{
    const qint64 open = book.addCategory(0, 1);
    const qint64 locked = book.addCategory(0, 1);
    // A password stored as typed, as older data holds it.
    db().prepare(u"UPDATE NoteType SET PassWord = ? WHERE TypeID = ?"_s).bindAll(u"Secret"_s, locked).run();

    UnlockedCategories screen(book);
    int asked = 0;
    // Builds a prompt callback that counts each time it is asked and supplies the given text as
    // what the user typed.
    const auto answer = [&](const QString &typed) {
        return [&asked, typed](QString &text) {
            ++asked;
            text = typed;
            return true;
        };
    };
    EXPECT_EQ(screen.enter(open, answer(u"x"_s)), UnlockedCategories::Outcome::Allowed);
    EXPECT_EQ(asked, 0);
    // The stored text is "Secret", so lowercase "secret" is wrong: the comparison is
    // case-sensitive.
    EXPECT_EQ(screen.enter(locked, answer(u"secret"_s)), UnlockedCategories::Outcome::WrongPassword);
    // A prompt that returns false stands for a cancelled dialog, gives Refused, and does not add
    // to the count.
    EXPECT_EQ(screen.enter(locked, [](QString &) { return false; }), UnlockedCategories::Outcome::Refused);
    EXPECT_EQ(screen.enter(locked, answer(u"Secret"_s)), UnlockedCategories::Outcome::Allowed);
    // Once entered, the category stays unlocked for this screen, so even a wrong answer is allowed
    // without asking. The count stays at 2.
    EXPECT_EQ(screen.enter(locked, answer(u"wrong"_s)), UnlockedCategories::Outcome::Allowed);
    EXPECT_EQ(asked, 2);

    // The plain password became a hash on its first use, and still opens the category.
    Statement stored = db().prepare(u"SELECT PassWord FROM NoteType WHERE TypeID = ?"_s);
    stored.bindAll(locked);
    ASSERT_TRUE(stored.step());
    EXPECT_TRUE(PasswordStore::isHashed(stored.toText(0)));
    // A new screen has nothing unlocked, so it asks again (count 3) and the hashed value must
    // still match "Secret".
    UnlockedCategories reopened(book);
    EXPECT_EQ(reopened.enter(locked, answer(u"Secret"_s)), UnlockedCategories::Outcome::Allowed);
    EXPECT_EQ(asked, 3);
}

TEST_F(NotesTest, RenamingOrDeletingUnderAProtectedCategoryNeedsItsPassword)
{
    // 家庭 (protected) › 孩子 › 学校; 工作 › 合同 (protected).
    const qint64 family = book.addCategory(0, 1);
    const qint64 child = book.addCategory(family, 1);
    const qint64 school = book.addCategory(child, 1);
    const qint64 work = book.addCategory(0, 1);
    const qint64 contracts = book.addCategory(work, 1);
    // The names are given before any password exists, so a fresh screen passes with no guard.
    for (const auto &[id, name] : {std::pair{family, u"家庭"_s}, {work, u"工作"_s}, {contracts, u"合同"_s}})
        ASSERT_FALSE(book.renameCategory(id, name, UnlockedCategories(book)));
    // setPassword takes the old password (none here), then the new one and its confirmation.
    ASSERT_TRUE(book.setPassword(family, {}, u"f"_s, u"f"_s).changed);
    ASSERT_TRUE(book.setPassword(contracts, {}, u"c"_s, u"c"_s).changed);
    addNote(contracts, u"租房合同"_s, QDateTime(QDate(2024, 5, 3), QTime(9, 0)));

    // guardsOf lists the protected categories that stand in the way of a change. The expectations
    // show which: a rename is guarded by protected ancestors only, so renaming work is open even
    // with protected contracts below it. A delete is also guarded by protected categories inside
    // the subtree being removed.
    const auto guardIds = [&](qint64 typeId, NoteBook::CategoryChange change) {
        QList<qint64> ids;
        for (const NoteCategory &guard : book.guardsOf(typeId, change))
            ids << guard.typeId;
        return ids;
    };
    using Change = NoteBook::CategoryChange;
    EXPECT_EQ(guardIds(school, Change::Rename), QList<qint64>{family});
    EXPECT_EQ(guardIds(work, Change::Rename), QList<qint64>{});
    EXPECT_EQ(guardIds(work, Change::Delete), QList<qint64>{contracts});
    EXPECT_EQ(guardIds(child, Change::Delete), QList<qint64>{family});

    UnlockedCategories screen(book);
    const auto typed = [](const QString &password) {
        return [password](QString &text) {
            text = password;
            return true;
        };
    };
    // Locked: refused by the guard's name, nothing changes.
    EXPECT_EQ(book.renameCategory(school, u"大学"_s, screen), u"类别“家庭”已设置密码保护，请先输入它的访问密码。"_s);
    // Deleting work is refused by contracts, and the refusal text names it.
    EXPECT_TRUE(book.deleteCategory(work, screen).value_or(QString()).contains(u"合同"_s));
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM NoteType"_s), 5);
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM NoteMain"_s), 1);

    ASSERT_EQ(screen.enter(family, typed(u"f"_s)), UnlockedCategories::Outcome::Allowed);
    EXPECT_FALSE(book.renameCategory(school, u"大学"_s, screen));
    ASSERT_EQ(screen.enter(contracts, typed(u"c"_s)), UnlockedCategories::Outcome::Allowed);
    EXPECT_FALSE(book.deleteCategory(work, screen));
    // Once contracts is entered, deleting work removes work and contracts, 5 categories becoming
    // 3, together with the one note filed under contracts.
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM NoteType"_s), 3);
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM NoteMain"_s), 0);
}

TEST_F(NotesTest, AccessPasswordIsSetChangedAndClearedWithTheOldOne)
{
    const qint64 type = book.addCategory(0, 1);
    EXPECT_TRUE(book.setPassword(type, {}, u"一"_s, u"一"_s).changed);
    EXPECT_TRUE(book.isProtected(type));
    // The old password is checked before the confirmation, so a wrong old password is reported
    // even with matching new texts.
    EXPECT_EQ(book.setPassword(type, u"错"_s, u"二"_s, u"二"_s).message, NoteBook::WrongPasswordMessage);
    EXPECT_EQ(book.setPassword(type, u"一"_s, u"二"_s, u"三"_s).message, NoteBook::PasswordMismatchMessage);
    EXPECT_TRUE(book.setPassword(type, u"一"_s, u"二"_s, u"二"_s).changed);
    EXPECT_FALSE(book.checkPassword(type, u"一"_s));
    EXPECT_TRUE(book.checkPassword(type, u"二"_s));
    // Giving empty new texts with the correct old password removes protection.
    const auto cleared = book.setPassword(type, u"二"_s, {}, {});
    EXPECT_EQ(cleared.message, NoteBook::PasswordClearedMessage);
    EXPECT_FALSE(book.isProtected(type));
}

} // namespace
