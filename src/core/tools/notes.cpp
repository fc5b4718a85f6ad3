/*
 * Keeps the notes screen's category tree, the per-category access passwords and the notes in the
 * NoteType and NoteMain tables, all through one Database reference. A rename or delete first walks
 * the tree: guardsOf collects the protected categories on the parent chain, plus the whole subtree
 * from subtreeIds for a delete, and lockedGuard refuses the change unless UnlockedCategories holds
 * each of them. UnlockedCategories::enter asks for a password only for a protected category it has
 * not unlocked yet, and checks it through NoteBook::checkPassword. checkPassword also replaces a
 * password stored as typed with its hash. Notes are loaded and stored through the columns() record
 * map, and wordCounts gives the editor's status-line counts.
 */
#include "notes.h"

#include "shell/useraccounts.h"

#include <QHash>

using namespace Qt::StringLiterals;

QList<NoteCategory> NoteBook::categories()
{
    QList<NoteCategory> result;
    // The PassWord text is read only to set isProtected; callers of categories() never receive the
    // stored value.
    Statement rows = m_db.prepare(
            u"SELECT TypeID, ParentTypeID, TypeName, UserNum, PassWord FROM NoteType ORDER BY TypeID"_s);
    while (rows.step())
        result.append({rows.toInt(0), rows.toInt(1), rows.toText(2), rows.toInt(3), !rows.toText(4).isEmpty()});
    return result;
}

bool NoteBook::ensureCategory(qint64 userNum)
{
    // The emptiness check and the insert share one transaction; the early return leaves it
    // uncommitted, so nothing is written then.
    Transaction transaction(m_db);
    if (m_db.hasRow(u"SELECT 1 FROM NoteType"_s))
        return false;
    addCategory(0, userNum);
    transaction.commit();
    return true;
}

qint64 NoteBook::addCategory(qint64 parentTypeId, qint64 userNum)
{
    // A new category starts with an empty PassWord, which categories() and isProtected read as
    // unprotected; lastInsertId then gives its TypeID.
    m_db.prepare(u"INSERT INTO NoteType (ParentTypeID, TypeName, UserNum, PassWord) VALUES (?, ?, ?, '')"_s)
            .bindAll(parentTypeId, NewCategoryName, userNum)
            .run();
    return m_db.lastInsertId();
}

QList<NoteCategory> NoteBook::guardsOf(qint64 typeId, CategoryChange change)
{
    const QList<NoteCategory> all = categories();
    QHash<qint64, NoteCategory> byId;
    for (const NoteCategory &category : all)
        byId.insert(category.typeId, category);
    // The category and the ones above it, top first; a parent link that loops back ends the walk.
    QList<qint64> ids;
    // Example: category 7 under 3, and 3 at the top with parent 0. The walk prepends 7, then 3,
    // and stops at 0, which has no row, giving [3, 7].
    for (qint64 id = typeId; byId.contains(id) && !ids.contains(id); id = byId.value(id).parentTypeId)
        ids.prepend(id);
    if (change == CategoryChange::Delete) {
        // subtreeIds lists typeId itself first; the contains check keeps it from being added
        // twice.
        for (const qint64 below : subtreeIds(typeId)) {
            if (!ids.contains(below))
                ids.append(below);
        }
    }
    QList<NoteCategory> guards;
    // Guards keep the order of ids: ancestors from the top down, the category itself, then any
    // descendants in breadth-first order.
    for (const qint64 id : std::as_const(ids)) {
        if (byId.value(id).isProtected)
            guards.append(byId.value(id));
    }
    return guards;
}

std::optional<QString> NoteBook::lockedGuard(qint64 typeId, CategoryChange change, const UnlockedCategories &unlocked)
{
    // The first locked guard in that order is the one named, so the top-most locked category is
    // reported.
    for (const NoteCategory &guard : guardsOf(typeId, change)) {
        if (!unlocked.isUnlocked(guard.typeId))
            return u"类别“%1”已设置密码保护，请先输入它的访问密码。"_s.arg(guard.typeName);
    }
    return std::nullopt;
}

std::optional<QString> NoteBook::renameCategory(qint64 typeId, const QString &name, const UnlockedCategories &unlocked)
{
    // The length check runs before the lock check, and the update runs outside any transaction.
    if (const auto tooLong = InputChecks::textTooLong({{u"类别名称"_s, name, CategoryNameLength}}))
        return tooLong;
    if (const auto locked = lockedGuard(typeId, CategoryChange::Rename, unlocked))
        return locked;
    m_db.prepare(u"UPDATE NoteType SET TypeName = ? WHERE TypeID = ?"_s).bindAll(name, typeId).run();
    return std::nullopt;
}

