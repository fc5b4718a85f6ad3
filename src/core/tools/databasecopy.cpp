#include "databasecopy.h"

#include "store/database.h"
#include "store/dbkey.h"
#include "store/keyedfile.h"
#include "store/schema.h"
#include "store/upgrade.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace DatabaseCopy {

namespace {

// The tables a new database starts with rows in: the template's and the upgrade's lists, the
// upgrade's marks and the administrator made at the first start.
const QStringList StartingTables = {u"BalanceType"_s, u"BankInfo"_s,     u"DaysDic"_s,  u"MoneyType"_s,
                                    u"POS_Trade"_s,   u"ReportType"_s,   u"UpgradeMark"_s, u"UserInfo"_s};

// Progress is told every so many rows, and once at the start and at the end of each table.
constexpr qint64 ProgressEvery = 1000;

// A table on both sides: the names as each engine spells them.
struct TablePair
{
    QString shown; // to the user
    QString source;
    QString target;
    QStringList sourceColumns;
    QStringList targetColumns;
    QStringList sourceAmounts;
    QStringList targetAmounts;
};

QString spellingIn(const QStringList &names, const QString &name)
{
    for (const QString &candidate : names) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return {};
}

QList<TablePair> pairTables(Database &source, Database &target)
{
    const QStringList targetTables = target.dialect().tableNames(target);
    QList<TablePair> pairs;
    for (const QString &table : source.dialect().tableNames(source)) {
        TablePair pair{table, table, spellingIn(targetTables, table), source.columnNames(table), {}, {}, {}};
        if (pair.target.isEmpty())
            throw DatabaseError(u"目标数据库缺少表 "_s + table);
        // A server folds the schema's unquoted names to lower case; the file keeps the program's spelling.
        if (table == table.toLower())
            pair.shown = pair.target;
        const QStringList targetColumns = target.columnNames(pair.target);
        for (const QString &column : std::as_const(pair.sourceColumns)) {
            const QString spelled = spellingIn(targetColumns, column);
            if (spelled.isEmpty())
                throw DatabaseError(u"目标数据库缺少列 "_s + table + u'.' + column);
            pair.targetColumns << spelled;
        }
        for (const QString &amount : source.dialect().amountColumns(source, table)) {
            pair.sourceAmounts << amount;
            pair.targetAmounts << spellingIn(targetColumns, amount);
        }
        pairs << pair;
    }
    std::sort(pairs.begin(), pairs.end(), [](const TablePair &a, const TablePair &b) {
        return a.shown.compare(b.shown, Qt::CaseInsensitive) < 0;
    });
    return pairs;
}

QStringList quoted(const Dialect &dialect, const QStringList &names)
{
    QStringList result;
    for (const QString &name : names)
        result << dialect.name(name);
    return result;
}

// The row count and the exact sum of each amount column.
struct TableFigures
{
    qint64 rows = 0;
    QList<Money> sums;
};

TableFigures figuresOf(Database &db, const QString &table, const QStringList &amountColumns)
{
    const Dialect &dialect = db.dialect();
    QStringList terms{u"COUNT(*)"_s};
    for (const QString &column : amountColumns)
        terms << dialect.exactSum(dialect.name(column));
    Statement row = db.prepare(u"SELECT "_s + terms.join(u", "_s) + u" FROM "_s + dialect.name(table));
    TableFigures figures;
    if (row.step()) {
        figures.rows = row.toInt(0);
        for (int column = 1; column < terms.size(); ++column)
            figures.sums << Money::fromUnits(row.toInt(column));
    }
    return figures;
}

void report(const Progress &progress, const QString &table, qint64 rows)
{
    if (progress && !progress(table, rows))
        throw DatabaseError(CancelledMessage);
}

void copyRows(Database &source, Database &target, const TablePair &pair, const Progress &progress)
{
    report(progress, pair.shown, 0);
    target.exec(u"DELETE FROM "_s + target.dialect().name(pair.target));
    Statement rows = source.prepare(u"SELECT "_s + quoted(source.dialect(), pair.sourceColumns).join(u", "_s)
                                    + u" FROM "_s + source.dialect().name(pair.source));
    Statement insert = target.prepare(
            insertSql(target.dialect().name(pair.target), quoted(target.dialect(), pair.targetColumns)));
    const int columns = int(pair.sourceColumns.size());
    qint64 copied = 0;
    while (rows.step()) {
        insert.reset();
        for (int column = 0; column < columns; ++column)
            insert.bind(column + 1, rows.toVariant(column));
        // A server takes the rows one after another without answering each; a failure fails the copy.
        insert.runDeferred();
        if (++copied % ProgressEvery == 0)
            report(progress, pair.shown, copied);
    }
    target.dialect().restartKeys(target, pair.target);
    report(progress, pair.shown, copied);
}

TableSummary checkedSummary(Database &source, Database &target, const TablePair &pair)
{
    const TableFigures from = figuresOf(source, pair.source, pair.sourceAmounts);
    const TableFigures to = figuresOf(target, pair.target, pair.targetAmounts);
    if (from.rows != to.rows) {
        throw DatabaseError(CheckFailedMessage
                            + u"表 %1 源数据库 %2 行，目标数据库 %3 行"_s.arg(pair.shown).arg(from.rows).arg(to.rows));
    }
    TableSummary summary{pair.shown, from.rows, Money()};
    for (int column = 0; column < from.sums.size(); ++column) {
        if (from.sums.at(column) != to.sums.at(column)) {
            throw DatabaseError(CheckFailedMessage
                                + u"表 %1 列 %2 合计：源数据库 %3，目标数据库 %4"_s.arg(
                                        pair.shown, pair.sourceAmounts.at(column), from.sums.at(column).toString(4),
                                        to.sums.at(column).toString(4)));
        }
        summary.amountSum += from.sums.at(column);
    }
    return summary;
}

} // namespace

