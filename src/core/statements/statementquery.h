#pragma once

#include "reports/listquery.h"

#include <QList>
#include <QString>

// "帐单查询": one statement month across all cards (closed ones included), in four overlapping
// tabs, read-only. "Today" is the clock's.
namespace StatementQuery {

enum class Tab { Reached, Ahead, Overdue, Settled };

struct TabInfo
{
    Tab tab;
    QString caption;
};

// The tabs in their order, with their captions.
QList<TabInfo> tabs();
// The years offered: 2003 to this year.
QList<int> years();
// The statements of the month for one tab, joined with the card's CardName, Owner and CardNo.
ListQuery tabQuery(Tab tab, int year, int month);

} // namespace StatementQuery
