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
// Bars per currency for the rows with figures.
QChart *barChart(const Statistics::FigureTable &table, const QString &title);
// Stacked bars of fee and net amount per terminal.
QChart *posChart(const std::vector<Statistics::PosRow> &rows);
// Bars of the amount owed by payment due month.
QChart *unpaidChart(const std::vector<Statistics::UnpaidMonth> &months);

} // namespace StatisticsCharts
