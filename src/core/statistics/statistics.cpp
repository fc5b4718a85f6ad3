/*
 * Computes the statistics figures with grouped SQL and turns the results into currency-column
 * tables or flat rows. Amounts are summed in SQL as whole units through `units`, which drops
 * out-of-range values, and are turned back into Money with Money::fromUnits. Date ranges become
 * half-open conditions whose parameters are appended in the order their placeholders appear.
 * `pivot` joins a fixed list of named rows with the (row, currency) sums, and `unpaid` shares each
 * card's debt out over its statements after reading them in card and month order.
 */
#include "statistics.h"

#include "ledger/duestate.h"
#include "pos/savingscards.h"
#include "store/clock.h"
#include "store/dates.h"

#include <QHash>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace Statistics {

// The grouped sums never read the wide Balance rows: each walks its groups (card, category or
// terminal, then currency) in key order and reads their postings, dates and amounts from an index
// that holds them, so the groups come out in order and a date range is one seek per group.
namespace {

// Beyond the amounts the program keeps (Money::LimitYuan): written by another program.
QString outOfRange(const QString &expression)
{
    return u"ABS(%1) > 1000000000000"_s.arg(expression);
}

// An amount column as whole ten-thousandths, so SQL sums are exact. A value out of range is left
// out rather than summed as a saturated figure; outOfRangeAmounts reports it.
QString units(const Dialect &dialect, const QString &expression)
{
    // Returning NULL for an out-of-range value makes SUM skip it instead of adding it.
    return u"CASE WHEN %1 THEN NULL ELSE %2 END"_s.arg(outOfRange(expression), dialect.moneyUnits(expression));
}

// The whole days of the range: from its first moment up to, not including, the day after the to-date.
QString rangeCondition(const QString &column, const DateRange &range, QVariantList &parameters)
{
    // Either bound may be missing. Only the valid ones add a condition and a parameter, so an open
    // range adds nothing. A to-date of the 31st binds the next month's first day with `<`, so
    // times of day on the 31st still count.
    QString condition;
    if (range.from.isValid()) {
        condition += u" AND %1 >= ?"_s.arg(column);
        parameters << Dates::toDbText(range.from);
    }
    if (range.to.isValid()) {
        condition += u" AND %1 < ?"_s.arg(column);
        parameters << Dates::toDbText(range.to.addDays(1));
    }
    return condition;
}

// Binds the parameters by position, starting at 1, in the list's order. Each caller must build the
// list in the order the placeholders appear in the SQL text.
Statement prepared(Database &db, const QString &sql, const QVariantList &parameters)
{
    Statement statement = db.prepare(sql);
    for (int i = 0; i < parameters.size(); ++i)
        statement.bind(i + 1, parameters.at(i));
    return statement;
}

// Rows (id, name) and sums (row id, currency id, currency name, units) into a table by currency.
FigureTable pivot(std::vector<FigureRow> rows, Statement &sums)
{
    // The sums are all read first, because the currency columns are only known once every currency
    // has been seen.
    struct Sum
    {
        qint64 row;
        qint64 currency;
        Money amount;
    };
    std::vector<Sum> found;
    QMap<qint64, QString> currencyNames;
    while (sums.step()) {
        const qint64 currency = sums.toInt(1);
        currencyNames.insert(currency, sums.toText(2));
        found.push_back({sums.toInt(0), currency, Money::fromUnits(sums.toInt(3))});
    }
    FigureTable table;
    QHash<qint64, int> currencyIndex;
    // QMap iterates in key order, so the currency columns come out sorted by currency id.
    for (auto it = currencyNames.cbegin(); it != currencyNames.cend(); ++it) {
        currencyIndex.insert(it.key(), int(table.currencies.size()));
        table.currencies.append({it.key(), it.value()});
    }
    QHash<qint64, int> rowIndex;
    for (int i = 0; i < int(rows.size()); ++i) {
        // Every row gets one empty cell per currency. A cell stays empty, not zero, when no sum
        // arrives for it.
        rows[i].amounts.assign(table.currencies.size(), std::nullopt);
        rowIndex.insert(rows[i].id, i);
    }
    // A sum for a row id not in `rows` is dropped. Sums that meet in one cell are added, starting
    // from zero.
    for (const Sum &sum : found) {
        const auto row = rowIndex.constFind(sum.row);
        if (row == rowIndex.cend())
            continue;
        std::optional<Money> &cell = rows[*row].amounts[currencyIndex.value(sum.currency)];
        cell = cell.value_or(Money()) + sum.amount;
    }
    table.rows = std::move(rows);
    return table;
}

// Columns 0 and 1 of each result row become the id and name; amounts stay empty until `pivot`
// fills them.
std::vector<FigureRow> namedRows(Database &db, const QString &sql)
{
    std::vector<FigureRow> rows;
    Statement statement = db.prepare(sql);
    while (statement.step())
        rows.push_back({statement.toInt(0), statement.toText(1), {}});
    return rows;
}

// Statement consumption by month and currency: each statement's Money1 in its card's first
// currency and Money2 in its second, each counted only above 0.
QString monthSumsSql(const Dialect &dialect, bool oneMonth)
{
    // With `oneMonth` the month filter appears in both UNION branches, so callers bind year and
    // month twice: {year, month, year, month}, or {year, year} for the whole year.
    const QString month = oneMonth ? u" AND A.BillMonth = ?"_s : QString();
    // A card without a first or second currency is grouped under currency 0. The LEFT JOIN gives
    // such a group an empty currency name instead of dropping it.
    return u"SELECT M.BillMonth, M.MoneyType, COALESCE(C.MoneyTypeName, ''), SUM(M.Units) FROM ("
           " SELECT A.BillMonth, COALESCE(B.MoneyType1, 0) AS MoneyType, %1 AS Units"
           " FROM BillInfo A JOIN CreditCardInfo B ON A.CardID = B.CardID"
           " WHERE A.BillYear = ?%3 AND A.Money1 > 0"
           " UNION ALL"
           " SELECT A.BillMonth, COALESCE(B.MoneyType2, 0), %2"
           " FROM BillInfo A JOIN CreditCardInfo B ON A.CardID = B.CardID"
           " WHERE A.BillYear = ?%3 AND A.Money2 > 0) M"
           " LEFT JOIN MoneyType C ON C.MoneyTypeID = M.MoneyType"
           " GROUP BY M.BillMonth, M.MoneyType, C.MoneyTypeName"_s.arg(units(dialect, u"A.Money1"_s),
                                                                       units(dialect, u"A.Money2"_s), month);
}

} // namespace

