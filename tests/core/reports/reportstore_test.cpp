/*
 * Exercises ReportStore against a fresh test database. It covers categories created on first
 * opening, one default report per category, saving and reading report details, and a default whose
 * stored layout bytes cannot be read. The fixture reads ReportList directly through SQL, so each
 * test checks what is stored and not only what the store reports. TransactionReport::defaultReport
 * is the reader used to see the default's layout, or the error that names the report.
 */
#include "reports/reportstore.h"
#include "testdatabase.h"
#include "transactions/transactionreport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

class ReportStoreTest : public ::testing::Test
{
protected:
    Database &db() { return m_database.db(); }
    // Number of rows marked as default within one report type. OneDefaultPerCategory expects 1
    // after several setDefault calls.
    qint64 defaults(int typeId)
    {
        return db().scalarInt(u"SELECT COUNT(*) FROM ReportList WHERE ReportTypeID = ? AND IsDefault = 1"_s, typeId);
    }
    QByteArray storedBytes(qint64 id)
    {
        Statement row = db().prepare(u"SELECT ReportContent FROM ReportList WHERE ReportID = ?"_s);
        row.bindAll(id);
        // An id with no row gives empty bytes instead of failing.
        return row.step() ? row.toBytes(0) : QByteArray();
    }

    TestDatabase m_database;
    // Declared after m_database because members are initialised in declaration order, so the store
    // is built on a database that already exists.
    ReportStore m_store { m_database.db() };
};

TEST_F(ReportStoreTest, FirstOpeningCreatesTheCategoryOnce)
{
    // Opening twice must return the same single category both times and must not insert a second
    // ReportType row.
    for (int opening = 0; opening < 2; ++opening) {
        const auto categories = m_store.ensureCategory(1, 1, u"消费明细"_s);
        ASSERT_EQ(categories.size(), 1u);
        EXPECT_EQ(categories.front().name, u"消费明细"_s);
    }
    // Grouping by the parent and order columns and counting shows a single row, with both columns
    // equal to the two 1s passed to ensureCategory and no duplicate.
    Statement row = db().prepare(u"SELECT ParentReportTypeID, OrderNo, COUNT(*) FROM ReportType WHERE ReportTypeID = 1"
                                 " GROUP BY ParentReportTypeID, OrderNo"_s);
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.toInt(0), 1);
    EXPECT_EQ(row.toInt(1), 1);
    EXPECT_EQ(row.toInt(2), 1);
    // A newly created category holds no reports.
    EXPECT_TRUE(m_store.list(1, 1).empty());
}

TEST_F(ReportStoreTest, OneDefaultPerCategory)
{
    const ReportLayout layout = TransactionReport::builtInLayout();
    const qint64 first = m_store.add(1, 1, u"一"_s, layout);
    const qint64 second = m_store.add(1, 1, u"二"_s, layout);
    // Category (2, 2) is separate. Marking its default first shows that marking reports in
    // category 1 leaves the other category's mark alone.
    const qint64 other = m_store.add(2, 2, u"三"_s, layout);
    m_store.setDefault(other);
    m_store.setDefault(first);
    m_store.setDefault(second);
    EXPECT_EQ(defaults(1), 1);
    EXPECT_EQ(m_store.defaultId(1, 1), second);
    EXPECT_EQ(m_store.defaultId(2, 2), other); // another category keeps its mark

    // Removing the default leaves the category with none, because no other report is promoted. As
    // a result, defaultReport finds no layout.
    m_store.remove(second);
    EXPECT_EQ(m_store.defaultId(1, 1), std::nullopt);
    EXPECT_FALSE(TransactionReport::defaultReport(db()).layout);
}

TEST_F(ReportStoreTest, LayoutAndDetailsRoundTrip)
{
    ReportLayout layout = TransactionReport::builtInLayout();
    // The columns are reordered and changed, so the round trip proves that the stored layout is
    // the one saved and not the built-in one.
    layout.columns.move(0, 3);
    layout.columns[1].widthMm = 44.5;
    layout.columns[2].pointSize = 12;
    // A name made only of blanks is refused with Invalid before anything is added.
    EXPECT_THROW(m_store.add(1, 1, u"  "_s, layout), Invalid);
    const qint64 id = m_store.add(1, 1, u"新报表"_s, layout);
    // saveDetails returns an empty string on success and a message otherwise; a blank name gives
    // EmptyNameMessage.
    EXPECT_EQ(m_store.saveDetails(id, u"  "_s, {}, 20), ReportStore::EmptyNameMessage);
    // Surrounding spaces are trimmed from the name. The quotes and the line break in the remark
    // are kept as typed.
    EXPECT_EQ(m_store.saveDetails(id, u" 月度 'x' "_s, u"两行\n备注"_s, 20), QString());
    m_store.setDefault(id);

    const auto entry = m_store.entry(id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, u"月度 'x'"_s);
    EXPECT_EQ(entry->remark, u"两行\n备注"_s);
    EXPECT_EQ(entry->printRowCount, 20);
    EXPECT_TRUE(entry->isDefault);

    const auto loaded = TransactionReport::defaultReport(db());
    ASSERT_TRUE(loaded.layout);
    // The print row count saved with the details becomes rowsPerPage of the loaded layout, and the
    // rest of the layout stays as it was added.
    EXPECT_EQ(loaded.layout->rowsPerPage, 20);
    ReportLayout expected = layout;
    expected.rowsPerPage = 20;
    EXPECT_EQ(*loaded.layout, expected);

    // A negative row count refuses the whole call, so the new name passed with it is not stored
    // either.
    EXPECT_EQ(m_store.saveDetails(id, u"别名"_s, {}, -1), u"打印记录行数不能小于0。"_s);
    EXPECT_EQ(m_store.entry(id)->name, u"月度 'x'"_s);
}

TEST_F(ReportStoreTest, UnreadableLayoutIsRefusedAndKept)
{
    QByteArray future = TransactionReport::builtInLayout().toBytes();
    // Raises the version inside otherwise valid bytes, giving a well-formed layout of an
    // unsupported version.
    future.replace("\"version\": 1", "\"version\": 99");
    // The cases are raw bytes containing a NUL (the length is given so they are not cut short), a
    // future version, and an empty value.
    const QByteArray cases[] = { QByteArray("\x00\x01garbage", 9), future, QByteArray() };
    for (const QByteArray &bytes : cases) {
        const qint64 id = m_store.add(1, 1, u"坏"_s, ReportLayout());
        m_store.saveDetails(id, u"坏格式"_s, {}, 0);
        // The bytes are written straight to the table, past the store, so the store's own checks
        // cannot refuse them.
        db().prepare(u"UPDATE ReportList SET ReportContent = ? WHERE ReportID = ?"_s).bindAll(bytes, id).run();
        m_store.setDefault(id);

        const auto loaded = TransactionReport::defaultReport(db());
        EXPECT_FALSE(loaded.layout);
        // The error has to name the report, here by its saved name, so the user knows which one
        // failed.
        EXPECT_TRUE(loaded.error.contains(u"坏格式"_s)) << loaded.error.toStdString();
        // A layout that cannot be read is left untouched in the database.
        EXPECT_EQ(storedBytes(id), bytes);
    }
}
