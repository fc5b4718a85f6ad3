/*
 * Builds Qt Charts objects from the statistic tables: vertical bars by month or by due month, a
 * pie of one currency's rows, and horizontal bars by name for categories, cards and terminals.
 * newChart gives every chart the same look, with no animation, no margins and the legend at the
 * bottom. withAxes and withNameAxes add the series and attach a category axis and a value axis
 * that starts at zero. withNameAxes also shortens long names through axisLabel and shows the whole
 * name with a formatted amount in a tooltip. Every chart is returned without a parent, for the
 * caller to own.
 */
#include "statisticscharts.h"

#include "reports/displayformat.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCursor>
#include <QGraphicsLayout>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QToolTip>
#include <QValueAxis>

using namespace Qt::StringLiterals;

namespace StatisticsCharts {

namespace {

QChart *newChart(const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    return chart;
}

// The series is added to the chart before its axes are attached, because attachAxis only works for
// a series the chart already holds. With more than six categories the labels turn vertical, so a
// year's twelve months stand at -90 degrees.
QChart *withAxes(QChart *chart, QAbstractBarSeries *series, const QStringList &categories)
{
    chart->addSeries(series);
    auto *axisX = new QBarCategoryAxis(chart);
    axisX->append(categories);
    axisX->setTruncateLabels(false);
    if (categories.size() > 6)
        axisX->setLabelsAngle(-90);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto *axisY = new QValueAxis(chart);
    axisY->setLabelFormat(u"%.0f"_s);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    // applyNiceNumbers rounds the range to round steps. A positive minimum is then moved to 0 so
    // bars start from the axis; for example, figures from 120 to 480 start at 0. A negative
    // minimum is kept.
    axisY->applyNiceNumbers();
    if (axisY->min() > 0)
        axisY->setMin(0);
    return chart;
}

// At most this many characters of a name on an axis.
constexpr int AxisLabelLength = 10;

// Names down the left, amounts along the bottom; a bar's tooltip names its category whole.
QChart *withNameAxes(QChart *chart, QAbstractBarSeries *series, const QStringList &names)
{
    chart->addSeries(series);
    QStringList labels;
    for (const QString &name : names) {
        // An example: "ABCDEFGHIJK" and "ABCDEFGHIJL" both shorten to "ABCDEFGHI…", so the first
        // gets the short label and the second keeps its whole name.
        const QString label = axisLabel(name);
        // An axis holds each label once: a name whose short form is taken keeps its whole form.
        labels << (labels.contains(label) ? name : label);
    }
    auto *axisY = new QBarCategoryAxis(chart);
    axisY->append(labels);
    axisY->setTruncateLabels(false);
    // The table's first row at the top, as in the table.
    axisY->setReverse(true);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    auto *axisX = new QValueAxis(chart);
    axisX->setLabelFormat(u"%.0f"_s);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    axisX->applyNiceNumbers();
    if (axisX->min() > 0)
        axisX->setMin(0);
    // The tooltip uses the names captured by value, so it always shows the whole name, not the
    // axis label. Leaving a bar, or an index outside the names, hides the tooltip. The bar's value
    // is turned back into Money only to format it with group separators.
    QObject::connect(series, &QAbstractBarSeries::hovered, chart, [names](bool entered, int index, QBarSet *set) {
        if (!entered || index < 0 || index >= names.size()) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(QCursor::pos(), u"%1\n%2：%3"_s.arg(names.at(index), set->label(),
            DisplayFormat::formatNumber(Money::fromDouble(set->at(index)), DisplayFormat::GroupedAmount)));
    });
    return chart;
}

// A row counts when any currency holds an amount, zero included. Only rows whose amounts are all
// absent are left out.
bool hasFigures(const Statistics::FigureRow &row)
{
    for (const std::optional<Money> &amount : row.amounts) {
        if (amount)
            return true;
    }
    return false;
}

} // namespace

// There is one category per row, labelled with the row id, and one bar set per currency. A missing
// amount is drawn as a 0 bar.
QChart *monthlyChart(const Statistics::FigureTable &year, int highlightedMonth)
{
    auto *series = new QBarSeries;
    QStringList months;
    for (const Statistics::FigureRow &row : year.rows)
        months << QString::number(row.id);
    for (int c = 0; c < year.currencies.size(); ++c) {
        auto *set = new QBarSet(year.currencies.at(c).name);
        for (const Statistics::FigureRow &row : year.rows)
            *set << row.amounts.at(c).value_or(Money()).toDouble();
        series->append(set);
    }
    QChart *chart = withAxes(newChart(u"月度消费（%1 月突出显示）"_s.arg(highlightedMonth)), series, months);
    // The theme gives each currency its colour; the chosen month shows it darker.
    for (QBarSet *set : series->barSets()) {
        set->setSelectedColor(set->color().darker(170));
        // The bar index is the highlighted month minus 1, which assumes the rows run from month 1
        // to 12 in order. For month 3, bar 2 of every set is selected and drawn 170% darker.
        set->selectBar(highlightedMonth - 1);
    }
    return chart;
}

QChart *pieChart(const Statistics::FigureTable &table, int currencyIndex)
{
    auto *series = new QPieSeries;
    QString currency;
    // An out-of-range currency index, such as -1 when there are no currencies, leaves the pie
    // empty and the title "无数据". Rows with zero or negative amounts get no slice.
    if (currencyIndex >= 0 && currencyIndex < table.currencies.size()) {
        currency = table.currencies.at(currencyIndex).name;
        for (const Statistics::FigureRow &row : table.rows) {
            const Money amount = row.amounts.at(currencyIndex).value_or(Money());
            if (amount > Money())
                series->append(row.name, amount.toDouble());
        }
    }
    const auto slices = series->slices();
    for (int i = 0; i < slices.size(); ++i) {
        QPieSlice *slice = slices.at(i);
        // Hues around the wheel, so neighbouring categories differ.
        slice->setColor(QColor::fromHsv((i * 137) % 360, 150, 220));
        // percentage() is a fraction, so 0.254 becomes "25.4%" after the name.
        slice->setLabel(u"%1 %2%"_s.arg(slice->label()).arg(slice->percentage() * 100, 0, 'f', 1));
        // Slice labels are shown only for up to 12 slices.
        slice->setLabelVisible(series->count() <= 12);
        // A whole pie has no edge to put its label beside: it goes inside.
        if (series->count() == 1)
            slice->setLabelPosition(QPieSlice::LabelInsideHorizontal);
    }
    QChart *chart = newChart(currency.isEmpty() ? u"无数据"_s : u"%1 占比"_s.arg(currency));
    chart->addSeries(series);
    chart->legend()->setAlignment(Qt::AlignRight);
    if (series->count() > 14) {
        // Every category keeps its line in the legend.
        QFont font = chart->legend()->font();
        // The legend font shrinks in proportion to the slice count: with 20 slices a 9-point font
        // becomes 9 × 14 / 20 = 6.3 points.
        font.setPointSizeF(font.pointSizeF() * 14 / series->count());
        chart->legend()->setFont(font);
    }
    return chart;
}

QString axisLabel(const QString &name)
{
    // A name of exactly 10 characters stays whole. One of 12 characters keeps its first 9 and
    // gains "…", so the label is 10 characters long.
    return name.size() > AxisLabelLength ? name.left(AxisLabelLength - 1) + u'…' : name;
}

QChart *barChart(const Statistics::FigureTable &table, const QString &title)
{
    auto *series = new QHorizontalBarSeries;
    QStringList names;
    // shown points into table.rows and is used only within this call. Only rows with figures get a
    // bar, so the names and the bar positions stay aligned.
    std::vector<const Statistics::FigureRow *> shown;
    for (const Statistics::FigureRow &row : table.rows) {
        if (hasFigures(row)) {
            shown.push_back(&row);
            names << row.name;
        }
    }
    for (int c = 0; c < table.currencies.size(); ++c) {
        auto *set = new QBarSet(table.currencies.at(c).name);
        for (const Statistics::FigureRow *row : shown)
            *set << row->amounts.at(c).value_or(Money()).toDouble();
        series->append(set);
    }
    return withNameAxes(newChart(title), series, names);
}

QChart *posChart(const std::vector<Statistics::PosRow> &rows, const QString &title)
{
    // Net comes first and the fee is stacked onto it, so each bar's whole length is net plus fee.
    auto *series = new QHorizontalStackedBarSeries;
    auto *net = new QBarSet(u"实到金额"_s);
    auto *fee = new QBarSet(u"费用"_s);
    QStringList names;
    for (const Statistics::PosRow &row : rows) {
        names << row.posName;
        *net << row.net().toDouble();
        *fee << row.fee.toDouble();
    }
    series->append(net);
    series->append(fee);
    return withNameAxes(newChart(title), series, names);
}

// One bar set, one category per due month, with vertical bars through withAxes.
QChart *unpaidChart(const std::vector<Statistics::UnpaidMonth> &months)
{
    auto *series = new QBarSeries;
    auto *owed = new QBarSet(u"欠款"_s);
    QStringList names;
    for (const Statistics::UnpaidMonth &month : months) {
        names << month.month;
        *owed << month.owed.toDouble();
    }
    series->append(owed);
    return withAxes(newChart(u"按到期还款月份"_s), series, names);
}

} // namespace StatisticsCharts
