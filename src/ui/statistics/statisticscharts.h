#pragma once

#include "statistics/statistics.h"

#include <vector>

class QChart;

// The charts beside the statistic tables; each holds exactly the table's figures.
namespace StatisticsCharts {

// Bars per currency over the twelve months of a year, the chosen month's bars highlighted.
QChart *monthlyChart(const Statistics::FigureTable &year, int highlightedMonth);
// One currency of a figure table: a pie of the rows with figures above 0.
QChart *pieChart(const Statistics::FigureTable &table, int currencyIndex);
// Bars per currency for the rows with figures, lying down so that every name has its own line.
QChart *barChart(const Statistics::FigureTable &table, const QString &title);
// Stacked bars of fee and net amount per terminal (or per savings card), lying down.
QChart *posChart(const std::vector<Statistics::PosRow> &rows, const QString &title = QStringLiteral("POS机消费"));
// A category name as an axis shows it: a long one shortened with "…" (its bar's tooltip names it
// whole).
QString axisLabel(const QString &name);
// Bars of the amount owed by payment due month.
QChart *unpaidChart(const std::vector<Statistics::UnpaidMonth> &months);

} // namespace StatisticsCharts