// Empty cells count as zero. `currencyIndex` must lie within `currencies`.
Money FigureTable::total(int currencyIndex) const
{
    Money sum;
    for (const FigureRow &row : rows)
        sum += row.amounts.at(currencyIndex).value_or(Money());
    return sum;
}

QList<int> years()
{
    QList<int> list;
    // qMax keeps at least the first year in the list even when the clock's year is earlier.
    for (int year = 2010; year <= qMax(2010, Clock::today().year()); ++year)
        list << year;
    return list;
}

// The fee stored with each swipe (Figures::posFee), never worked out again here: the statistics
// show the cents the register shows.
QString feeExpression(const QString &balance)
{
    // A NULL TotalRate counts as no fee.
    return u"COALESCE(%1.TotalRate, 0)"_s.arg(balance);
}

FigureTable Service::monthlyYear(int year)
{
    std::vector<FigureRow> rows;
    // The twelve month rows exist before any sum is read, so a month without statements still
    // shows, with empty cells.
    for (int month = 1; month <= 12; ++month)
        rows.push_back({month, u"%1月"_s.arg(month), {}});
    Statement sums = prepared(m_db, monthSumsSql(m_db.dialect(), false), {year, year});
    return pivot(std::move(rows), sums);
}

std::vector<CurrencyAmount> Service::monthly(int year, int month)
{
    Statement sums = prepared(m_db, monthSumsSql(m_db.dialect(), true), {year, month, year, month});
    // A single row whose id is the month collects every currency's sum. Each currency column's
    // total then becomes one line.
    const FigureTable table = pivot({{month, QString(), {}}}, sums);
    std::vector<CurrencyAmount> lines;
    for (int i = 0; i < table.currencies.size(); ++i)
        lines.push_back({table.currencies.at(i), table.total(i)});
    return lines;
}