QList<qint64> NoteBook::subtreeIds(qint64 typeId)
{
    QMultiHash<qint64, qint64> children;
    // All parent links are read once into a multi-hash keyed by parent, and the list is then
    // walked breadth-first from typeId.
    Statement rows = m_db.prepare(u"SELECT TypeID, ParentTypeID FROM NoteType"_s);
    while (rows.step())
        children.insert(rows.toInt(1), rows.toInt(0));
    // The result always starts with typeId, even when no row has that id. Example: 3 has children
    // 7 and 9, and 7 has child 12, giving [3, 7, 9, 12].
    QList<qint64> ids{typeId};
    // A parent link that loops back is followed only once.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        for (const qint64 child : children.values(ids.at(i))) {
            if (!ids.contains(child))
                ids.append(child);
        }
    }
    return ids;
}

NoteBook::SubtreeSize NoteBook::subtreeSize(qint64 typeId)
{
    SubtreeSize size;
    // One prepared count is reused for every id; reset clears the previous step before the next id
    // is bound.
    Statement count = m_db.prepare(u"SELECT COUNT(*) FROM NoteMain WHERE NoteTypeID = ?"_s);
    for (const qint64 id : subtreeIds(typeId)) {
        ++size.categories;
        count.reset();
        count.bindAll(id);
        if (count.step())
            size.notes += static_cast<int>(count.toInt(0));
    }
    return size;
}

QString NoteBook::deleteQuestion(qint64 typeId)
{
    const SubtreeSize size = subtreeSize(typeId);
    // A lone category with no notes gets the plain question. Example: 3 categories holding 5 notes
    // gets the extra line with 3 and 5.
    if (size.categories <= 1 && size.notes == 0)
        return DeleteCategoryQuestion;
    return DeleteCategoryQuestion + u"\n将同时删除 %1 个类别（含下级类别）和其中的 %2 条资料。"_s.arg(size.categories).arg(size.notes);
}

std::optional<QString> NoteBook::deleteCategory(qint64 typeId, const UnlockedCategories &unlocked)
{
    // The lock check runs inside the transaction; when it refuses, the transaction is never
    // committed and nothing is deleted.
    Transaction transaction(m_db);
    if (const auto locked = lockedGuard(typeId, CategoryChange::Delete, unlocked))
        return locked;
    Statement notes = m_db.prepare(u"DELETE FROM NoteMain WHERE NoteTypeID = ?"_s);
    Statement category = m_db.prepare(u"DELETE FROM NoteType WHERE TypeID = ?"_s);
    // For each id, its notes are deleted before the category row itself.
    for (const qint64 id : subtreeIds(typeId)) {
        notes.reset();
        notes.bindAll(id).run();
        category.reset();
        category.bindAll(id).run();
    }
    transaction.commit();
    return std::nullopt;
}

bool NoteBook::isProtected(qint64 typeId)
{
    Statement row = m_db.prepare(u"SELECT PassWord FROM NoteType WHERE TypeID = ?"_s);
    row.bindAll(typeId);
    // A missing row reads as unprotected.
    return row.step() && !row.toText(0).isEmpty();
}

bool NoteBook::checkPassword(qint64 typeId, const QString &typed)
{
    Statement row = m_db.prepare(u"SELECT PassWord FROM NoteType WHERE TypeID = ?"_s);
    row.bindAll(typeId);
    // A missing row or an empty password accepts any typed text. Example: stored "abc" that is not
    // hashed, typed "abc": the texts match, the row is rewritten with hash("abc"), and later
    // checks take the isHashed branch.
    const QString stored = row.step() ? row.toText(0) : QString();
    if (stored.isEmpty())
        return true;
    if (PasswordStore::isHashed(stored))
        return PasswordStore::matches(stored, typed);
    if (stored != typed)
        return false;
    m_db.prepare(u"UPDATE NoteType SET PassWord = ? WHERE TypeID = ?"_s).bindAll(PasswordStore::hash(typed), typeId).run();
    return true;
}

NoteBook::PasswordChange NoteBook::setPassword(qint64 typeId, const QString &oldPassword, const QString &newPassword,
                                               const QString &confirmation)
{
    // With no password set, checkPassword accepts any old password, so a first password needs
    // none.
    if (!checkPassword(typeId, oldPassword))
        return {false, WrongPasswordMessage};
    if (newPassword != confirmation)
        return {false, PasswordMismatchMessage};
    // An empty new password is stored as an empty value, which makes the category unprotected
    // again.
    const QString stored = newPassword.isEmpty() ? QString() : PasswordStore::hash(newPassword);
    m_db.prepare(u"UPDATE NoteType SET PassWord = ? WHERE TypeID = ?"_s).bindAll(stored, typeId).run();
    return {true, newPassword.isEmpty() ? PasswordClearedMessage : PasswordSetMessage};
}