bool isServerAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(u"postgresql://"_s, Qt::CaseInsensitive) || trimmed.startsWith(u"postgres://"_s, Qt::CaseInsensitive);
}

bool holdsData(Database &db)
{
    for (const QString &table : db.dialect().tableNames(db)) {
        if (!spellingIn(StartingTables, table).isEmpty())
            continue;
        if (db.hasRow(u"SELECT 1 FROM "_s + db.dialect().name(table)))
            return true;
    }
    return false;
}

QList<TableSummary> copyDatabase(Database &source, Database &target, const Progress &progress, Into into)
{
    // One snapshot of the source, read while others may go on writing it.
    Transaction reading(source, Transaction::Lock::Snapshot);
    Transaction writing(target);
    if (into == Into::EmptyDatabase && holdsData(target))
        throw Invalid(u"target"_s, TargetNotEmptyMessage);
    if (into == Into::ReplacedContents) {
        for (const QString &table : target.dialect().tableNames(target))
            target.exec(u"DELETE FROM "_s + target.dialect().name(table));
    }
    if (!target.tableExists(u"CreditCardInfo"_s))
        TemplateSchema::create(target);
    // Also a database made by an older program gets every table and column the source has.
    UpgradeSchema(target);
    const QList<TablePair> pairs = pairTables(source, target);
    for (const TablePair &pair : pairs)
        copyRows(source, target, pair, progress);
    QList<TableSummary> summaries;
    for (const TablePair &pair : pairs)
        summaries << checkedSummary(source, target, pair);
    writing.commit();
    // Only once the rows are committed for good: inside a caller's transaction it would fail there.
    if (!target.inTransaction()) {
        try {
            target.dialect().refreshStatistics(target);
        } catch (const DatabaseError &) {
            // The copy stands; the server's own maintenance catches up with its statistics later.
        }
    }
    return summaries;
}

QByteArray fileKeyFor(const Database &source)
{
    return source.isServer() ? databaseKey() : source.key();
}

QList<TableSummary> copyToNewFile(Database &source, const QString &path, const QByteArray &key,
                                  const Progress &progress, ExistingFile existing)
{
    if (existing == ExistingFile::Refused && QFile::exists(path))
        throw Invalid(u"target"_s, TargetExistsMessage + QDir::toNativeSeparators(path));
    const QString building = path + KeyedFile::PartSuffix;
    const auto removeBuilding = [&] {
        for (const QString &suffix : {u"-journal"_s, u"-wal"_s, u"-shm"_s})
            QFile::remove(building + suffix);
        QFile::remove(building);
    };
    removeBuilding();
    try {
        QList<TableSummary> summaries;
        {
            Database target;
            target.open(building, key, true);
            summaries = copyDatabase(source, target, progress);
        }
        // QFile::rename never replaces a file; the system's rename does so atomically.
        const bool renamed = existing == ExistingFile::Refused
                ? QFile::rename(building, path)
                : ::rename(QFile::encodeName(building).constData(), QFile::encodeName(path).constData()) == 0;
        if (!renamed)
            throw DatabaseError(u"无法把新文件改名为 "_s + QDir::toNativeSeparators(path));
        return summaries;
    } catch (...) {
        removeBuilding();
        throw;
    }
}

QList<TableSummary> copyToServer(Database &source, const QString &uri, const QString &password,
                                 const Progress &progress)
{
    Database target;
    target.openServer(uri, password);
    return copyDatabase(source, target, progress);
}

} // namespace DatabaseCopy
