/*
 * Stores and reads the expense-category tree in the BalanceType table through the shared Database,
 * one prepared statement per query. Rows become CategoryNode through readNode, whose column
 * positions match NodeColumns, and a NULL or 0 ParentBalanceTypeID means the root. Siblings are
 * ordered by SortNum and then by key, and a new row takes its own key as its sort number. Each
 * write (sort-number fill, insert, move, delete, rename) opens its own Transaction and commits it
 * before returning.
 */
#include "categorytree.h"

#include "store/inputchecks.h"

using namespace Qt::StringLiterals;

namespace {

// readNode reads these columns by position, so their order must not change. COALESCE turns a NULL
// parent into 0, so rows stored without a parent count as children of the root.
const QString NodeColumns = u"SELECT BalanceTypeID, BalanceTypeName, COALESCE(ParentBalanceTypeID, 0), Type, SortNum,"
                            " Remark, IsSystemType FROM BalanceType"_s;

CategoryNode readNode(const Statement &row)
{
    // Type is narrowed to int, and a row counts as built-in only when IsSystemType is exactly 1.
    return { row.toInt(0), row.toText(1), row.toInt(2), int(row.toInt(3)), row.toInt(4), row.toText(5),
        row.toInt(6) == 1 };
}

} // namespace

void CategoryTree::fillSortNumbers()
{
    Transaction transaction(m_db);
    // Each unnumbered row gets its own key as its sort number, the rule insert also follows, so
    // old rows and new rows share one ordering.
    m_db.exec(u"UPDATE BalanceType SET SortNum = BalanceTypeID WHERE SortNum IS NULL OR SortNum = 0"_s);
    transaction.commit();
}

QList<CategoryNode> CategoryTree::children(qint64 parentId)
{
    // At the top level only expense rows (Type 2) are listed, with a NULL parent read as 0. Below
    // the root any type is listed. Equal sort numbers fall back to key order, so the order is
    // stable.
    Statement rows = m_db.prepare(parentId == 0
            ? NodeColumns + u" WHERE COALESCE(ParentBalanceTypeID, 0) = 0 AND Type = 2 ORDER BY SortNum, BalanceTypeID"_s
            : NodeColumns + u" WHERE ParentBalanceTypeID = ? ORDER BY SortNum, BalanceTypeID"_s);
    // Only the child query has a placeholder; the top-level query binds nothing.
    if (parentId != 0)
        rows.bindAll(parentId);
    QList<CategoryNode> nodes;
    while (rows.step())
        nodes.append(readNode(rows));
    return nodes;
}

std::optional<CategoryNode> CategoryTree::find(qint64 id)
{
    Statement row = m_db.prepare(NodeColumns + u" WHERE BalanceTypeID = ?"_s);
    row.bindAll(id);
    if (!row.step())
        return std::nullopt;
    return readNode(row);
}

int CategoryTree::levelOf(qint64 id)
{
    // Counts the steps up to the root. Example: a category whose parent is a top-level category
    // gives level 1 for itself, then level 2 for the parent, whose parentId of 0 ends the loop. An
    // unknown id gives 0.
    int level = 0;
    // Bounded, so a parent loop in a damaged table cannot hang the screen.
    for (std::optional<CategoryNode> node = find(id); node && level < 64; node = find(node->parentId)) {
        ++level;
        if (node->parentId == 0)
            break;
    }
    return level;
}

bool CategoryTree::hasChildren(qint64 id)
{
    return m_db.hasRow(u"SELECT 1 FROM BalanceType WHERE ParentBalanceTypeID = ?"_s, id);
}

bool CategoryTree::isUsed(qint64 id)
{
    return m_db.hasRow(u"SELECT 1 FROM Balance WHERE BalanceTypeID = ?"_s, id);
}

bool CategoryTree::canDelete(qint64 id)
{
    // The root (0) and any category with sub-categories cannot be deleted. Use by transactions is
    // not checked here; remove checks it.
    return id != 0 && !hasChildren(id);
}

qint64 CategoryTree::insert(qint64 parentId, int type)
{
    Transaction transaction(m_db);
    // The new row counts in statistics (IsStat 1), is not built-in, has an empty remark and
    // carries the placeholder name NewName.
    m_db.prepare(u"INSERT INTO BalanceType (BalanceTypeName, ParentBalanceTypeID, Type, IsStat, IsSystemType, Remark)"
                 " VALUES (?, ?, ?, 1, 0, '')"_s)
        .bindAll(NewName, parentId, type)
        .run();
    // The key is read right after the insert, and the sort-number update runs in the same
    // transaction.
    const qint64 id = m_db.lastInsertId();
    m_db.prepare(u"UPDATE BalanceType SET SortNum = ? WHERE BalanceTypeID = ?"_s).bindAll(id, id).run();
    transaction.commit();
    return id;
}

