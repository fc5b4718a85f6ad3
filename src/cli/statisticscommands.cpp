/*
 * Runs the stats command. The first argument picks the report. monthly checks its own year and
 * month. Every other kind goes through parseConditions for optional --from/--to (and --card for
 * savings), then makes one Statistics::Service call and prints tab-separated rows through
 * printLine. Usage errors go to context.err with exit code 2. After any report except monthly, a
 * nonzero out-of-range amount count from the service adds a note on the error stream. Amounts
 * print with two decimals, and missing ones print as empty fields.
 */
#include "clicommand.h"

#include "reports/displayformat.h"
#include "statistics/statistics.h"
#include "store/dates.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// stats prints this on the error stream when plain words remain after the kind, or when the kind
// is unknown.
const QString Usage = u"用法: lumocard stats monthly YEAR MONTH | category [--from DATE] [--to DATE]"
                      " | card [--from DATE] [--to DATE] | unpaid | pos [--from DATE] [--to DATE]"
                      " | savings [--card ID] [--from DATE] [--to DATE]\n"_s;

// An absent amount becomes an empty field, so the tab-separated columns keep their count.
QString amountText(const std::optional<Money> &amount)
{
    return amount ? amount->toString(2) : QString();
}

// Overload for amounts that are always present; it gives the same two-decimal text.
QString amountText(Money amount)
{
    return amount.toString(2);
}

// The conditions after the kind of statistic; nothing (and a message) on bad input.
struct Conditions
{
    // An invalid QDate at either end leaves that side open; only --from and --to fill it.
    Statistics::DateRange range;
    // Set only by --card, which parseConditions accepts only when withCard is true (the savings
    // report).
    std::optional<qint64> savingsCard;
    // Arguments not starting with "--"; stats treats any of them as a usage error.
    QStringList plain;
};

// Walks the arguments once. A known option consumes the next argument as its value, so "--from
// 2024-01-01" takes two slots. A repeated option overwrites the earlier value.
std::optional<Conditions> parseConditions(CliContext &context, const QStringList &arguments, bool withDates,
                                          bool withCard)
{
    Conditions conditions;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Whether the option is allowed for this kind; for unpaid, withDates is false, so --from
        // and --to count as unknown options.
        const bool known = (withDates && (argument == u"--from"_s || argument == u"--to"_s))
                           || (withCard && argument == u"--card"_s);
        if (!argument.startsWith(u"--"_s)) {
            conditions.plain << argument;
            continue;
        }
        if (!known) {
            context.err << "未知选项: " << argument << '\n';
            return std::nullopt;
        }
        // Catches a trailing option with no value, e.g. "--to" as the last argument.
        if (i + 1 >= arguments.size()) {
            context.err << argument << " 缺少参数\n";
            return std::nullopt;
        }
        const QString value = arguments.at(++i);
        if (argument == u"--card"_s) {
            bool ok = false;
            const qint64 key = value.toLongLong(&ok);
            // Zero and negative keys are rejected, as well as text that is not a number.
            if (!ok || key <= 0) {
                context.err << "储蓄卡编号不对: " << value << '\n';
                return std::nullopt;
            }
            conditions.savingsCard = key;
            continue;
        }
        // The date must match Dates::DateFormat exactly; the error message names it as yyyy-MM-dd.
        const QDate date = QDate::fromString(value, Dates::DateFormat);
        if (!date.isValid()) {
            context.err << "日期不对: " << value << " (应为 yyyy-MM-dd)\n";
            return std::nullopt;
        }
        (argument == u"--from"_s ? conditions.range.from : conditions.range.to) = date;
    }
    // Checked only when both ends are given. Equal dates pass and give a one-day range.
    if (conditions.range.from.isValid() && conditions.range.to.isValid() && conditions.range.from > conditions.range.to) {
        context.err << "起始日期不能晚于截止日期\n";
        return std::nullopt;
    }
    return conditions;
}

// The header is the caller's leading titles plus one column per entry in table.currencies. Each
// row prints its id and name, then its amounts in the order of row.amounts, with absent ones
// empty.
void printFigures(CliContext &context, const QStringList &leading, const Statistics::FigureTable &table)
{
    QStringList header = leading;
    for (const Statistics::Currency &currency : table.currencies)
        header << currency.name;
    printLine(context.out, header);
    for (const Statistics::FigureRow &row : table.rows) {
        QStringList fields{QString::number(row.id), row.name};
        for (const std::optional<Money> &amount : row.amounts)
            fields << amountText(amount);
        printLine(context.out, fields);
    }
}

int monthly(CliContext &context, const QStringList &arguments)
{
    bool yearOk = false;
    bool monthOk = false;
    const int year = arguments.value(0).toInt(&yearOk);
    const int month = arguments.value(1).toInt(&monthOk);
    if (arguments.size() != 2 || !yearOk || !monthOk || month < 1 || month > 12 || year < 1900 || year > 9999) {
        context.err << "用法: lumocard stats monthly YEAR MONTH (月份 1-12)\n";
        return 2;
    }
    Statistics::Service service(context.db());
    printLine(context.out, {u"MoneyType"_s, u"MoneyTypeName"_s, u"Money"_s});
    // One line per currency that the service returns for that month.
    for (const Statistics::CurrencyAmount &line : service.monthly(year, month))
        printLine(context.out, {QString::number(line.currency.id), line.currency.name, amountText(line.amount)});
    return 0;
}

