/*
 * Implements the statement commands: listing bills and their transactions, recording and deleting
 * repayments, bill installments, the minimum-payment percentage, a repayment-calendar export and a
 * multi-tab statement query. Handlers parse their arguments with this file's own parseOptions and
 * keyArgument. Where data changes, they build a Ledger and a StatementBook over the context's
 * database. Listings go through printList, which reads a query with ListReader, sorts it and
 * formats each value with a DisplayFormat pattern. Exit code 2 marks bad arguments, 1 a refusal,
 * and 0 success.
 */
#include "clicommand.h"

#include "ledger/ledger.h"
#include "reports/displayformat.h"
#include "statements/repaymentcalendar.h"
#include "statements/statementbook.h"
#include "statements/statementquery.h"
#include "store/clock.h"
#include "store/dates.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// One printed column: the query field to read, how to format its value, and the header to show
// above it.
struct Field
{
    QString name;
    QString format; // a DisplayFormat pattern; empty prints the value as stored
    QString header = {}; // empty: the name
};

// Short names for the amount and date patterns used in the field lists below.
const QString Amount = DisplayFormat::Amount;
const QString Day = DisplayFormat::Date;

// Prints a list's rows in its order under a header line; each line may start with `prefix`.
void printList(QTextStream &out, Database &db, const ListQuery &query, const ListSort &sort,
               const QList<Field> &fields, const QString &prefix = {}, bool header = true)
{
    // Field names go to the reader, while headers, which may be Chinese labels such as the one for
    // MinPayment, go only to the header line.
    QStringList names;
    QStringList headers;
    for (const Field &field : fields) {
        names << field.name;
        headers << (field.header.isEmpty() ? field.name : field.header);
    }
    ListReader reader(db, query, names);
    reader.setSort(sort);
    const ListTable table = reader.readAll(names);
    // With a prefix, the header gains a leading "Tab" column so the prefixed rows line up under
    // it.
    if (header)
        printLine(out, prefix.isEmpty() ? headers : QStringList{u"Tab"_s} + headers);
    for (int row = 0; row < int(table.rows.size()); ++row) {
        QStringList values;
        if (!prefix.isEmpty())
            values << prefix;
        // An empty format prints the stored value unchanged, so BillID stays a plain number while
        // Money1 uses the amount pattern.
        for (const Field &field : fields)
            values << DisplayFormat::formatValue(table.value(row, field.name), field.format);
        printLine(out, values);
    }
}

// Any integer the text parses to is accepted here, zero and negatives included; only empty or
// non-numeric text gives nothing.
std::optional<qint64> keyArgument(const QString &text)
{
    bool ok = false;
    const qint64 key = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(key) : std::nullopt;
}

// Options after the positional arguments: "--name value" pairs and the given bare flags.
struct Options
{
    QStringList positional;
    QHash<QString, QString> values;
    QSet<QString> flags;
    QString error;
};

// Positional arguments may appear anywhere among the options, and bare flags take no value. A
// problem is put in `error` rather than printed, and parsing stops at the first one, so the
// arguments after it are not collected.
Options parseOptions(const QStringList &arguments, const QSet<QString> &valued, const QSet<QString> &bare)
{
    Options options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!argument.startsWith(u"--"_s)) {
            options.positional << argument;
        } else if (bare.contains(argument)) {
            options.flags.insert(argument);
        } else if (valued.contains(argument) && i + 1 < arguments.size()) {
            options.values.insert(argument, arguments.at(++i));
        } else {
            // A known valued option with nothing after it gets the missing-value message; anything
            // else starting with "--" counts as unknown.
            options.error = valued.contains(argument) ? argument + u" 缺少参数"_s : u"未知选项: "_s + argument;
            break;
        }
    }
    return options;
}

// Writes the error itself, naming the argument through `what`, so callers only have to return 2
// when nothing comes back.
std::optional<Money> amountArgument(CliContext &context, const QString &text, const QString &what)
{
    const std::optional<Money> amount = Money::fromString(text);
    if (!amount)
        context.err << what << "不是有效的金额: " << text << '\n';
    return amount;
}

// Every refusal from StatementBook ends the same way: its message on the error stream and exit
// code 1.
int failCheck(CliContext &context, const StatementCheckFailure &failure)
{
    context.err << failure.message << '\n';
    return 1;
}

