/*
 * Prints the card overview, its totals and a ranking of cards to swipe today, and sets a card's
 * yearly swipe target. The two listings share readOptions for the day. They then build
 * CardOverview on the open database and ask it for that day's rows, passing the pre-alert days
 * read from the folder's settings file. best-card reorders those rows through
 * CardOverview::bestCards. Rows print as lines whose cells follow the header line printed just
 * above them.
 */
#include "clicommand.h"

#include "overview/cardoverview.h"
#include "store/clock.h"
#include "store/dates.h"
#include "store/settings.h"

using namespace Qt::StringLiterals;

namespace {

// The day to evaluate, and whether to print only the totals line.
struct OverviewOptions
{
    QDate day;
    bool totals = false;
};

// Reads "--date yyyy-MM-dd" (default: today) and, where allowed, "--totals".
std::optional<OverviewOptions> readOptions(CliContext &context, QStringList arguments, bool allowTotals,
                                           const QString &usage)
{
    // Starts from Clock::today(), which main may have fixed with --today; a later --date replaces
    // an earlier one.
    OverviewOptions options{Clock::today(), false};
    while (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        // A --date given last without a value, and a --totals where it is not allowed, both fall
        // to the usage message.
        if (option == u"--date" && !arguments.isEmpty()) {
            options.day = QDate::fromString(arguments.takeFirst(), u"yyyy-MM-dd"_s);
            if (!options.day.isValid()) {
                context.err << "无效的日期，应为 yyyy-MM-dd\n";
                return std::nullopt;
            }
        } else if (option == u"--totals" && allowTotals) {
            options.totals = true;
        } else {
            context.err << "用法: " << usage << '\n';
            return std::nullopt;
        }
    }
    return options;
}

QString dateText(const QDate &date)
{
    // An invalid date prints as an empty cell instead of date text.
    return date.isValid() ? Dates::toDisplayText(date) : QString();
}

int printOverview(CliContext &context, const QStringList &arguments)
{
    const auto options = readOptions(context, arguments, true, u"lumocard overview [--date yyyy-MM-dd] [--totals]"_s);
    if (!options)
        return 2;
    const Settings settings(context.paths.settingsPath());
    CardOverview overview(context.db());
    const QList<CardOverviewRow> rows = overview.rows(options->day, settings.preAlertDays());
    // --totals replaces the card rows with one line of the four sums from CardOverview::totals.
    if (options->totals) {
        const OverviewTotals totals = CardOverview::totals(rows);
        printLine(context.out, {u"CreditLimit"_s, u"Available"_s, u"OwedThisCycle"_s, u"OwedWithin7Days"_s});
        printLine(context.out, {totals.creditLimit.toString(2), totals.available.toString(2),
                                totals.owedThisCycle.toString(2), totals.owedWithinWeek.toString(2)});
        return 0;
    }
    printLine(context.out, {u"CardID"_s, u"CardName"_s, u"Owner"_s, u"BankName"_s, u"LastFour"_s, u"CreditLimit"_s,
                            u"TempLimitEnd"_s, u"Available"_s, u"UsedPercent"_s, u"Retain"_s, u"PayDate"_s,
                            u"DaysToPay"_s, u"State"_s, u"NextBillDate"_s, u"DaysToBill"_s, u"InterestFreeDays"_s,
                            u"ThisYearTimes"_s, u"YearTimesTarget"_s, u"Integral"_s, u"MinPayment"_s});
    for (const CardOverviewRow &row : rows) {
        // The cells stay in header order, twenty of each. The cells that depend on a statement
        // (retain, days to pay, minimum payment) are blank without one. The temporary limit end
        // shows only while that limit is active, and a card with no target leaves the target cell
        // blank.
        printLine(context.out,
                  {QString::number(row.cardId), row.cardName, row.owner, row.bankName, row.lastFour,
                   row.creditLimit.toString(2), row.tempActive ? dateText(row.tempOverdraftDate) : QString(),
                   row.available.toString(2), QString::number(row.usedPercent()),
                   row.hasStatement ? row.retain.toString(2) : QString(), dateText(row.payDate),
                   row.hasStatement ? QString::number(row.daysToPay) : QString(), StatementStanding::stateText(row.state),
                   dateText(row.nextBillDate), QString::number(row.daysToBill), QString::number(row.interestFreeDays),
                   QString::number(row.thisYearTimes),
                   row.yearTimesTarget ? QString::number(*row.yearTimesTarget) : QString(),
                   QString::number(row.integral), row.hasStatement ? row.minPayment.toString(2) : QString()});
    }
    return 0;
}

int printBestCards(CliContext &context, const QStringList &arguments)
{
    const auto options = readOptions(context, arguments, false, u"lumocard best-card [--date yyyy-MM-dd]"_s);
    if (!options)
        return 2;
    const Settings settings(context.paths.settingsPath());
    CardOverview overview(context.db());
    printLine(context.out, {u"Rank"_s, u"CardID"_s, u"CardName"_s, u"Owner"_s, u"LastFour"_s, u"InterestFreeDays"_s,
                            u"PayDate"_s, u"Available"_s});
    // Ranks count from 1, in the order bestCards returns the rows.
    int rank = 0;
    for (const CardOverviewRow &row : CardOverview::bestCards(overview.rows(options->day, settings.preAlertDays()))) {
        // The PayDate column here is the row's freePayDate, not the payDate shown by the overview.
        printLine(context.out, {QString::number(++rank), QString::number(row.cardId), row.cardName, row.owner,
                                row.lastFour, QString::number(row.interestFreeDays), dateText(row.freePayDate),
                                row.available.toString(2)});
    }
    return 0;
}

int setSwipeTarget(CliContext &context, const QStringList &arguments)
{
    bool cardOk = false;
    const qint64 cardId = arguments.value(0).toLongLong(&cardOk);
    // Needs a numeric card and at most one count. value(0) of an empty list also fails the number
    // check.
    if (arguments.isEmpty() || arguments.size() > 2 || !cardOk) {
        context.err << "用法: lumocard swipe-target CARD [COUNT]\n";
        return 2;
    }
    CardOverview overview(context.db());
    // A missing COUNT passes an empty text, which clears the target; a refusal from
    // setYearTimesTarget exits 1.
    if (const auto refused = overview.setYearTimesTarget(cardId, arguments.value(1))) {
        context.err << *refused << '\n';
        return 1;
    }
    context.out << (arguments.size() == 2 ? "已设置年度刷卡目标\n" : "已清除年度刷卡目标\n");
    return 0;
}

} // namespace

QList<CliCommand> overviewCommands()
{
    // swipe-target ends without the extra true that the listing entries carry.
    return {
        {u"overview"_s, u"[--date DATE] [--totals]"_s, u"卡片总览：每张在用卡的额度、欠款、还款日和帐单日（制表符分隔）"_s, true,
         printOverview, true},
        {u"best-card"_s, u"[--date DATE]"_s, u"今日最佳刷卡：按免息天数排列有可用额度的在用卡"_s, true, printBestCards, true},
        {u"swipe-target"_s, u"CARD [COUNT]"_s, u"设置（不给 COUNT 则清除）帐户的年度刷卡目标"_s, true, setSwipeTarget},
    };
}
