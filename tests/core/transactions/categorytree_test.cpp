/*
 * Runs CategoryTree against a fresh TestDatabase for each test. The fixture builds the tree on the
 * store's database. childIds flattens tree.children(parent) into ids, keeping the order the tree
 * returns, so one list comparison checks both membership and sibling order. The tests cover
 * several behaviours: new categories and their levels, which commands each level allows, moving
 * siblings, filling empty sort numbers, refusing deletes, and saving names and remarks within
 * their field widths.
 */
#include "transactions/categorytree.h"

#include "testdatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class CategoryTreeTest : public ::testing::Test
{
protected:
    // Declared before tree on purpose: members are initialised in declaration order, and tree is
    // built from store.db(), so swapping the two lines would hand the tree an unbuilt database.
    TestDatabase store;
    CategoryTree tree { store.db() };

    QList<qint64> childIds(qint64 parent)
    {
        QList<qint64> ids;
        for (const CategoryNode &node : tree.children(parent))
            ids << node.id;
        return ids;
    }
};

// A new category's sort number equals its own key, so it lands after every existing sibling; the
// last assertion checks exactly that append.
TEST_F(CategoryTreeTest, AddingGivesTheNewCategoryItsKeyAsSortNumberAndItsParentsType)
{
    const QList<qint64> before = childIds(0);
    // The seeded data must already hold root categories, otherwise the append check below could
    // not tell "last" from "only".
    ASSERT_FALSE(before.isEmpty());
    const qint64 top = tree.addChild(0);
    const auto added = tree.find(top);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, CategoryTree::NewName);
    EXPECT_EQ(added->parentId, 0);
    EXPECT_EQ(added->type, 2);
    EXPECT_EQ(added->sortNum, top);
    EXPECT_FALSE(added->isSystem);
    EXPECT_EQ(childIds(0), before + QList<qint64> { top });

    const qint64 child = tree.addChild(top);
    // addBeside takes a sibling and adds under that sibling's parent, so both the child and its
    // sibling are listed under top; levels count from 1 at the root's children.
    const qint64 sibling = tree.addBeside(child);
    EXPECT_EQ(childIds(top), (QList<qint64> { child, sibling }));
    EXPECT_EQ(tree.levelOf(child), 2);
    EXPECT_EQ(tree.levelOf(tree.addChild(child)), 3);

    // Income categories stay out of the expense tree.
    EXPECT_FALSE(
        childIds(0).contains(store.db().scalarInt(u"SELECT MIN(BalanceTypeID) FROM BalanceType WHERE Type = 1"_s)));
}

// Level 0 is the invisible root, which can only take children; a child can be added at levels 1
// and 2 but not at 3 or 4, so the tree never grows past level 3.
TEST_F(CategoryTreeTest, CommandsFollowTheLevel)
{
    EXPECT_FALSE(CategoryTree::canAddBeside(0));
    EXPECT_TRUE(CategoryTree::canAddChild(0));
    EXPECT_FALSE(CategoryTree::canMove(0));
    for (int level = 1; level <= 4; ++level) {
        EXPECT_TRUE(CategoryTree::canAddBeside(level));
        EXPECT_EQ(CategoryTree::canAddChild(level), level < 3) << level;
        EXPECT_TRUE(CategoryTree::canMove(level));
    }
    EXPECT_FALSE(tree.canDelete(0));
}

// moveUp and moveDown return false at either end and change nothing. Otherwise they swap with the
// neighbour: a,b,c → moveUp(c) → a,c,b → moveDown(a) → c,a,b.
TEST_F(CategoryTreeTest, MovingSwapsSortNumbersAndStopsAtTheEnds)
{
    const qint64 parent = tree.addChild(0);
    const qint64 a = tree.addChild(parent);
    const qint64 b = tree.addChild(parent);
    const qint64 c = tree.addChild(parent);

    EXPECT_FALSE(tree.moveUp(a));
    EXPECT_FALSE(tree.moveDown(c));
    EXPECT_EQ(childIds(parent), (QList<qint64> { a, b, c }));

    EXPECT_TRUE(tree.moveUp(c));
    EXPECT_EQ(childIds(parent), (QList<qint64> { a, c, b }));
    EXPECT_TRUE(tree.moveDown(a));
    EXPECT_EQ(childIds(parent), (QList<qint64> { c, a, b }));

    // Siblings with the same number still move.
    store.db().exec(u"UPDATE BalanceType SET SortNum = 7 WHERE ParentBalanceTypeID = "_s + QString::number(parent));
    // With every sort number tied, the order is whatever children() returns; it is captured first
    // so the expected order after the move can be built from it.
    const QList<qint64> tied = childIds(parent);
    EXPECT_TRUE(tree.moveDown(tied.at(0)));
    EXPECT_EQ(childIds(parent), (QList<qint64> { tied.at(1), tied.at(0), tied.at(2) }));
}

