/*
 * Adds, edits, deletes and lists transactions. parseOptions collects options into a name-to-value
 * hash. applyOptions then writes them into a TransactionRecord through Transactions, which is
 * built on a Ledger over the same database, and the record is saved. The saved record's BalanceID
 * is printed. The listing builds a RegisterFilter from --card, --from, --to, --title and --owner
 * and prints rows through ListReader with amounts formatted for display. parseRegisterOptions
 * gives other commands the same option reading, plus their own extra option names.
 */
#include "clicommand.h"
#include "registeroptions.h"

#include "ledger/ledger.h"
#include "reports/displayformat.h"
#include "store/dates.h"
#include "transactions/transactions.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// "--name value" pairs; the message of the first problem, or nothing.
std::optional<QString> parseOptions(
    const QStringList &arguments, const QStringList &known, QHash<QString, QString> &values)
{
    // Every argument must be a known name followed by a value; there are no positional arguments.
    // A repeated option keeps its last value. The value is taken as is, so "--title --x" makes
    // "--x" the title.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &name = arguments.at(i);
        if (!known.contains(name))
            return u"未知参数: "_s + name;
        if (i + 1 >= arguments.size())
            return name + u" 缺少参数"_s;
        values.insert(name, arguments.at(++i));
    }
    return std::nullopt;
}

std::optional<qint64> parseKey(const QString &text)
{
    bool ok = false;
    // Whitespace is trimmed first, so " 12 " gives 12; zero, negatives and non-numbers give
    // nullopt.
    const qint64 key = text.trimmed().toLongLong(&ok);
    return ok && key > 0 ? std::optional(key) : std::nullopt;
}

// A day alone is that day at midnight.
QDateTime parseDateTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The full date-time form is tried first, then a plain date.
    QDateTime dateTime = QDateTime::fromString(trimmed, Dates::DateTimeFormat);
    if (!dateTime.isValid()) {
        const QDate date = QDate::fromString(trimmed, Dates::DateFormat);
        if (date.isValid())
            dateTime = QDateTime(date, QTime(0, 0));
    }
    return dateTime;
}

// Shared by add-transaction and edit-transaction, so both accept the same fields.
const QStringList EntryOptions = { u"--card"_s, u"--date"_s, u"--amount"_s, u"--pos"_s, u"--category"_s,
    u"--points-multiple"_s, u"--title"_s, u"--owner"_s, u"--remark"_s };

// Puts the given options into the row as the dialog's fields would; the message of a bad value.
std::optional<QString> applyOptions(
    Transactions &transactions, TransactionRecord &record, const QHash<QString, QString> &options)
{
    // --card is applied first, through applyCard, so any field it fills can still be overridden by
    // the options that follow.
    if (options.contains(u"--card"_s)) {
        const auto card = parseKey(options.value(u"--card"_s));
        if (!card)
            return u"交易帐户编号无效: "_s + options.value(u"--card"_s);
        transactions.applyCard(record, *card);
    }
    if (options.contains(u"--date"_s)) {
        record.balanceDate = parseDateTime(options.value(u"--date"_s));
        // On an invalid date the record is left holding it, but the returned message stops
        // storeEntry before save.
        if (!record.balanceDate.isValid())
            return u"交易日期无效: "_s + options.value(u"--date"_s) + u"（格式 yyyy-MM-dd 或 yyyy-MM-dd HH:mm:ss）"_s;
    }
    if (options.contains(u"--amount"_s)) {
        // A bad amount leaves record.money empty; the return prevents saving it.
        record.money = Money::fromString(options.value(u"--amount"_s));
        if (!record.money)
            return u"金额不是有效的数字: "_s + options.value(u"--amount"_s);
    }
    if (options.contains(u"--pos"_s)) {
        const QString text = options.value(u"--pos"_s).trimmed();
        // 0 or an empty text takes the terminal off the row.
        if (text.isEmpty() || text == u"0"_s) {
            record.posId.reset();
        } else {
            const auto pos = parseKey(text);
            if (!pos)
                return u"POS机编号无效: "_s + text;
            record.posId = pos;
        }
    }
    if (options.contains(u"--category"_s)) {
        const QString text = options.value(u"--category"_s).trimmed();
        // Same rule as --pos: an empty value or "0" removes the category from the row.
        if (text.isEmpty() || text == u"0"_s) {
            record.balanceTypeId.reset();
        } else {
            const auto category = parseKey(text);
            if (!category)
                return u"消费类别编号无效: "_s + text;
            record.balanceTypeId = category;
        }
    }
    if (options.contains(u"--points-multiple"_s)) {
        bool ok = false;
        const int multiple = options.value(u"--points-multiple"_s).trimmed().toInt(&ok);
        // 0 to 10 inclusive; "11" or "x" is rejected.
        if (!ok || multiple < 0 || multiple > 10)
            return u"积分倍数应为 0 到 10: "_s + options.value(u"--points-multiple"_s);
        record.integralTimes = multiple;
    }
    // Text fields are taken untrimmed, and an empty value clears the field.
    if (options.contains(u"--title"_s))
        record.title = options.value(u"--title"_s);
    if (options.contains(u"--owner"_s))
        record.owner = options.value(u"--owner"_s);
    if (options.contains(u"--remark"_s))
        record.remark = options.value(u"--remark"_s);
    return std::nullopt;
}