qint64 CategoryTree::addBeside(qint64 id)
{
    const std::optional<CategoryNode> node = find(id);
    if (!node)
        throw NotFound(u"该分类不存在或已被删除。"_s);
    // The new category copies the node's parent and type, so beside a top-level node it also goes
    // under the root.
    return insert(node->parentId, node->type);
}

qint64 CategoryTree::addChild(qint64 parentId)
{
    // Under the root a new category is always an expense (type 2); deeper down it takes its
    // parent's type.
    if (parentId == 0)
        return insert(0, 2);
    const std::optional<CategoryNode> parent = find(parentId);
    if (!parent)
        throw NotFound(u"该分类不存在或已被删除。"_s);
    return insert(parentId, parent->type);
}

bool CategoryTree::move(qint64 id, bool up)
{
    const std::optional<CategoryNode> node = find(id);
    if (!node)
        return false;
    // at stays -1 when the node is not among the listed siblings, for example a top-level row that
    // is not an expense, which children(0) leaves out; move then returns false.
    const QList<CategoryNode> siblings = children(node->parentId);
    qsizetype at = -1;
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        if (siblings.at(i).id == id)
            at = i;
    }
    const qsizetype other = up ? at - 1 : at + 1;
    if (at < 0 || other < 0 || other >= siblings.size())
        return false;
    QList<CategoryNode> order = siblings;
    order.swapItemsAt(at, other);
    // The siblings keep their numbers in their order; numbers shared by several siblings are made
    // distinct first, or the two would still sort the same way after the swap.
    QList<qint64> numbers;
    for (const CategoryNode &sibling : siblings)
        numbers << sibling.sortNum;
    // Each number is raised to at least one more than the one before it. Example: [5,5,7] becomes
    // [5,6,7], and [3,3,3] becomes [3,4,5]. The numbers are then handed out by position in the
    // swapped order.
    for (qsizetype i = 1; i < numbers.size(); ++i)
        numbers[i] = std::max(numbers.at(i), numbers.at(i - 1) + 1);

    Transaction transaction(m_db);
    Statement store = m_db.prepare(u"UPDATE BalanceType SET SortNum = ? WHERE BalanceTypeID = ?"_s);
    for (qsizetype i = 0; i < order.size(); ++i) {
        // Only changed rows are written. Example: A(5), B(5), C(7), move B up: the order B, A, C
        // gets 5, 6, 7, so B keeps 5, A is written with 6 and C keeps 7.
        if (order.at(i).sortNum == numbers.at(i))
            continue;
        // The one prepared statement is reused, so it is reset before each new binding.
        store.reset();
        store.bindAll(numbers.at(i), order.at(i).id).run();
    }
    transaction.commit();
    return true;
}

std::optional<QString> CategoryTree::remove(qint64 id)
{
    // Use is checked before sub-categories, so a used category that has children reports
    // UsedWarning.
    if (isUsed(id))
        return UsedWarning;
    if (hasChildren(id))
        return u"该分类下有子类，不能被删除!"_s;
    Transaction transaction(m_db);
    m_db.prepare(u"DELETE FROM BalanceType WHERE BalanceTypeID = ?"_s).bindAll(id).run();
    transaction.commit();
    return std::nullopt;
}

std::optional<QString> CategoryTree::save(qint64 id, const QString &name, const QString &remark)
{
    const std::optional<CategoryNode> node = find(id);
    if (!node)
        return u"该分类不存在或已被删除。"_s;
    // A built-in row keeps its stored name and the typed name is ignored. The remark is stored as
    // given, without trimming.
    const QString newName = node->isSystem ? node->name : name.trimmed();
    if (newName.isEmpty())
        return u"分类类目名称不能为空，请输入！"_s;
    if (const auto tooLong = InputChecks::textTooLong({ { u"分类类目名称"_s, newName, InputChecks::NameLength },
            { u"说明"_s, remark, InputChecks::RemarkLength } }))
        return tooLong;
    Transaction transaction(m_db);
    m_db.prepare(u"UPDATE BalanceType SET BalanceTypeName = ?, Remark = ? WHERE BalanceTypeID = ?"_s)
        .bindAll(newName, remark, id)
        .run();
    transaction.commit();
    return std::nullopt;
}

ListQuery CategoryTree::expenseList()
{
    // The CASE maps Type 1 to the income caption and anything else to expense, while the WHERE
    // keeps only expense rows. BalanceTypeID is the list's key.
    return { u"SELECT BalanceTypeID, BalanceTypeName, Type,"
             " CASE WHEN Type = 1 THEN '收入' ELSE '支出' END AS TypeName, SortNum, Remark"
             " FROM BalanceType WHERE Type = 2"_s,
        {}, u"BalanceTypeID"_s };
}