// Both a NULL and a zero sort number count as empty. Each gets its own key, so id 2 gets 2 and id
// 3 gets 3.
TEST_F(CategoryTreeTest, FillSortNumbersGivesEmptyOnesTheKey)
{
    store.db().exec(u"UPDATE BalanceType SET SortNum = NULL WHERE BalanceTypeID = 2;"
                    "UPDATE BalanceType SET SortNum = 0 WHERE BalanceTypeID = 3"_s);
    tree.fillSortNumbers();
    EXPECT_EQ(tree.find(2)->sortNum, 2);
    EXPECT_EQ(tree.find(3)->sortNum, 3);
}

// remove returns a message when it refuses and an empty result when it deletes. A category
// referenced by a Balance row gets UsedWarning and stays. A parent is refused until its only child
// is gone.
TEST_F(CategoryTreeTest, DeleteIsRefusedForUsedCategoriesAndCategoriesWithChildren)
{
    const qint64 used = tree.addChild(0);
    store.db()
        .prepare(u"INSERT INTO Balance (CardID, Type, Money, BalanceTypeID) VALUES (1, 2, 5, ?)"_s)
        .bindAll(used)
        .run();
    EXPECT_TRUE(tree.isUsed(used));
    EXPECT_EQ(tree.remove(used), CategoryTree::UsedWarning);
    EXPECT_TRUE(tree.find(used));

    const qint64 parent = tree.addChild(0);
    const qint64 child = tree.addChild(parent);
    EXPECT_FALSE(tree.canDelete(parent));
    EXPECT_TRUE(tree.remove(parent));
    EXPECT_TRUE(tree.canDelete(child));
    EXPECT_FALSE(tree.remove(child));
    EXPECT_FALSE(tree.find(child));
    EXPECT_FALSE(tree.remove(parent));
}

// A built-in category keeps its name even though save reports no failure, while its remark is
// stored as given. The quote and percent sign in the remark must survive unchanged.
TEST_F(CategoryTreeTest, SaveKeepsTheNameOfABuiltInCategory)
{
    const CategoryNode builtIn = tree.children(0).constFirst();
    ASSERT_TRUE(builtIn.isSystem);
    EXPECT_FALSE(tree.save(builtIn.id, u"改名"_s, u"说明'%"_s));
    EXPECT_EQ(tree.find(builtIn.id)->name, builtIn.name);
    EXPECT_EQ(tree.find(builtIn.id)->remark, u"说明'%"_s);

    const qint64 own = tree.addChild(0);
    // Blanks around a name are trimmed before storing. A blank-only name is refused, and the
    // previous name stays.
    EXPECT_FALSE(tree.save(own, u"  宠物  "_s, {}));
    EXPECT_EQ(tree.find(own)->name, u"宠物"_s);
    EXPECT_TRUE(tree.save(own, u"  "_s, {}));
    EXPECT_EQ(tree.find(own)->name, u"宠物"_s);
}

// Each refusal stores nothing: the second save has a valid name, yet the name is still NewName
// afterwards. The limits are inclusive, at 50 characters for the name and 255 for the remark.
TEST_F(CategoryTreeTest, SaveRefusesANameOrDescriptionLongerThanItsField)
{
    const qint64 own = tree.addChild(0);
    EXPECT_EQ(tree.save(own, QString(51, u'类'), {}), u"分类类目名称不能超过50个字符"_s);
    EXPECT_EQ(tree.save(own, u"宠物"_s, QString(256, u'说')), u"说明不能超过255个字符"_s);
    EXPECT_EQ(tree.find(own)->name, CategoryTree::NewName);

    // Blanks around the name are not stored, so they do not count.
    EXPECT_FALSE(tree.save(own, u" "_s + QString(50, u'类') + u" "_s, QString(255, u'说')));
    EXPECT_EQ(tree.find(own)->name, QString(50, u'类'));
    EXPECT_EQ(tree.find(own)->remark, QString(255, u'说'));
}

} // namespace