int stats(CliContext &context, const QStringList &arguments)
{
    const QString kind = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (kind == u"monthly"_s)
        return monthly(context, rest);

    // Only unpaid takes no dates, and only savings takes --card.
    const bool withDates = kind != u"unpaid"_s;
    const auto conditions = parseConditions(context, rest, withDates, kind == u"savings"_s);
    if (!conditions)
        return 2;
    if (!conditions->plain.isEmpty()) {
        context.err << Usage;
        return 2;
    }
    Statistics::Service service(context.db());
    if (kind == u"category"_s) {
        printFigures(context, {u"BalanceTypeID"_s, u"BalanceTypeName"_s}, service.byCategory(conditions->range));
    } else if (kind == u"card"_s) {
        printFigures(context, {u"CardID"_s, u"CardName"_s}, service.byCard(conditions->range));
    } else if (kind == u"unpaid"_s) {
        // Every statement still owing; its new debt adds up to what the cards owe, on the last line.
        const Statistics::UnpaidStatements unpaid = service.unpaid();
        printLine(context.out, {u"BillID"_s, u"CardName"_s, u"BillDate"_s, u"Money1"_s, u"AlreadyPay"_s, u"Retain"_s,
                                u"Times"_s, u"PayDate"_s, u"IsPub"_s, u"NewDebt"_s});
        // Sorts pointers rather than the statements, so unpaid.statements keeps its order.
        // stable_sort keeps the service's order among bills with the same billDate.
        std::vector<const Statistics::UnpaidStatement *> newestFirst;
        for (const Statistics::UnpaidStatement &bill : unpaid.statements)
            newestFirst.push_back(&bill);
        std::stable_sort(newestFirst.begin(), newestFirst.end(),
                         [](const auto *a, const auto *b) { return a->billDate > b->billDate; });
        for (const Statistics::UnpaidStatement *bill : newestFirst) {
            printLine(context.out, {QString::number(bill->billId), bill->cardName, Dates::toDisplayText(bill->billDate),
                                    amountText(bill->money1), amountText(bill->alreadyPay), amountText(bill->retain),
                                    QString::number(bill->times), Dates::toDisplayText(bill->payDate),
                                    QString::number(int(bill->isPub)), amountText(bill->newDebt)});
        }
        // The total row puts unpaid.total under both Retain and NewDebt and leaves the other
        // columns blank.
        printLine(context.out, {u"合计"_s, QString(), QString(), QString(), QString(), amountText(unpaid.total),
                                QString(), QString(), QString(), amountText(unpaid.total)});
    } else if (kind == u"pos"_s) {
        printLine(context.out, {u"PosName"_s, u"ConsumeMoney"_s, u"TotalRate"_s, u"ReceiveMoney"_s});
        for (const Statistics::PosRow &row : service.posTakings(conditions->range))
            printLine(context.out, {row.posName, amountText(row.consume), amountText(row.fee), amountText(row.net())});
    } else if (kind == u"savings"_s) {
        const QStringList fields{u"BalanceID"_s, u"SavingsCardName"_s, u"PosName"_s, u"CardName"_s, u"CardNo"_s,
                                 u"BalanceDate"_s, u"Money"_s, u"TotalRate"_s, u"AccountMoney"_s};
        // The savings list is read row by row through ListReader from the service's query, sorted
        // on BalanceDate.
        ListReader reader(context.db(), service.savingsQuery(conditions->savingsCard, conditions->range), fields);
        reader.setSort({u"BalanceDate"_s, true});
        printLine(context.out, fields);
        reader.forEach(fields, [&](const QVariantList &row) {
            QStringList texts;
            for (int i = 0; i < row.size(); ++i) {
                const QString &field = fields.at(i);
                // The three money columns hold stored doubles and are formatted as amounts; the
                // other columns print as plain text.
                if (field == u"Money"_s || field == u"TotalRate"_s || field == u"AccountMoney"_s)
                    texts << DisplayFormat::formatStoredNumber(row.at(i).toDouble(), DisplayFormat::Amount);
                else
                    texts << row.at(i).toString();
            }
            printLine(context.out, texts);
            // Returning true lets forEach go on to the next row.
            return true;
        });
    } else {
        context.err << Usage;
        return 2;
    }
    // Reached by every report that printed. For unpaid the range is the default one, since no
    // dates were parsed.
    if (const qint64 outside = service.outOfRangeAmounts(conditions->range))
        context.err << Statistics::Service::outOfRangeText(outside) << '\n';
    return 0;
}

} // namespace

// The single entry sends every stats subcommand to stats, which dispatches on the first argument.
QList<CliCommand> statisticsCommands()
{
    return {
        {u"stats"_s, u"monthly YEAR MONTH | category | card | unpaid | pos | savings [--card ID] [--from D] [--to D]"_s,
         u"统计报表: 月度消费、分类汇总、按信用卡、未还帐单、POS机消费、储蓄卡到帐明细"_s, true, stats, true},
    };
}
