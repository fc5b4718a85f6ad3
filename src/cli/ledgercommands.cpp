/*
 * Command-line commands that drive the ledger's bill and reminder work. They create one bill, post
 * due installments, list and build the bills still to be made, print reminders and recount yearly
 * transaction counts. Each command builds a Ledger on the context's database and prints its
 * result. Only create-bill reads its arguments; the others ignore theirs.
 */
#include "clicommand.h"

#include "ledger/ledger.h"
#include "store/dates.h"
#include "store/settings.h"

using namespace Qt::StringLiterals;

namespace {

int createBill(CliContext &context, const QStringList &arguments)
{
    bool cardOk = false;
    bool yearOk = false;
    bool monthOk = false;
    const qint64 cardId = arguments.value(0).toLongLong(&cardOk);
    const int year = arguments.value(1).toInt(&yearOk);
    const int month = arguments.value(2).toInt(&monthOk);
    // All three arguments must be present and numeric, and nothing else may follow them.
    if (arguments.size() != 3 || !cardOk || !yearOk || !monthOk) {
        context.err << "用法: lumocard create-bill CARD YEAR MONTH\n";
        return 2;
    }
    Ledger ledger(context.db());
    ledger.CreateBill(cardId, year, month);
    context.out << "已生成帐单: 帐户 " << cardId << ' ' << year << "年" << month << "月\n";
    return 0;
}

int postInstallments(CliContext &context, const QStringList &)
{
    Ledger ledger(context.db());
    ledger.PostInstallments();
    context.out << "分期付款已入帐\n";
    return 0;
}

int listPending(CliContext &context, const QStringList &)
{
    Ledger ledger(context.db());
    printLine(context.out, {u"CardID"_s, u"CardName"_s, u"CardNo"_s, u"BillYear"_s, u"BillMonth"_s});
    // One row is printed per pending bill, under a header that is printed even when none are
    // pending.
    for (const PendingBill &bill : ledger.scanPendingBills()) {
        printLine(context.out, {QString::number(bill.cardId), bill.cardName, bill.cardNo, QString::number(bill.billYear),
                                QString::number(bill.billMonth)});
    }
    return 0;
}

int buildPending(CliContext &context, const QStringList &)
{
    Ledger ledger(context.db());
    const QList<PendingBill> pending = ledger.scanPendingBills();
    // Bills are built in the scanned order. The returned messages are for the bills that could not
    // be built.
    const QStringList skipped = ledger.buildPendingBills(pending);
    // The number built is found by rescanning, but only when something was skipped. For example, 5
    // pending, 2 skipped and 2 still pending afterwards prints 3. With nothing skipped, every bill
    // that was pending counts.
    const qsizetype left = skipped.isEmpty() ? 0 : ledger.scanPendingBills().size();
    context.out << "已生成 " << pending.size() - left << " 张帐单\n";
    for (const QString &message : skipped)
        context.err << message << '\n';
    // The exit code is 1 when any bill was skipped, after that bill's message went to stderr.
    return skipped.isEmpty() ? 0 : 1;
}

int showReminders(CliContext &context, const QStringList &)
{
    Ledger ledger(context.db());
    // The payment reminders look ahead by the PreAlertDays value from the settings file.
    const Settings settings(context.paths.settingsPath());
    context.out << "帐单提醒\n";
    printLine(context.out, {u"CardName"_s, u"BillDate"_s, u"Money1"_s, u"Times"_s, u"PayDate"_s});
    // Statement-day reminders come first, under their own caption and header, followed by the
    // payment reminders. Amounts print with two decimals.
    for (const StatementDayReminder &row : ledger.statementDayReminders()) {
        printLine(context.out, {row.cardName, Dates::toDisplayText(row.billDate), row.money1.toString(2),
                                QString::number(row.times), Dates::toDisplayText(row.payDate)});
    }
    context.out << "\n近日提醒\n";
    printLine(context.out, {u"AlertType"_s, u"AlertTitle"_s, u"BillID"_s, u"CardName"_s, u"PayDate"_s, u"Retain"_s,
                            u"DaysToPay"_s, u"MinPayment"_s});
    for (const PaymentReminder &reminder : ledger.paymentDayReminders(settings.preAlertDays())) {
        printLine(context.out, {reminder.alertType, reminder.alertTitle, QString::number(reminder.billId),
                                reminder.cardName, Dates::toDisplayText(reminder.payDate), reminder.owed.toString(2),
                                QString::number(reminder.daysToPay), reminder.minPayment.toString(2)});
    }
    return 0;
}

int recountYear(CliContext &context, const QStringList &)
{
    Ledger ledger(context.db());
    ledger.recountYear();
    context.out << "已重新统计各帐户本年交易次数\n";
    return 0;
}

} // namespace

QList<CliCommand> ledgerCommands()
{
    // Every command here opens the database, and pending and reminders are marked as listings.
    return {
        {u"create-bill"_s, u"CARD YEAR MONTH"_s, u"生成或刷新一张帐单及其后连续的帐单，并重算可用余额"_s, true, createBill},
        {u"post-installments"_s, {}, u"为到期的分期付款入帐"_s, true, postInstallments},
        {u"pending"_s, {}, u"列出需要生成的帐单（制表符分隔）"_s, true, listPending, true},
        {u"build-pending"_s, {}, u"按列表顺序生成所有需要生成的帐单"_s, true, buildPending},
        {u"reminders"_s, {}, u"列出帐单日提醒和还款日提醒（天数取设置 PreAlertDays）"_s, true, showReminders, true},
        {u"recount-year"_s, {}, u"重新统计各帐户本年交易次数"_s, true, recountYear},
    };
}