int storeEntry(CliContext &context, TransactionRecord record, const QHash<QString, QString> &options)
{
    Ledger ledger(context.db());
    Transactions transactions(context.db(), ledger);
    // Bad option values exit 2 before anything is saved; a save failure exits 1 with its message.
    if (const auto problem = applyOptions(transactions, record, options)) {
        context.err << *problem << '\n';
        return 2;
    }
    if (const auto failure = transactions.save(record)) {
        context.err << failure->message << '\n';
        return 1;
    }
    // Prints record.balanceId as it stands after save.
    context.out << record.balanceId << '\n';
    return 0;
}

int addTransaction(CliContext &context, const QStringList &arguments)
{
    QHash<QString, QString> options;
    if (const auto problem = parseOptions(arguments, EntryOptions, options)) {
        context.err << *problem << '\n';
        return 2;
    }
    Ledger ledger(context.db());
    TransactionRecord record = Transactions(context.db(), ledger).newTransaction(2);
    // Only what the user gives: without --date the row would take the time of the command.
    if (!options.contains(u"--date"_s))
        record.balanceDate = {};
    return storeEntry(context, record, options);
}

int editTransaction(CliContext &context, const QStringList &arguments)
{
    // The ID must come first; options follow, and only the options given change the loaded record.
    const auto balanceId = parseKey(arguments.value(0));
    if (!balanceId) {
        context.err << "用法: lumocard edit-transaction ID [--card ID] [--date DATE] [--amount N] …\n";
        return 2;
    }
    QHash<QString, QString> options;
    if (const auto problem = parseOptions(arguments.mid(1), EntryOptions, options)) {
        context.err << *problem << '\n';
        return 2;
    }
    Ledger ledger(context.db());
    return storeEntry(context, Transactions(context.db(), ledger).load(*balanceId), options);
}

int deleteTransaction(CliContext &context, const QStringList &arguments)
{
    const auto balanceId = parseKey(arguments.value(0));
    // The ID must be the only argument, so "delete-transaction 5 x" is a usage error.
    if (!balanceId || arguments.size() != 1) {
        context.err << "用法: lumocard delete-transaction ID\n";
        return 2;
    }
    Ledger ledger(context.db());
    Transactions(context.db(), ledger).remove(*balanceId);
    context.out << "已删除消费记录 " << *balanceId << '\n';
    return 0;
}

QString amountText(const QVariant &value)
{
    // A null value prints as an empty field; any other value is formatted as an amount.
    return value.isNull() ? QString() : DisplayFormat::formatStoredNumber(value.toDouble(), DisplayFormat::Amount);
}

