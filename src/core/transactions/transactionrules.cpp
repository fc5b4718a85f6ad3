#include "transactionrules.h"

#include "store/dates.h"

using namespace Qt::StringLiterals;

namespace TransactionRules {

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
