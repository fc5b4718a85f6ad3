/*
 * Adds, edits, deletes and lists installment plans and points exchanges. Adding starts from a
 * fresh record and editing from the stored one. Both then go through a save function that parses
 * the options, copies them onto the record and hands it to InstallmentPlans or PointsExchanges,
 * each built on the open database and a Ledger. Deletes load the record first and then remove it.
 * A successful save prints the record's key under a one-column header.
 */
#include "clioptions.h"

#include "ledger/ledger.h"
#include "plans/installmentplans.h"
#include "plans/pointsexchanges.h"
#include "store/dates.h"

using namespace Qt::StringLiterals;

namespace {

// Options that take a value; PlanFlags take none. --fee-spread is accepted on add as well, though
// only the edit usage names it.
const QSet<QString> PlanValued = {u"--card"_s, u"--date"_s, u"--amount"_s, u"--times"_s, u"--fee"_s,
                                  u"--monthly-rate"_s, u"--category"_s, u"--currency"_s, u"--remark"_s};
const QSet<QString> PlanFlags = {u"--fee-at-once"_s, u"--fee-spread"_s};

// Applies the plan options to `plan`; an empty text when all were read.
QString applyPlanOptions(const Options &options, PlanRecord &plan)
{
    QString error;
    // The readers run in order and stop at the first failure, which leaves its message in error;
    // nothing after that reader is applied.
    if (!readKey(options, u"--card"_s, u"帐户"_s, plan.cardId, error)
        || !readDate(options, u"--date"_s, u"分期日期"_s, plan.planDate, error)
        || !readMoney(options, u"--amount"_s, u"分期金额"_s, plan.totalMoney, error)
        || !readMoney(options, u"--fee"_s, u"分期费用"_s, plan.charge, error)
        || !readKey(options, u"--category"_s, u"消费类别"_s, plan.balanceTypeId, error)
        || !readKey(options, u"--currency"_s, u"币种"_s, plan.moneyType, error))
        return error;
    if (options.has(u"--times"_s)) {
        bool ok = false;
        // A non-integer count gives InstallmentFee::TimesMessage; no range is checked here.
        const int times = options.text(u"--times"_s).trimmed().toInt(&ok);
        if (!ok)
            return InstallmentFee::TimesMessage;
        plan.times = times;
    }
    // The two fee flags exclude each other. With neither given, isOnePay keeps the record's value.
    if (options.has(u"--fee-at-once"_s) && options.has(u"--fee-spread"_s))
        return u"--fee-at-once 与 --fee-spread 不能同时使用"_s;
    if (options.has(u"--fee-at-once"_s))
        plan.isOnePay = 1;
    if (options.has(u"--fee-spread"_s))
        plan.isOnePay = 0;
    if (options.has(u"--remark"_s))
        plan.remark = options.text(u"--remark"_s);
    // The fee from a monthly rate is computed last, from the amount and count as they stand after
    // this call's options. On edit, a rate without --amount therefore uses the stored amount. An
    // empty result from compute leaves charge unchanged.
    if (options.has(u"--monthly-rate"_s)) {
        if (options.has(u"--fee"_s))
            return u"--fee 与 --monthly-rate 不能同时使用"_s;
        const std::optional<double> rate = InstallmentFee::parseRate(options.text(u"--monthly-rate"_s));
        if (!rate)
            return InstallmentFee::RateNotNumberMessage;
        if (const auto fee = InstallmentFee::compute(plan.totalMoney, plan.times, *rate))
            plan.charge = fee;
    }
    return {};
}

int savePlan(CliContext &context, PlanRecord &plan, const QStringList &optionArguments)
{
    Options options;
    if (!options.parse(optionArguments, PlanValued, PlanFlags))
        return refuse(context, options.error, 2);
    // An option error stops the command before anything is saved; a failure returned by save is
    // printed the same way.
    if (const QString error = applyPlanOptions(options, plan); !error.isEmpty())
        return refuse(context, error);
    Ledger ledger(context.db());
    InstallmentPlans plans(context.db(), ledger);
    if (const auto failure = plans.save(plan))
        return refuse(context, failure->message);
    printLine(context.out, {u"PlanID"_s});
    printLine(context.out, {QString::number(plan.planId)});
    return 0;
}

int addPlan(CliContext &context, const QStringList &arguments)
{
    // newPlan supplies the starting values that the options then overwrite.
    PlanRecord plan = InstallmentPlans::newPlan();
    return savePlan(context, plan, arguments);
}

int editPlan(CliContext &context, const QStringList &arguments)
{
    // The ID must come first; the remaining arguments are options.
    const std::optional<qint64> key = leadingKey(arguments);
    if (!key)
        return refuse(context, u"用法: lumocard edit-plan ID [选项]"_s, 2);
    Ledger ledger(context.db());
    // The stored record is loaded first so that the options are applied on top of it.
    PlanRecord plan = InstallmentPlans(context.db(), ledger).load(*key);
    return savePlan(context, plan, arguments.mid(1));
}

int deletePlan(CliContext &context, const QStringList &arguments)
{
    const std::optional<qint64> key = leadingKey(arguments);
    // delete-plan takes exactly one argument, the ID.
    if (!key || arguments.size() != 1)
        return refuse(context, u"用法: lumocard delete-plan ID"_s, 2);
    Ledger ledger(context.db());
    InstallmentPlans plans(context.db(), ledger);
    plans.load(*key); // an unknown key is reported, not silently ignored
    plans.remove(*key);
    context.out << "已删除分期付款 " << *key << "（已入帐的分期款保留）\n";
    return 0;
}

int listPlans(CliContext &context, const QStringList &arguments)
{
    // plans takes no arguments.
    if (!arguments.isEmpty())
        return refuse(context, u"用法: lumocard plans"_s, 2);
    Ledger ledger(context.db());
    printLine(context.out, {u"PlanID"_s, u"CardID"_s, u"CardName"_s, u"PlanDate"_s, u"TotalMoney"_s, u"Times"_s,
                            u"Charge"_s, u"IsOnePay"_s, u"EndDate"_s, u"LastDate"_s, u"PostedTimes"_s,
                            u"PostedSum"_s, u"RemainingTimes"_s, u"RemainingMoney"_s, u"Remark"_s});
    // The remaining count and money come from remainingTimes() and remainingMoney() on each
    // progress row.
    for (const PlanProgress &plan : InstallmentPlans(context.db(), ledger).progress()) {
        printLine(context.out,
                  {QString::number(plan.planId), QString::number(plan.cardId), plan.cardName,
                   Dates::toDisplayText(plan.planDate), plan.totalMoney.toString(2), QString::number(plan.times),
                   plan.charge.toString(2), QString::number(plan.isOnePay), Dates::toDisplayText(plan.endDate),
                   Dates::toDisplayText(plan.lastDate), QString::number(plan.postedTimes), plan.postedSum.toString(2),
                   QString::number(plan.remainingTimes()), plan.remainingMoney().toString(2), plan.remark});
    }
    return 0;
}

int saveExchange(CliContext &context, ExchangeRecord &exchange, const QStringList &optionArguments)
{
    Options options;
    // Exchanges take only options with values, and no flags.
    if (!options.parse(optionArguments, {u"--card"_s, u"--date"_s, u"--points"_s, u"--goods"_s, u"--remark"_s}, {}))
        return refuse(context, options.error, 2);
    QString error;
    if (!readKey(options, u"--card"_s, u"兑换帐户"_s, exchange.cardId, error)
        || !readDate(options, u"--date"_s, u"兑换日期"_s, exchange.changeDate, error))
        return refuse(context, error);
    if (options.has(u"--points"_s)) {
        bool ok = false;
        // parsePoints reports through ok whether the text was a whole number of points; a failure
        // is refused with PointsNotWholeMessage.
        exchange.integral = PointsExchanges::parsePoints(options.text(u"--points"_s), &ok);
        if (!ok)
            return refuse(context, PointsExchanges::PointsNotWholeMessage);
    }
    if (options.has(u"--goods"_s))
        exchange.goodsName = options.text(u"--goods"_s);
    if (options.has(u"--remark"_s))
        exchange.remark = options.text(u"--remark"_s);
    Ledger ledger(context.db());
    if (const auto failure = PointsExchanges(context.db(), ledger).save(exchange))
        return refuse(context, failure->message);
    printLine(context.out, {u"ChangeID"_s});
    printLine(context.out, {QString::number(exchange.changeId)});
    return 0;
}

int exchangePoints(CliContext &context, const QStringList &arguments)
{
    // Starts from a default-constructed record, unlike plans, which start from newPlan.
    ExchangeRecord exchange;
    return saveExchange(context, exchange, arguments);
}

int editExchange(CliContext &context, const QStringList &arguments)
{
    const std::optional<qint64> key = leadingKey(arguments);
    if (!key)
        return refuse(context, u"用法: lumocard edit-exchange ID [选项]"_s, 2);
    Ledger ledger(context.db());
    // The stored exchange is loaded first, and the options are applied on top of it.
    ExchangeRecord exchange = PointsExchanges(context.db(), ledger).load(*key);
    return saveExchange(context, exchange, arguments.mid(1));
}

int deleteExchange(CliContext &context, const QStringList &arguments)
{
    const std::optional<qint64> key = leadingKey(arguments);
    if (!key || arguments.size() != 1)
        return refuse(context, u"用法: lumocard delete-exchange ID"_s, 2);
    Ledger ledger(context.db());
    PointsExchanges exchanges(context.db(), ledger);
    // Loaded before removal, as for plans, so an unknown key is reported.
    exchanges.load(*key);
    exchanges.remove(*key);
    context.out << "已删除积分兑换 " << *key << '\n';
    return 0;
}

} // namespace