FigureTable Service::expenseCategories()
{
    // No currency columns; each row's amounts are empty. Categories are ordered by SortNum, then
    // id.
    return {{}, namedRows(m_db, u"SELECT BalanceTypeID, BalanceTypeName FROM BalanceType WHERE Type = 2"
                                 " ORDER BY SortNum, BalanceTypeID"_s)};
}

FigureTable Service::openCards()
{
    // A NULL IsLogout counts as in use.
    return {{}, namedRows(m_db, u"SELECT CardID, CardName FROM CreditCardInfo WHERE COALESCE(IsLogout, 0) = 0"
                                 " ORDER BY CardID"_s)};
}

FigureTable Service::byCategory(const DateRange &range)
{
    QVariantList parameters;
    const QString condition = rangeCondition(u"A.BalanceDate"_s, range, parameters);
    Statement sums = prepared(m_db,
        u"SELECT T.BalanceTypeID, C.MoneyTypeID, C.MoneyTypeName, SUM(%1)"
        " FROM BalanceType T CROSS JOIN MoneyType C CROSS JOIN Balance A"
        " WHERE T.Type = 2 AND A.BalanceTypeID = T.BalanceTypeID AND A.MoneyType = C.MoneyTypeID%2"
        " GROUP BY T.BalanceTypeID, C.MoneyTypeID"_s.arg(units(m_db.dialect(), u"A.Money"_s), condition),
        parameters);
    // The category list is the row list, so every expense category appears even when it has no
    // transactions in the range.
    return pivot(expenseCategories().rows, sums);
}

FigureTable Service::byCard(const DateRange &range)
{
    QVariantList parameters;
    const QString condition = rangeCondition(u"A.BalanceDate"_s, range, parameters);
    Statement sums = prepared(m_db,
        u"SELECT B.CardID, C.MoneyTypeID, C.MoneyTypeName, SUM(%1)"
        " FROM CreditCardInfo B CROSS JOIN MoneyType C CROSS JOIN Balance A"
        " WHERE COALESCE(B.IsLogout, 0) = 0 AND A.CardID = B.CardID AND A.MoneyType = C.MoneyTypeID%2"
        " GROUP BY B.CardID, C.MoneyTypeID"_s.arg(units(m_db.dialect(), u"A.Money"_s), condition),
        parameters);
    // Transactions of closed cards fall out twice: the query skips them and `pivot` would drop
    // their row ids anyway.
    return pivot(openCards().rows, sums);
}

