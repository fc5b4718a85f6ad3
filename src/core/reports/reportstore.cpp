/*
 * Keeps saved report layouts in ReportList rows, grouped by a type id and a second type id, and
 * their categories in ReportType rows. A layout is stored as the bytes of ReportLayout::toBytes.
 * load parses those bytes and adds the separately stored PrintRowCount as rowsPerPage. Name,
 * remark, row count and the default mark live in their own columns. Every write runs in a
 * Transaction that is committed only after its last statement. list and entry select the same
 * column list and turn each row into an Entry through readEntry.
 */
#include "reportstore.h"

#include "store/clock.h"

using namespace Qt::StringLiterals;

namespace {

// Reads columns by name, so the statement must select every column in EntryColumns. A row counts
// as the default only when IsDefault is exactly 1.
ReportStore::Entry readEntry(const Statement &row)
{
    return ReportStore::Entry {
        .reportId = row.toInt(u"ReportID"_s),
        .name = row.toText(u"ReportName"_s),
        .addDate = row.toDateTime(u"AddDate"_s),
        .isDefault = row.toInt(u"IsDefault"_s) == 1,
        .printRowCount = int(row.toInt(u"PrintRowCount"_s)),
        .remark = row.toText(u"Remark"_s),
    };
}

// Shared by list and entry, so both select exactly the columns readEntry reads.
const QString EntryColumns = u"ReportID, ReportName, AddDate, IsDefault, PrintRowCount, Remark"_s;

} // namespace

// Inserts the category only when no row holds this id pair, then returns every row with the pair
// by ascending RecordID, all in one transaction. ParentReportTypeID repeats typeId, and OrderNo is
// typeId * 6 + twoTypeId - 6, so type 2 with second type 3 gets 9.
std::vector<ReportStore::Category> ReportStore::ensureCategory(int typeId, int twoTypeId, const QString &name)
{
    Transaction transaction(m_db);
    if (!m_db.hasRow(u"SELECT 1 FROM ReportType WHERE ReportTypeID = ? AND TwoTypeID = ?"_s, typeId, twoTypeId)) {
        m_db.prepare(u"INSERT INTO ReportType (ReportTypeID, ParentReportTypeID, TwoTypeID, OrderNo, ReportTypeName)"
                     " VALUES (?, ?, ?, ?, ?)"_s)
            .bindAll(typeId, typeId, twoTypeId, typeId * 6 + twoTypeId - 6, name)
            .run();
    }
    std::vector<Category> categories;
    Statement rows = m_db.prepare(u"SELECT RecordID, ReportTypeID, TwoTypeID, ReportTypeName FROM ReportType"
                                  " WHERE ReportTypeID = ? AND TwoTypeID = ? ORDER BY RecordID"_s);
    rows.bindAll(typeId, twoTypeId);
    while (rows.step())
        categories.push_back({ rows.toInt(0), int(rows.toInt(1)), int(rows.toInt(2)), rows.toText(3) });
    transaction.commit();
    return categories;
}

// The reports of one category by ascending ReportID; empty when there are none.
std::vector<ReportStore::Entry> ReportStore::list(int typeId, int twoTypeId)
{
    std::vector<Entry> entries;
    Statement rows = m_db.prepare(u"SELECT "_s + EntryColumns
        + u" FROM ReportList WHERE ReportTypeID = ? AND TwoTypeID = ? ORDER BY ReportID"_s);
    rows.bindAll(typeId, twoTypeId);
    while (rows.step())
        entries.push_back(readEntry(rows));
    return entries;
}

std::optional<ReportStore::Entry> ReportStore::entry(qint64 reportId)
{
    Statement row = m_db.prepare(u"SELECT "_s + EntryColumns + u" FROM ReportList WHERE ReportID = ?"_s);
    row.bindAll(reportId);
    if (!row.step())
        return std::nullopt;
    return readEntry(row);
}

qint64 ReportStore::add(int typeId, int twoTypeId, const QString &name, const ReportLayout &layout)
{
    // The name is trimmed for both the check and the stored value. A blank name throws before
    // anything is written.
    if (name.trimmed().isEmpty())
        throw Invalid(u"ReportName"_s, EmptyNameMessage);
    Transaction transaction(m_db);
    // A new report starts as not the default, with PrintRowCount 0 and an empty remark.
    m_db.prepare(u"INSERT INTO ReportList (ReportTypeID, TwoTypeID, ReportName, AddDate, ReportContent, IsDefault,"
                 " PrintRowCount, Remark) VALUES (?, ?, ?, ?, ?, 0, 0, '')"_s)
        .bindAll(typeId, twoTypeId, name.trimmed(), Clock::now(), layout.toBytes())
        .run();
    // Read before the commit, inside the same transaction, so it is the id of this insert.
    const qint64 id = m_db.lastInsertId();
    transaction.commit();
    return id;
}