// Sets only the fields whose options were given. The first bad date stops the reading, with --from
// checked before --to.
std::optional<QString> readRegisterFilter(const QHash<QString, QString> &options, RegisterFilter &filter)
{
    if (options.contains(u"--card"_s)) {
        const auto card = parseKey(options.value(u"--card"_s));
        if (!card)
            return u"交易帐户编号无效: "_s + options.value(u"--card"_s);
        filter.cardId = *card;
    }
    // Pointers to the two filter dates let one parse step serve both options.
    for (const auto &[name, date] : { std::pair(u"--from"_s, &filter.from), std::pair(u"--to"_s, &filter.to) }) {
        if (!options.contains(name))
            continue;
        *date = QDate::fromString(options.value(name).trimmed(), Dates::DateFormat);
        if (!date->isValid())
            return u"日期无效: "_s + options.value(name) + u"（格式 yyyy-MM-dd）"_s;
    }
    return std::nullopt;
}

int listTransactions(CliContext &context, const QStringList &arguments)
{
    QHash<QString, QString> options;
    if (const auto problem
        = parseOptions(arguments, { u"--card"_s, u"--from"_s, u"--to"_s, u"--title"_s, u"--owner"_s }, options)) {
        context.err << *problem << '\n';
        return 2;
    }
    RegisterFilter filter;
    if (const std::optional<QString> problem = readRegisterFilter(options, filter)) {
        context.err << *problem << '\n';
        return 2;
    }
    filter.title = options.value(u"--title"_s);
    filter.owner = options.value(u"--owner"_s);

    // Rows are read by position, in the order of the fields passed to forEach: 0 is BalanceID and
    // 3 to 5 are the amounts.
    ListReader reader(context.db(), Transactions::registerQuery(filter), {});
    reader.setSort({ u"BalanceDate"_s, true });
    const QStringList fields = { u"BalanceID"_s, u"CardName"_s, u"BalanceDate"_s, u"Money"_s, u"TotalRate"_s,
        u"AccountMoney"_s, u"Integral"_s };
    printLine(context.out, fields);
    reader.forEach(fields, [&](const QVariantList &row) {
        printLine(context.out,
            { row.at(0).toString(), row.at(1).toString(), row.at(2).toString(), amountText(row.at(3)),
                amountText(row.at(4)), amountText(row.at(5)), row.at(6).toString() });
        return true;
    });
    return 0;
}

} // namespace

// Accepts --card, --from and --to plus the caller's extra names. The extra options stay in the
// hash for the caller to read.
std::optional<QString> parseRegisterOptions(
    const QStringList &arguments, const QStringList &extra, QHash<QString, QString> &options, RegisterFilter &filter)
{
    if (const auto problem = parseOptions(arguments, QStringList { u"--card"_s, u"--from"_s, u"--to"_s } + extra, options))
        return problem;
    return readRegisterFilter(options, filter);
}

// The --pos 0 rule in edit-transaction's description is the one applyOptions applies, and
// add-transaction uses it too.
QList<CliCommand> transactionCommands()
{
    return {
        { u"add-transaction"_s, u"[选项]"_s,
            u"登记一笔消费并输出其 BalanceID（--card ID --date \"yyyy-MM-dd[ HH:mm:ss]\" --amount N [--pos ID]"
            " [--category ID] [--points-multiple M] [--title T] [--owner T] [--remark T]）"_s,
            true, addTransaction },
        { u"edit-transaction"_s, u"ID [选项]"_s,
            u"修改一笔消费，只改给出的字段（选项同 add-transaction，--pos 0 去掉POS机）"_s, true, editTransaction },
        { u"delete-transaction"_s, u"ID"_s, u"删除一笔消费并刷新其帐单与帐户数字"_s, true, deleteTransaction },
        { u"transactions"_s, u"[选项]"_s,
            u"列出消费明细，制表符分隔（[--card ID] [--from DATE] [--to DATE] [--title TEXT] [--owner TEXT]）"_s, true,
            listTransactions, true },
    };
}