int listStatements(CliContext &context, const QStringList &arguments)
{
    const auto cardId = keyArgument(arguments.value(0));
    if (arguments.size() != 1 || !cardId) {
        context.err << "用法: lumocard statements CARD\n";
        return 2;
    }
    // Sorted on BillDate with the flag false, which is the newest-first order the command's
    // description gives.
    printList(context.out, context.db(), StatementBook::statementsQuery(*cardId), {u"BillDate"_s, false},
              {{u"BillID"_s, {}}, {u"BillYear"_s, {}}, {u"BillMonth"_s, {}}, {u"BillDate"_s, Day},
               {u"Money1"_s, Amount}, {u"LastArreras"_s, Amount}, {u"InstalmentAmount"_s, Amount},
               {u"AlreadyPay"_s, Amount}, {u"Retain"_s, Amount}, {u"MinPayment"_s, Amount, u"最低还款"_s},
               {u"PayDate"_s, Day}, {u"IsPub"_s, {}}, {u"IsPay"_s, {}}});
    return 0;
}

int statementDetail(CliContext &context, const QStringList &arguments)
{
    const auto billId = keyArgument(arguments.value(0));
    if (arguments.size() != 1 || !billId) {
        context.err << "用法: lumocard statement-detail BILLID\n";
        return 2;
    }
    Ledger ledger(context.db());
    StatementBook book(context.db(), ledger);
    // The bill's existence is checked first so an unknown ID gets a message instead of an empty
    // listing.
    if (!context.db().hasRow(u"SELECT 1 FROM BillInfo WHERE BillID = ?"_s, *billId)) {
        context.err << "帐单(编号 " << *billId << ")不存在或已被删除。\n";
        return 1;
    }
    printList(context.out, context.db(), book.detailQuery(*billId), {u"BalanceDate"_s, true},
              {{u"BalanceID"_s, {}}, {u"BalanceDate"_s, DisplayFormat::DateTime}, {u"RecordDate"_s, Day},
               {u"BalanceTypeName"_s, {}}, {u"Money"_s, Amount}, {u"PosName"_s, {}}, {u"MoneyTypeName"_s, {}},
               {u"Integral"_s, {}}, {u"Title"_s, {}}, {u"Remark"_s, {}}});
    return 0;
}

int repay(CliContext &context, const QStringList &arguments)
{
    const Options options = parseOptions(arguments, {u"--date"_s, u"--by"_s, u"--remark"_s}, {});
    const auto billId = keyArgument(options.positional.value(0));
    if (!options.error.isEmpty() || options.positional.size() != 2 || !billId) {
        if (!options.error.isEmpty())
            context.err << options.error << '\n';
        context.err << "用法: lumocard repay BILLID AMOUNT [--date yyyy-MM-dd] [--by NAME] [--remark T]\n";
        return 2;
    }
    const auto amount = amountArgument(context, options.positional.at(1), u"还款金额"_s);
    if (!amount)
        return 2;
    Ledger ledger(context.db());
    StatementBook book(context.db(), ledger);
    // newRepayment supplies the record's defaults for this bill, including its date when --date is
    // absent; the values given on the command line are then laid over them.
    RepaymentRecord repayment = book.newRepayment(*billId, 0);
    if (options.values.contains(u"--date"_s)) {
        // The date must match Dates::DateFormat; text that does not match, or an impossible day,
        // gives an invalid QDate and exit 2.
        repayment.replyDate = QDate::fromString(options.values.value(u"--date"_s), Dates::DateFormat);
        if (!repayment.replyDate.isValid()) {
            context.err << "还款时间不是有效的日期: " << options.values.value(u"--date"_s) << '\n';
            return 2;
        }
    }
    repayment.replyMoney = amount;
    repayment.replyMan = options.values.value(u"--by"_s);
    repayment.remark = options.values.value(u"--remark"_s);
    // saveRepayment returns a failure when it refuses; on success repayment.id holds the new
    // record's ID.
    if (const auto failure = book.saveRepayment(repayment))
        return failCheck(context, *failure);
    printLine(context.out, {u"ID"_s});
    printLine(context.out, {QString::number(repayment.id)});
    return 0;
}

int deleteRepayment(CliContext &context, const QStringList &arguments)
{
    const auto id = keyArgument(arguments.value(0));
    if (arguments.size() != 1 || !id) {
        context.err << "用法: lumocard delete-repayment ID\n";
        return 2;
    }
    Ledger ledger(context.db());
    StatementBook(context.db(), ledger).removeRepayment(*id);
    context.out << "已删除还款记录 " << *id << '\n';
    return 0;
}

