#pragma once

#include "reports/listquery.h"
#include "store/database.h"
#include "store/money.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The read-only statistics: monthly consumption, totals by category and by card, unpaid
// statements, POS takings and savings-card receipts. Every table comes from one grouped query and
// adds amounts exactly; the screens, the charts and `lumocard stats` all read them from here.
namespace Statistics {

// Either side may be open (an invalid date). The to-date takes its whole day.
struct DateRange
{
    QDate from = {};
    QDate to = {};
};

struct Currency
{
    qint64 id = 0;
    QString name;
};

// One line of a figure table: an amount per currency of the table, empty where nothing was counted.
struct FigureRow
{
    qint64 id = 0;
    QString name;
    std::vector<std::optional<Money>> amounts;
};

// Lines by currency: only the currencies that have figures get a column, in key order.
struct FigureTable
{
    QList<Currency> currencies;
    std::vector<FigureRow> rows;

    Money total(int currencyIndex) const;
};

struct CurrencyAmount
{
    Currency currency;
    Money amount;
};

struct PosRow
{
    QString posName;
    Money consume;
    Money fee;
    Money net() const { return consume - fee; }
};

struct UnpaidMonth
{
    QString month; // "yyyy-MM" of the payment due date
    Money owed;
};

// A statement still owing, with the part of its card's debt that is its own new debt.
struct UnpaidStatement
{
    qint64 billId = 0;
    qint64 cardId = 0;
    QString cardName;
    QDate billDate;
    QDate payDate;
    Money money1;
    Money alreadyPay;
    Money retain; // with the arrears carried from the statements before
    int times = 0;
    bool isPub = false;
    // What of the card's debt came new on this statement: the card's debt shared out from its
    // newest statement back, each taking at most its own new charges, the oldest the rest (payments
    // settle the oldest debt first). A card's statements add up to its debt.
    Money newDebt;
};

// A card's debt: its newest unpaid statement's remainder, which carries the older arrears.
struct UnpaidCard
{
    qint64 cardId = 0;
    QString cardName;
    int statements = 0;
    QDate billDate; // of the newest unpaid statement
    QDate payDate; // of the newest unpaid statement
    QDate oldestPayDate;
    Money owed;
};

struct UnpaidStatements
{
    std::vector<UnpaidStatement> statements; // by card, then month
    std::vector<UnpaidCard> cards; // by card
    Money total; // what the cards owe together
};

// The savings-card list's totals, each transaction counted once even when it is listed under
// several savings cards.
struct SavingsTotals
{
    qint64 transactions = 0;
    Money amount;
    Money fee;
    Money credited() const { return amount - fee; }
};

// The years the monthly screen offers: 2010 to this year.
QList<int> years();

class Service
{
public:
    explicit Service(Database &db) : m_db(db) {}

    // This-period consumption of the statements of one statement month, per currency: a
    // statement's Money1 in its card's first currency and Money2 in its second, each only when above 0.
    std::vector<CurrencyAmount> monthly(int year, int month);
    // The same for every month of a year: twelve rows (id = month) by currency.
    FigureTable monthlyYear(int year);
    // The lines of the two tables below before any figure: every expense category, every card in use.
    FigureTable expenseCategories();
    FigureTable openCards();
    // Transaction amounts per expense category (every expense category in its order, figures or not).
    FigureTable byCategory(const DateRange &range);
    // Every posting of each card in use, per currency.
    FigureTable byCard(const DateRange &range);

    // The unpaid statements (closed cards too) and each card's debt counted once.
    UnpaidStatements unpaid();
    // Each due month's own new debt; the months add up to the cards' total.
    static std::vector<UnpaidMonth> unpaidByDueMonth(const UnpaidStatements &unpaid);

    // Per terminal name: amount taken, fees as stored on each transaction, net amount.
    std::vector<PosRow> posTakings(const DateRange &range);

    // One line per transaction and savings card that receives it. With a savings card, its
    // transactions only, each once; without, every transaction (also those without a terminal).
    ListQuery savingsQuery(std::optional<qint64> savingsCardId, const DateRange &range) const;
    SavingsTotals savingsTotals(std::optional<qint64> savingsCardId, const DateRange &range);
    // What the savings cards receive, for the chart: per card ("owner · bank · last four digits"),
    // or with a card per terminal bound to it; names in pinyin order.
    std::vector<PosRow> savingsTakings(std::optional<qint64> savingsCardId, const DateRange &range);

    // Stored amounts no figure above can sum (beyond ±Money::Limit, written by another program):
    // transactions in the range and statements of any time. The sums leave them out.
    qint64 outOfRangeAmounts(const DateRange &range);
    static QString outOfRangeText(qint64 count);

private:
    Database &m_db;
};

// Keeps a computed table for a list to show, export and print: a temporary table of the connection
// (gone when it closes, never in the file), replaced on every call. `RowNo` is added as the key, in
// the order of `rows`.
ListQuery stageTable(Database &db, const QString &name, const QStringList &columns,
                     const std::vector<QVariantList> &rows);

// A transaction's fee: the one stored on it, or for a row without one the entry dialog's rule on
// its terminal's rate and cap. `balance` and `terminal` are the aliases of Balance and PosInfo.
QString feeExpression(const QString &balance, const QString &terminal);

} // namespace Statistics
