#pragma once

#include "reports/listquery.h"
#include "store/database.h"

#include <QList>
#include <QString>

#include <optional>

// One expense category (a BalanceType row) as the tree shows it.
struct CategoryNode
{
    qint64 id = 0;
    QString name;
    qint64 parentId = 0; // 0: under the root
    int type = 2; // 1 income, 2 expense
    qint64 sortNum = 0;
    QString remark;
    bool isSystem = false;
};

// The non-visual half of "支出类别管理": the tree of expense categories under one root (key 0),
// adding, moving, renaming and deleting. Every change is stored at once, each in its own transaction.
class CategoryTree
{
public:
    static inline const QString RootName = QStringLiteral("支出类别");
    static inline const QString NewName = QStringLiteral("新增分类");
    static inline const QString UsedWarning = QStringLiteral("该收支分类在收支管理中已被使用,不能被删除!");
    static inline const QString DeleteQuestion = QStringLiteral("您确认要删除当前分类吗?");
    static constexpr int DeepestLevel = 3; // categories are created down to this level (the root is 0)

    explicit CategoryTree(Database &db)
        : m_db(db)
    {
    }

    // Gives categories without a sort number their own key as one.
    void fillSortNumbers();
    // The categories under `parentId` in their order: top level (0) only expense categories.
    QList<CategoryNode> children(qint64 parentId);
    std::optional<CategoryNode> find(qint64 id);
    // Levels from the root (0); a category under the root is at level 1.
    int levelOf(qint64 id);
    bool hasChildren(qint64 id);
    // Some transaction is filed under the category.
    bool isUsed(qint64 id);

    // The commands offered for a node at `level` (0 = root).
    static bool canAddBeside(int level) { return level >= 1; }
    static bool canAddChild(int level) { return level < DeepestLevel; }
    static bool canMove(int level) { return level >= 1; }
    bool canDelete(qint64 id);

    // A new category "新增分类" beside `id` (its parent and type), or under `parentId` (0: the root,
    // an expense category). Sorted after its siblings: its sort number is its key. Returns the key.
    qint64 addBeside(qint64 id);
    qint64 addChild(qint64 parentId);
    // Swaps places with the previous (or next) sibling; false when there is none.
    bool moveUp(qint64 id) { return move(id, true); }
    bool moveDown(qint64 id) { return move(id, false); }
    // Nothing when deleted; the reason otherwise (used by transactions, or has sub-categories).
    std::optional<QString> remove(qint64 id);
    // Stores the name and description; a built-in category keeps its name. Nothing when stored; the
    // refusal when the name is empty or a text is longer than its field.
    std::optional<QString> save(qint64 id, const QString &name, const QString &remark);

    // The root's list of every expense category.
    static ListQuery expenseList();

private:
    qint64 insert(qint64 parentId, int type);
    bool move(qint64 id, bool up);

    Database &m_db;
};