int billInstallment(CliContext &context, const QStringList &arguments)
{
    const Options options = parseOptions(arguments, {u"--amount"_s, u"--fee"_s, u"--times"_s, u"--date"_s},
                                         {u"--fee-at-once"_s, u"--replace"_s});
    const auto billId = keyArgument(options.positional.value(0));
    if (!options.error.isEmpty() || options.positional.size() != 1 || !billId
        || !options.values.contains(u"--amount"_s) || !options.values.contains(u"--times"_s)) {
        if (!options.error.isEmpty())
            context.err << options.error << '\n';
        context.err << "用法: lumocard bill-installment BILLID --amount N [--fee N] --times N [--fee-at-once]"
                       " [--date yyyy-MM-dd] [--replace]\n";
        return 2;
    }
    Ledger ledger(context.db());
    StatementBook book(context.db(), ledger);
    // The bill's current installment record is loaded first; amount, fee, times, the fee-at-once
    // flag and the date are then overwritten from the arguments.
    BillInstallmentRecord installment = book.loadInstallment(*billId);
    installment.amount = amountArgument(context, options.values.value(u"--amount"_s), u"分期金额"_s);
    if (!installment.amount)
        return 2;
    // The fee is reset to Money() before --fee is read, so leaving --fee out replaces the loaded
    // fee instead of keeping it.
    installment.fee = Money();
    if (options.values.contains(u"--fee"_s)) {
        installment.fee = amountArgument(context, options.values.value(u"--fee"_s), u"分期费用"_s);
        if (!installment.fee)
            return 2;
    }
    bool timesOk = false;
    // Here times is only checked for being a number; StatementBook::check below then runs on the
    // whole record.
    installment.times = options.values.value(u"--times"_s).toInt(&timesOk);
    if (!timesOk) {
        context.err << "分期期数不是有效的数字: " << options.values.value(u"--times"_s) << '\n';
        return 2;
    }
    installment.feeAtOnce = options.flags.contains(u"--fee-at-once"_s);
    // The date defaults to Clock::today(), and --date replaces it when given.
    installment.installmentDate = Clock::today();
    if (options.values.contains(u"--date"_s)) {
        installment.installmentDate = QDate::fromString(options.values.value(u"--date"_s), Dates::DateFormat);
        if (!installment.installmentDate.isValid()) {
            context.err << "分期日期不是有效的日期: " << options.values.value(u"--date"_s) << '\n';
            return 2;
        }
    }
    // check runs before the paid-schedule test, so an invalid installment is refused even without
    // --replace, and nothing is written until both pass.
    if (const auto failure = StatementBook::check(installment))
        return failCheck(context, *failure);
    // When some payments of this bill's schedule are already paid, saving replaces the whole
    // schedule, so the command requires --replace as explicit consent.
    if (book.hasPaidSchedule(*billId) && !options.flags.contains(u"--replace"_s)) {
        context.err << "该帐单的分期明细中已有已还的期数；确要替换全部分期明细时请加 --replace\n";
        return 1;
    }
    QList<SchedulePayment> schedule;
    // saveInstallment fills `schedule`, which is then printed one payment per line with amounts to
    // two decimals.
    if (const auto failure = book.saveInstallment(installment, &schedule))
        return failCheck(context, *failure);
    printLine(context.out, {u"InstallmentNo"_s, u"PayDate"_s, u"PayAmount"_s});
    for (const SchedulePayment &payment : std::as_const(schedule)) {
        printLine(context.out, {QString::number(payment.installmentNo), Dates::toDisplayText(payment.payDate),
                                payment.payAmount.toString(2)});
    }
    return 0;
}

int deleteBillInstallment(CliContext &context, const QStringList &arguments)
{
    const auto billId = keyArgument(arguments.value(0));
    if (arguments.size() != 1 || !billId) {
        context.err << "用法: lumocard delete-bill-installment BILLID\n";
        return 2;
    }
    Ledger ledger(context.db());
    StatementBook book(context.db(), ledger);
    // Without an installment, the shared NoInstallmentMessage is printed and nothing is removed.
    if (!book.hasInstallment(*billId)) {
        context.err << StatementBook::NoInstallmentMessage << '\n';
        return 1;
    }
    book.removeInstallment(*billId);
    context.out << "已取消帐单 " << *billId << " 的分期\n";
    return 0;
}

int minPaymentPercent(CliContext &context, const QStringList &arguments)
{
    const auto cardId = keyArgument(arguments.value(0));
    // Takes the card and an optional percent; the percent is passed on as text, so a missing one
    // arrives as an empty string, which the usage line says restores the 10% default.
    if (arguments.size() < 1 || arguments.size() > 2 || !cardId) {
        context.err << "用法: lumocard min-payment-percent CARD [PERCENT]（不给比例则恢复默认 10%）\n";
        return 2;
    }
    Ledger ledger(context.db());
    // setMinPaymentPercent returns refusal text on failure; on success the command prints nothing.
    if (const auto refused = StatementBook(context.db(), ledger).setMinPaymentPercent(*cardId, arguments.value(1))) {
        context.err << *refused << '\n';
        return 1;
    }
    return 0;
}

