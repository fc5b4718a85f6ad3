#pragma once

#include "statistics/statistics.h"
#include "store/database.h"

#include <QString>

// Three cards (one closed) in two currencies, an income and two expense categories, terminals
// with cap 25, cap 0 and no cap, one terminal bound to two savings cards, and a few statements.
// Shared by the core and the screen tests.
struct StatisticsFixture
{
    static constexpr qint64 Rmb = 1;
    static constexpr qint64 Usd = 2;

    qint64 cardA = 0, cardB = 0, cardClosed = 0;
    qint64 dining = 0, shopping = 0, salary = 0;
    qint64 posCap25 = 0, posCap0 = 0, posNoCap = 0;
    qint64 savings1 = 0, savings2 = 0;

    void seed(Database &db);
};

// A figure table as text, rows with figures only: "餐饮 人民币=1.00 美元=2.00; 购物 ...".
QString describe(const Statistics::FigureTable &table);
