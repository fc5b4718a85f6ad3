#pragma once

#include "store/money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a row of a bank file is: a purchase, money back on a purchase (or any other credit that is no
// repayment), or a repayment of the card's debt.
enum class RowKind { Purchase, Refund, Repayment };

// How a file writes purchases: as positive amounts (money back negative) or the other way round.
enum class SignConvention { Detect, PurchasesPositive, PurchasesNegative };

// How a file writes "01/02/2024": month first or day first.
enum class DateOrder { Detect, MonthFirst, DayFirst };

// Reading the texts banks write into typed values, never through a float.
namespace ImportFields {

// An amount with the currency written beside it, if any: the name as the currency list stores it
// ("美元"), or the code as written when no currency of the list has it.
struct AmountText
{
    Money amount;
    QString currency;
};

// "¥1,234.50", "RMB 88", "-88.00", "(88.00)", "88.00-", "8,000.00(CN)", "JPY 1000.00", "13.50 美元",
// read as Money::fromString reads the rest: "1 234,50", "1,50", "(-5)", "-5-" and more than two
// decimals are not accepted; full-width digits and signs are read as their ASCII forms, blanks and
// tabs dropped. Nothing when the text is not an amount.
std::optional<AmountText> parseAmountText(QString text);
std::optional<Money> parseAmount(const QString &text);
// The currency list's name for a code or name ("USD", "美金", "美元" → "美元"); empty when unknown.
QString currencyName(const QString &codeOrName);

// How the dates of a file are read: the order of "01/02/2024", and the statement month that gives
// year-less dates ("01/05") their year (a December row in a January statement is of the year before).
struct DateReading
{
    bool dayFirst = false;
    QDate statementMonth; // any day of the month; invalid: year-less dates are not read
};

// "2024-05-03", "2024/5/3", "20240503", "2024.05.03", "2024年5月3日", "05/03/2024" (in the order of
// `reading`), "05/03" and "5月3日" (year from the statement month), each optionally with a time, and
// Excel's day numbers ("45415"). Invalid when not a date.
QDateTime parseDate(const QString &text, const DateReading &reading = {});
// Whether a date text gives the time of day.
bool hasTimeOfDay(const QString &text);
// True or false when a date text settles the file's order ("13/01/2024" is day first); nothing when
// it does not.
std::optional<bool> revealsDayFirst(const QString &text);
// A date without a year, "01/05" or "1月5日".
bool isYearless(const QString &text);

// The kind of money back a text names ("信用卡还款", "PAYMENT - THANK YOU" → repayment; "退货",
// "（退款）", "RETURN: …" → refund); nothing for a text that names neither.
std::optional<RowKind> creditKindOf(const QString &text);
// What a direction cell says: true for money in ("存入", "收", "Credit", "CR"), false for money out
// ("支出", "支", "Debit", "DR", "消费"); nothing when it says neither.
std::optional<bool> isCreditDirection(const QString &text);

// The statement month a file's title or preamble names ("2024年01月", "2024-01"), as its first day.
QDate statementMonthIn(const QString &text);
// The card number a preamble line gives ("卡号: 6225 **** 1234"), as written; empty when none.
QString cardNumberIn(const QString &text);
// Whether a row is a totals line ("合计", "总计", "Total …" as its first text).
bool isTotalsLine(const QStringList &cells);

} // namespace ImportFields

// Which column of the file holds what; -1 for none. Either `amount` (signed) or `expense` / `income`
// (支出 / 收入) is used.
struct ColumnMapping
{
    int date = -1;
    int postDate = -1; // used when the transaction date is empty
    int amount = -1;
    int expense = -1;
    int income = -1;
    int description = -1;
    int remark = -1;
    int direction = -1; // "收/支", "Credit / Debit", "交易类型"
    int currency = -1;

    bool operator==(const ColumnMapping &) const = default;

    // The fields in the order above.
    QList<int *> fields() { return { &date, &postDate, &amount, &expense, &income, &description, &remark, &direction,
        &currency }; }

    // The first problem that keeps the mapping from being used, or nothing.
    std::optional<QString> problem() const;
    // Guessed from the headings banks commonly write, in Chinese or English.
    static ColumnMapping guess(const QStringList &headings);
    // How many cells of a line read as headings banks write: the heading line scores highest.
    static int headingScore(const QStringList &cells);
};