QList<CliCommand> planCommands()
{
    // Usage patterns for the command list; the edit-plan text adds --fee-spread.
    const QString planOptions = u"--card ID --date yyyy-MM-dd --amount N --times N [--fee N | --monthly-rate PCT]"
                                " [--fee-at-once] [--category ID] [--currency ID] [--remark T]"_s;
    const QString exchangeOptions = u"--card ID --date yyyy-MM-dd --points N [--goods T] [--remark T]"_s;
    return {
        {u"add-plan"_s, planOptions, u"添加分期付款并入帐到期的分期款，输出 PlanID"_s, true, addPlan},
        {u"edit-plan"_s, u"ID [选项同 add-plan，另有 --fee-spread]"_s, u"修改分期付款（只改给出的选项）"_s, true, editPlan},
        {u"delete-plan"_s, u"ID"_s, u"删除分期付款（已入帐的分期款保留）"_s, true, deletePlan},
        {u"plans"_s, {}, u"列出分期付款及已入帐金额、剩余期数"_s, true, listPlans, true},
        {u"exchange-points"_s, exchangeOptions, u"添加积分兑换并重算积分，输出 ChangeID"_s, true, exchangePoints},
        {u"edit-exchange"_s, u"ID [选项同 exchange-points]"_s, u"修改积分兑换（只改给出的选项）"_s, true, editExchange},
        {u"delete-exchange"_s, u"ID"_s, u"删除积分兑换并退回积分"_s, true, deleteExchange},
    };
}