void ReportStore::saveLayout(qint64 reportId, const ReportLayout &layout)
{
    Transaction transaction(m_db);
    m_db.prepare(u"UPDATE ReportList SET ReportContent = ? WHERE ReportID = ?"_s).bindAll(layout.toBytes(), reportId).run();
    transaction.commit();
}

// Reports problems by returning a message instead of throwing; an empty result means the values
// were written. An unknown reportId updates nothing and still returns empty.
QString ReportStore::saveDetails(qint64 reportId, const QString &name, const QString &remark, int printRowCount)
{
    if (name.trimmed().isEmpty())
        return EmptyNameMessage;
    if (printRowCount < 0)
        return u"打印记录行数不能小于0。"_s;
    Transaction transaction(m_db);
    m_db.prepare(u"UPDATE ReportList SET ReportName = ?, Remark = ?, PrintRowCount = ? WHERE ReportID = ?"_s)
        .bindAll(name.trimmed(), remark, printRowCount, reportId)
        .run();
    transaction.commit();
    return {};
}

void ReportStore::setDefault(qint64 reportId)
{
    // Both marks change together, so a category never ends with two defaults or none.
    Transaction transaction(m_db);
    Statement owner = m_db.prepare(u"SELECT ReportTypeID, TwoTypeID FROM ReportList WHERE ReportID = ?"_s);
    owner.bindAll(reportId);
    // An unknown report returns without committing and leaves every mark as it was.
    if (!owner.step())
        return;
    const qint64 typeId = owner.toInt(0);
    const qint64 twoTypeId = owner.toInt(1);
    // One UPDATE sets the chosen report to 1 and every other report of its category to 0; with
    // three reports and the second chosen, the marks become 0, 1, 0.
    m_db.prepare(u"UPDATE ReportList SET IsDefault = CASE WHEN ReportID = ? THEN 1 ELSE 0 END"
                 " WHERE ReportTypeID = ? AND TwoTypeID = ?"_s)
        .bindAll(reportId, typeId, twoTypeId)
        .run();
    transaction.commit();
}

void ReportStore::remove(qint64 reportId)
{
    Transaction transaction(m_db);
    m_db.prepare(u"DELETE FROM ReportList WHERE ReportID = ?"_s).bindAll(reportId).run();
    transaction.commit();
}

ReportStore::Loaded ReportStore::load(qint64 reportId)
{
    Statement row = m_db.prepare(u"SELECT ReportName, ReportContent, PrintRowCount FROM ReportList WHERE ReportID = ?"_s);
    row.bindAll(reportId);
    if (!row.step())
        return { std::nullopt, u"报表不存在。"_s };
    // When fromBytes refuses the bytes, the caller gets no layout and a message naming the report,
    // or "(未命名)" when the name is empty.
    std::optional<ReportLayout> layout = ReportLayout::fromBytes(row.toBytes(1));
    if (!layout) {
        const QString name = row.toText(0).isEmpty() ? u"(未命名)"_s : row.toText(0);
        return { std::nullopt, u"报表“%1”的格式无法读取（已损坏或来自更新的版本），将使用内置格式。"_s.arg(name) };
    }
    // PrintRowCount is stored outside the JSON, so it is set after parsing; a negative stored
    // value becomes 0.
    layout->rowsPerPage = qMax(0, int(row.toInt(2)));
    return { layout, {} };
}

// When more than one report carries the mark, the lowest ReportID wins; nothing when no report
// carries it.
std::optional<qint64> ReportStore::defaultId(int typeId, int twoTypeId)
{
    Statement row = m_db.prepare(u"SELECT ReportID FROM ReportList WHERE ReportTypeID = ? AND TwoTypeID = ?"
                                 " AND IsDefault = 1 ORDER BY ReportID LIMIT 1"_s);
    row.bindAll(typeId, twoTypeId);
    if (!row.step())
        return std::nullopt;
    return row.toInt(0);
}
