#include "transactionrules.h"

#include "store/dates.h"

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace TransactionRules {

Money posFee(Money amount, double rate, std::optional<Money> topCost)
{
    Money fee = amount.multipliedBy(rate);
    if (topCost && !topCost->isZero() && fee >= *topCost)
        fee = *topCost;
    return fee.rounded(2);
}

qint64 points(Money amount, int multiple)
{
    const qint64 units = amount.units() * multiple;
    const qint64 whole = units / Money::Scale;
    const qint64 rest = std::llabs(units % Money::Scale);
    const qint64 away = units < 0 ? -1 : 1;
    if (2 * rest > Money::Scale || (2 * rest == Money::Scale && whole % 2 != 0))
        return whole + away;
    return whole;
}

QString pointsMultipleText(int multiple)
{
    switch (multiple) {
    case 0:
        return u"0倍积分"_s;
    case 1:
        return u"单倍积分"_s;
    case 2:
        return u"双倍积分"_s;
    default:
        return QString::number(multiple) + u"倍积分"_s;
    }
}

} // namespace TransactionRules

namespace DatePresets {

QString caption(DatePreset preset)
{
    switch (preset) {
    case DatePreset::All:
        return u"显示所有记录"_s;
    case DatePreset::LastWeek:
        return u"显示近一周记录"_s;
    case DatePreset::LastMonth:
        return u"显示近一月记录"_s;
    case DatePreset::LastYear:
        return u"显示近一年记录"_s;
    case DatePreset::ThisWeek:
        return u"显示本周所有记录"_s;
    case DatePreset::ThisMonth:
        return u"显示本月所有记录"_s;
    case DatePreset::ThisYear:
        return u"显示本年所有记录"_s;
    }
    return {};
}

std::pair<QDate, QDate> range(DatePreset preset, const QDate &today)
{
    // Every preset reaches a month ahead, so purchases entered with a later date still show.
    const QDate to = Dates::addMonths(today, 1).addDays(-1);
    switch (preset) {
    case DatePreset::All:
        return {};
    case DatePreset::LastWeek:
        return { today.addDays(-6), to };
    case DatePreset::LastMonth:
        return { Dates::addMonths(today, -1), to };
    case DatePreset::LastYear:
        return { Dates::addMonths(today, -12), to };
    // The week starts on Monday; a Sunday is its last day, not the eve of the next week.
    case DatePreset::ThisWeek:
        return { today.addDays(1 - today.dayOfWeek()), to };
    case DatePreset::ThisMonth:
        return { QDate(today.year(), today.month(), 1), to };
    case DatePreset::ThisYear:
        return { QDate(today.year(), 1, 1), to };
    }
    return {};
}

} // namespace DatePresets