UnpaidStatements Service::unpaid()
{
    // The ORDER BY keeps each card's statements together, oldest first, which the loop below needs
    // to find each card's group and its newest statement.
    Statement rows = m_db.prepare(
        u"SELECT A.BillID, A.CardID, B.CardName, A.BillDate, A.PayDate, A.Money1, A.AlreadyPay, A.Retain,"
        " A.LastArreras, A.Times, A.IsPub FROM BillInfo A JOIN CreditCardInfo B ON A.CardID = B.CardID WHERE "_s
        + StatementStanding::unpaidCondition(u"A"_s) + u" ORDER BY A.CardID, A.BillYear, A.BillMonth, A.BillID"_s);
    UnpaidStatements result;
    std::vector<Money> newCharges; // what came new on each statement, before any payment
    while (rows.step()) {
        UnpaidStatement statement{.billId = rows.toInt(0), .cardId = rows.toInt(1), .cardName = rows.toText(2),
                                  .billDate = rows.toDate(3), .payDate = rows.toDate(4), .money1 = rows.toMoney(5),
                                  .alreadyPay = rows.toMoney(6), .retain = rows.toMoney(7),
                                  .times = int(rows.toInt(9)), .isPub = rows.toInt(10) != 0, .newDebt = Money()};
        // A statement's new charges are its remainder less the arrears it carried, plus what was
        // paid on it, clamped at zero. Example: Retain 500, LastArreras 300, AlreadyPay 100 gives
        // 300.
        newCharges.push_back(std::max(Money(), statement.retain - rows.toMoney(8) + statement.alreadyPay));
        result.statements.push_back(statement);
    }

    // Card by card: the newest statement's remainder is the debt, shared out from the newest back.
    for (size_t first = 0; first < result.statements.size();) {
        size_t end = first;
        // Moves `end` past the last statement of the card at `first`.
        while (end < result.statements.size() && result.statements[end].cardId == result.statements[first].cardId)
            ++end;
        const UnpaidStatement &newest = result.statements[end - 1];
        result.cards.push_back({newest.cardId, newest.cardName, int(end - first), newest.billDate, newest.payDate,
                                result.statements[first].payDate, newest.retain});
        result.total += newest.retain;
        Money left = newest.retain;
        // Walks from the newest back, giving each statement at most its own new charges; the
        // oldest takes whatever is left. Example: newest Retain 500 with new charges 300 and one
        // older statement: the newest gets 300, the older 200, adding up to 500.
        for (size_t i = end - 1; i > first; --i) {
            result.statements[i].newDebt = std::min(left, newCharges[i]);
            left -= result.statements[i].newDebt;
        }
        result.statements[first].newDebt = left;
        first = end;
    }
    return result;
}

std::vector<UnpaidMonth> Service::unpaidByDueMonth(const UnpaidStatements &unpaid)
{
    // A fixed-width "yyyy-MM" key sorts the same as time, so the map yields due months in order.
    std::map<QString, Money> byMonth;
    for (const UnpaidStatement &statement : unpaid.statements)
        byMonth[statement.payDate.toString(u"yyyy-MM"_s)] += statement.newDebt;
    std::vector<UnpaidMonth> months;
    for (const auto &[month, owed] : byMonth)
        months.push_back({month, owed});
    return months;
}

std::vector<PosRow> Service::posTakings(const DateRange &range)
{
    QVariantList parameters;
    // Builds its parameters before the SQL text, so the range parameters are the only ones bound.
    const QString condition = rangeCondition(u"A.BalanceDate"_s, range, parameters);
    // Summed per terminal first (in the order of the index), then the few sums by name.
    Statement statement = prepared(m_db,
        u"SELECT P.PosName, SUM(P.Consume), SUM(P.Fee) FROM"
        " (SELECT E.PosName AS PosName, SUM(%1) AS Consume, SUM(%2) AS Fee"
        " FROM PosInfo E CROSS JOIN Balance A WHERE A.PosID = E.PosID%3 GROUP BY E.PosID) P"
        " GROUP BY P.PosName ORDER BY P.PosName%4"_s.arg(units(m_db.dialect(), u"A.Money"_s),
                                                         units(m_db.dialect(), feeExpression(u"A"_s)), condition,
                                                         m_db.dialect().pinyinOrder()),
        parameters);
    std::vector<PosRow> rows;
    while (statement.step())
        rows.push_back({statement.toText(0), Money::fromUnits(statement.toInt(1)), Money::fromUnits(statement.toInt(2))});
    return rows;
}