int repaymentCalendar(CliContext &context, const QStringList &arguments)
{
    const Options options = parseOptions(arguments, {u"--out"_s, u"--months"_s}, {});
    if (!options.error.isEmpty() || !options.positional.isEmpty() || !options.values.contains(u"--out"_s)) {
        if (!options.error.isEmpty())
            context.err << options.error << '\n';
        context.err << "用法: lumocard calendar --out FILE.ics [--months N]\n";
        return 2;
    }
    // Months default to DefaultMonths; a given value must be an integer from 1 to MaxMonths
    // inclusive.
    int months = RepaymentCalendar::DefaultMonths;
    if (options.values.contains(u"--months"_s)) {
        bool ok = false;
        months = options.values.value(u"--months"_s).toInt(&ok);
        if (!ok || months < 1 || months > RepaymentCalendar::MaxMonths) {
            context.err << "月数必须在1到" << RepaymentCalendar::MaxMonths << "之间: "
                        << options.values.value(u"--months"_s) << '\n';
            return 2;
        }
    }
    // exportTo writes the .ics file and returns the dues, which are printed one per line; a
    // missing owed or minimum amount prints as an empty field.
    const QList<RepaymentDue> dues = RepaymentCalendar(context.db()).exportTo(options.values.value(u"--out"_s), months);
    printLine(context.out, {u"PayDate"_s, u"CardID"_s, u"CardName"_s, u"BillYear"_s, u"BillMonth"_s, u"Retain"_s,
                            u"最低还款"_s});
    for (const RepaymentDue &due : dues) {
        printLine(context.out, {Dates::toDisplayText(due.payDate), QString::number(due.cardId), due.cardName,
                                QString::number(due.month.year), QString::number(due.month.month),
                                due.owed ? due.owed->toString(2) : QString(),
                                due.minPayment ? due.minPayment->toString(2) : QString()});
    }
    return 0;
}

int statementQuery(CliContext &context, const QStringList &arguments)
{
    bool yearOk = false;
    bool monthOk = false;
    // Both values are parsed before the count check; with too few arguments value() gives empty
    // text and the ok flags stay false.
    const int year = arguments.value(0).toInt(&yearOk);
    const int month = arguments.value(1).toInt(&monthOk);
    if (arguments.size() != 2 || !yearOk || !monthOk || month < 1 || month > 12) {
        context.err << "用法: lumocard statement-query YEAR MONTH（月份 1 到 12）\n";
        return 2;
    }
    const QList<Field> fields = {{u"BillID"_s, {}}, {u"CardName"_s, {}}, {u"Owner"_s, {}}, {u"CardNo"_s, {}},
                                 {u"BillDate"_s, Day}, {u"Retain"_s, Amount}, {u"PayDate"_s, Day}};
    bool header = true;
    // One printList call runs per tab, each row prefixed with the tab's caption; std::exchange
    // passes true only on the first call, so a single header line covers every tab.
    for (const StatementQuery::TabInfo &tab : StatementQuery::tabs()) {
        printList(context.out, context.db(), StatementQuery::tabQuery(tab.tab, year, month), {u"BillDate"_s, true},
                  fields, tab.caption, std::exchange(header, false));
    }
    return 0;
}

} // namespace

// Besides the four listing commands, calendar and statement-query also pass the trailing true; the
// commands that change bills leave it out.
QList<CliCommand> statementCommands()
{
    return {
        {u"statements"_s, u"CARD"_s, u"列出一个帐户的帐单（新的在前）"_s, true, listStatements, true},
        {u"statement-detail"_s, u"BILLID"_s, u"列出一张帐单所计的交易"_s, true, statementDetail, true},
        {u"repay"_s, u"BILLID AMOUNT [--date D] [--by NAME] [--remark T]"_s, u"登记还款并刷新帐单，输出还款 ID"_s,
         true, repay},
        {u"delete-repayment"_s, u"ID"_s, u"删除还款记录并刷新帐单"_s, true, deleteRepayment},
        {u"bill-installment"_s, u"BILLID --amount N --fee N --times N [--fee-at-once]"_s,
         u"帐单分期：写入分期及其还款计划并输出计划"_s, true, billInstallment},
        {u"delete-bill-installment"_s, u"BILLID"_s, u"取消帐单分期：删除尚未入帐的各期，其金额重新计入帐单"_s, true,
         deleteBillInstallment},
        {u"min-payment-percent"_s, u"CARD [PERCENT]"_s, u"设置帐户的最低还款比例（%，默认 10）并刷新其帐单"_s, true,
         minPaymentPercent},
        {u"calendar"_s, u"--out FILE [--months N]"_s, u"导出还款日历（iCalendar .ics），列出各到期还款日"_s, true,
         repaymentCalendar, true},
        {u"statement-query"_s, u"YEAR MONTH"_s, u"帐单查询：四个页签的帐单，每行以页签名开头"_s, true, statementQuery, true},
    };
}