ListQuery NoteBook::listQuery(qint64 typeId)
{
    // The query takes the type id as its one parameter and names NoteID as the row key.
    return {u"SELECT NoteID, Subject, NoteDate, Property FROM NoteMain WHERE NoteTypeID = ?"_s, {typeId},
            u"NoteID"_s};
}

ListSort NoteBook::listSort()
{
    // NoteDate with the flag false; the header describes this as newest first.
    return {u"NoteDate"_s, false};
}

const RecordMap<NoteRecord> &NoteBook::columns()
{
    // Content is a BLOB column; bodies are stored as UTF-8 text.
    static const RecordMap<NoteRecord> map{u"NoteMain"_s, u"NoteID"_s, &NoteRecord::noteId,
                                           {{u"NoteTypeID"_s, &NoteRecord::noteTypeId},
                                            {u"Subject"_s, &NoteRecord::subject},
                                            {u"NoteDate"_s, &NoteRecord::noteDate},
                                            {u"Property"_s, &NoteRecord::property},
                                            {u"Content"_s, &NoteRecord::content, FieldKind::Utf8Blob},
                                            {u"OrderNum"_s, &NoteRecord::orderNum},
                                            {u"Remark"_s, &NoteRecord::remark}}};
    return map;
}

NoteRecord NoteBook::load(qint64 noteId)
{
    // The text is the message load is given for a note whose row no longer exists.
    return columns().load(m_db, noteId, u"该资料已不存在"_s);
}

std::optional<QString> NoteBook::save(NoteRecord &note)
{
    // Only the trimmed copy is tested; the subject is stored as typed.
    if (note.subject.trimmed().isEmpty())
        return EmptySubjectMessage;
    if (const auto tooLong = InputChecks::textTooLong({{u"主题"_s, note.subject, SubjectLength},
                                                       {u"性质"_s, note.property, PropertyLength}}))
        return tooLong;
    // isNew means noteId is still 0, which decides between insert and update.
    if (note.isNew())
        columns().insert(m_db, note);
    else
        columns().update(m_db, note);
    return std::nullopt;
}

void NoteBook::remove(qint64 noteId)
{
    m_db.prepare(u"DELETE FROM NoteMain WHERE NoteID = ?"_s).bindAll(noteId).run();
}

NoteBook::WordCounts NoteBook::wordCounts(const QString &plainText)
{
    // Both counters hold half-width units and are halved at the end.
    int all = 0;
    int withoutBlanks = 0;
    for (qsizetype i = 0; i < plainText.size(); ++i) {
        const QChar c = plainText.at(i);
        // A supplementary character has already counted 2 through its high surrogate, which is not
        // below 0x80.
        if (c.isLowSurrogate())
            continue; // counted with its high half
        if (c == u'\r' && i + 1 < plainText.size() && plainText.at(i + 1) == u'\n')
            continue; // CR LF counts once, as its LF
        // Editors hand over line breaks as LF or the paragraph separator; the count is of CR LF.
        if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\r') {
            // A line break adds 2 only to `all`, so it counts as one character there and as
            // nothing in `withoutBlanks`.
            all += 2;
            continue;
        }
        // Below 0x80 counts as 1 half unit; every other UTF-16 unit counts as 2.
        const int bytes = c.unicode() < 0x80 ? 1 : 2;
        all += bytes;
        // Only U+0020 is left out; a tab still counts in both totals.
        if (c != u' ')
            withoutBlanks += bytes;
    }
    // Integer division rounds down. Example: "a b中" gives 1+1+1+2 = 5 halves for `all` and 1+1+2 =
    // 4 halves without the space, so the counts are 2 and 2.
    return {all / 2, withoutBlanks / 2};
}

QString NoteBook::statusText(const QString &plainText)
{
    const WordCounts counts = wordCounts(plainText);
    return u"已输入字数:%1字,去除空格后字数:%2."_s.arg(counts.all).arg(counts.withoutBlanks);
}

UnlockedCategories::Outcome UnlockedCategories::enter(qint64 typeId, const std::function<bool(QString &)> &askPassword)
{
    // A category already in the set is allowed without any query.
    if (m_unlocked.contains(typeId))
        return Outcome::Allowed;
    if (!m_book.isProtected(typeId)) {
        // An unprotected category is remembered as well, so later entries skip the database read.
        m_unlocked.insert(typeId);
        return Outcome::Allowed;
    }
    QString typed;
    // A cancelled prompt changes nothing; a wrong password is also not remembered, so the next
    // entry asks again.
    if (!askPassword(typed))
        return Outcome::Refused;
    if (!m_book.checkPassword(typeId, typed))
        return Outcome::WrongPassword;
    m_unlocked.insert(typeId);
    return Outcome::Allowed;
}