ListQuery Service::savingsQuery(std::optional<qint64> savingsCardId, const DateRange &range) const
{
    // Every transaction: in date order straight off the date index. One savings card's: found
    // through its terminals (and sorted), each once, so its own key finds its row.
    QVariantList parameters;
    // Without a savings card, the LEFT JOIN yields one row for each savings card bound to the
    // transaction's terminal. A transaction with no bound card still yields one row, with F's
    // columns NULL.
    QString from = u"Balance A LEFT JOIN SavingsCard_POS F ON F.POSID = A.PosID"_s;
    QString condition = u"1 = 1"_s;
    if (savingsCardId) {
        from = u"SavingsCard_POS F CROSS JOIN Balance A"_s;
        condition = u"F.CardID = ? AND A.PosID = F.POSID"_s;
        parameters << *savingsCardId;
    }
    condition += rangeCondition(u"A.BalanceDate"_s, range, parameters);
    const QString fee = feeExpression(u"A"_s);
    // RowKey joins BalanceID and the binding's ID (0 when there is none), so it stays unique
    // across a transaction's several rows.
    ListQuery query{u"SELECT A.BalanceID || '-' || COALESCE(F.ID, 0) AS RowKey, A.BalanceID, A.Money, A.BalanceDate,"
            " B.CardNo, E.PosName, B.CardName, E.Rate, %1 AS TotalRate, A.Money - %1 AS AccountMoney,"
            " F.CardID AS SavingsCardID,"
            " CASE WHEN H.CardID IS NULL THEN NULL ELSE %4 END AS SavingsCardName"
            " FROM %2 LEFT JOIN CreditCardInfo B ON A.CardID = B.CardID"
            " LEFT JOIN PosInfo E ON A.PosID = E.PosID"
            " LEFT JOIN SavingsCard H ON F.CardID = H.CardID"
            " WHERE %3"_s.arg(fee, from, condition, SavingsCards::titleExpression(u"H"_s)),
            parameters, savingsCardId ? u"BalanceID"_s : u"RowKey"_s, savingsCardId ? QString() : u"BalanceDate"_s};
    if (!savingsCardId) {
        // A transaction's rows (one per savings card) are found through its own key.
        query.keyLookupField = u"BalanceID"_s;
        // Takes the text before the first '-' of a RowKey to recover the BalanceID.
        query.keyLookupValue
                = [](const QVariant &key) { return QVariant(key.toString().section(u'-', 0, 0).toLongLong()); };
    }
    return query;
}

std::vector<PosRow> Service::savingsTakings(std::optional<qint64> savingsCardId, const DateRange &range)
{
    QVariantList parameters;
    QString card;
    if (savingsCardId) {
        card = u" AND F.CardID = ?"_s;
        parameters << *savingsCardId;
    }
    const QString condition = rangeCondition(u"A.BalanceDate"_s, range, parameters);
    // With a card, lines are per terminal bound to it; without, per savings card. The inner joins
    // leave out transactions whose terminal is bound to no savings card.
    const QString name = savingsCardId ? u"E.PosName"_s : SavingsCards::titleExpression(u"H"_s);
    const QString group = savingsCardId ? u"E.PosID"_s : u"H.CardID"_s;
    Statement statement = prepared(m_db,
        u"SELECT %1 AS Name, SUM(%2), SUM(%3) FROM SavingsCard H JOIN SavingsCard_POS F ON F.CardID = H.CardID"
        " JOIN PosInfo E ON E.PosID = F.POSID CROSS JOIN Balance A WHERE A.PosID = E.PosID%4%5"
        " GROUP BY %6 ORDER BY Name%7"_s.arg(name, units(m_db.dialect(), u"A.Money"_s),
                                            units(m_db.dialect(), feeExpression(u"A"_s)), card, condition, group,
                                            m_db.dialect().pinyinOrder()),
        parameters);
    std::vector<PosRow> rows;
    while (statement.step())
        rows.push_back({statement.toText(0), Money::fromUnits(statement.toInt(1)), Money::fromUnits(statement.toInt(2))});
    return rows;
}

qint64 Service::outOfRangeAmounts(const DateRange &range)
{
    QVariantList parameters;
    // Unqualified column names, because this subquery reads Balance without an alias.
    const QString condition = rangeCondition(u"BalanceDate"_s, range, parameters);
    // The parentheses keep the OR inside the range's AND conditions. Only Balance rows are limited
    // to the range; statements are counted whatever their date.
    Statement statement = prepared(m_db,
        u"SELECT (SELECT COUNT(*) FROM Balance WHERE (%1 OR %2)%3)"
        " + (SELECT COUNT(*) FROM BillInfo WHERE %4 OR %5 OR %6)"_s.arg(outOfRange(u"Money"_s),
            outOfRange(u"TotalRate"_s), condition, outOfRange(u"Money1"_s), outOfRange(u"Money2"_s),
            outOfRange(u"Retain"_s)),
        parameters);
    // If no row comes back, the count is 0.
    return statement.step() ? statement.toInt(0) : 0;
}

QString Service::outOfRangeText(qint64 count)
{
    return u"有 %1 个金额超出范围（不能超过±1,000,000,000,000），未计入统计，请在登记中修改。"_s.arg(count);
}

ListQuery stageTable(Database &db, const QString &name, const QStringList &columns,
                     const std::vector<QVariantList> &rows)
{
    const Dialect &dialect = db.dialect();
    // RowNo is not among the inserted columns, so the database numbers the rows in the order they
    // are inserted.
    QStringList declared{u"RowNo INTEGER PRIMARY KEY"_s};
    QStringList names;
    for (const QString &column : columns)
        names << dialect.name(column);
    declared << names;
    Transaction transaction(db);
    // The dialect may need several statements to create the temporary table; all of them run
    // before the insert is prepared.
    for (const QString &statement : dialect.createTemporaryTable(name, declared.join(u", "_s)))
        db.exec(statement);
    Statement insert = db.prepare(insertSql(dialect.temporaryTable(name), names));
    for (const QVariantList &row : rows) {
        // A row shorter than `columns` binds a default-constructed QVariant for the missing cells;
        // extra cells are ignored.
        for (int i = 0; i < columns.size(); ++i)
            insert.bind(i + 1, row.value(i));
        insert.run();
        // Resetting after each run lets the one prepared insert be reused for the next row.
        insert.reset();
    }
    transaction.commit();
    return {u"SELECT * FROM "_s + dialect.temporaryTable(name), {}, u"RowNo"_s};
}

SavingsTotals Service::savingsTotals(std::optional<qint64> savingsCardId, const DateRange &range)
{
    // Transactions without a terminal are summed apart: they need no terminal's rate, and their
    // index entries lie together, so they cost no lookup. Money back lowers the amount but is no swipe.
    QVariantList parameters;
    QString withoutTerminal;
    // The terminal-less part's range parameters are appended first because its text is placed
    // first (%1). The card id and the second range follow, in the order their placeholders appear.
    if (!savingsCardId) {
        withoutTerminal = u"SELECT SUM(CASE WHEN A.Money > 0 THEN 1 ELSE 0 END) AS N, SUM(%1) AS Amount, SUM(%2) AS Fee FROM Balance A"
                          " WHERE A.PosID IS NULL%3 UNION ALL "_s.arg(
                units(m_db.dialect(), u"A.Money"_s), units(m_db.dialect(), feeExpression(u"A"_s)),
                rangeCondition(u"A.BalanceDate"_s, range, parameters));
    }
    QString card;
    if (savingsCardId) {
        // IN counts a transaction once even when several of the card's bindings match its
        // terminal.
        card = u" AND A.PosID IN (SELECT POSID FROM SavingsCard_POS WHERE CardID = ?)"_s;
        parameters << *savingsCardId;
    }
    const QString condition = rangeCondition(u"A.BalanceDate"_s, range, parameters);
    // The outer SUMs add the parts; without a savings card no savings-card table is joined, so
    // each transaction is counted once.
    Statement statement = prepared(m_db,
        u"SELECT SUM(N), SUM(Amount), SUM(Fee) FROM (%1"
        "SELECT SUM(CASE WHEN A.Money > 0 THEN 1 ELSE 0 END) AS N, SUM(%2) AS Amount, SUM(%3) AS Fee FROM Balance A"
        " WHERE A.PosID IS NOT NULL%4%5) AS parts"_s.arg(withoutTerminal, units(m_db.dialect(), u"A.Money"_s),
                                                 units(m_db.dialect(), feeExpression(u"A"_s)), card, condition),
        parameters);
    SavingsTotals totals;
    if (statement.step()) {
        totals.transactions = statement.toInt(0);
        totals.amount = Money::fromUnits(statement.toInt(1));
        totals.fee = Money::fromUnits(statement.toInt(2));
    }
    return totals;
}

} // namespace Statistics
