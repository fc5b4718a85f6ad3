#pragma once

#include "statistics/statistics.h"
#include "reports/reportlayout.h"
#include "store/apartreads.h"
#include "widgets/gridcolumns.h"

#include <QDialog>

#include <map>

struct AppContext;
class DataGrid;
class DateBox;
class QAction;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSplitter;

// A statistic screen: its conditions, "统计(&S)", the figure table in the shared grid with a chart
// beside it, export, print preview with the chart, and a footnote line. The figures come from
// Statistics::Service; the screens only gather the conditions and show the results.
class StatisticsScreen : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatisticsScreen)

public:
    ~StatisticsScreen() override;

    DataGrid *grid() const { return m_grid; }
    QChart *chart() const;
    QChartView *chartView() const { return m_chartView; }
    QPushButton *runButton() const { return m_run; }
    QAction *chartAction() const { return m_chartAction; }
    QLabel *footnote() const { return m_footnote; }
    DateBox *fromBox() const { return m_from; }
    DateBox *toBox() const { return m_to; }

    // Runs the statistic with the conditions shown; a refused condition or a failure is reported.
    void run();
    bool isChartShown() const;
    void setChartShown(bool shown);
    // The conditions as the print title shows them, e.g. "2024-03-01 至 2024-03-31".
    virtual QString conditionText() const;
    // The preview's layout and the rows it prints (with a totals line).
    ReportLayout printLayout() const;
    ListTable printRows() const;

protected:
    StatisticsScreen(AppContext &app, const QString &caption, const QString &screenName, QWidget *parent);

    AppContext &app() const { return m_app; }
    Statistics::Service &service() { return m_service; }
    QHBoxLayout *conditions() const { return m_conditions; }
    void addDateRange();
    void addRunButton();
    Statistics::DateRange range() const { return m_range; }
    // A place above the chart for a chooser of what it shows.
    QHBoxLayout *chartBar() const { return m_chartBar; }

    // Checks the conditions; false after telling the user what is wrong.
    virtual bool acceptConditions();
    // Computes the figures and shows them through showGrid() / showChart().
    virtual void compute() = 0;
    // Totals for the print's last line, by field; default: the sums of the columns with a footer sum.
    virtual std::map<QString, Money> printTotals(const ListTable &rows) const;

    // Shows a list with these columns; the grid is replaced when the columns differ.
    void showGrid(const ListQuery &query, const QList<GridColumn> &columns, ListSort sort = {});
    // The columns without rows, until the first run.
    void showEmptyGrid(const QList<GridColumn> &columns, ListSort sort = {});
    // Keeps computed rows as this screen's list (see Statistics::stageTable).
    ListQuery stage(const QStringList &fields, const std::vector<QVariantList> &rows);
    void showChart(QChart *chart);
    void setFootnote(const QString &text);

private:
    void exportTable();
    void printPreview();

    AppContext &m_app;
    Statistics::Service m_service;
    QString m_screenName;
    QHBoxLayout *m_conditions = nullptr;
    QHBoxLayout *m_chartBar = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_chartPanel = nullptr;
    DataGrid *m_grid = nullptr;
    QChartView *m_chartView = nullptr;
    QLabel *m_footnote = nullptr;
    QLabel *m_outOfRange = nullptr;
    QPushButton *m_run = nullptr;
    QAction *m_chartAction = nullptr;
    DateBox *m_from = nullptr;
    DateBox *m_to = nullptr;
    Statistics::DateRange m_range;
};

// "月度消费统计": this-period consumption of one statement month per currency; opens with the
// current month.
class MonthlyStatisticsScreen final : public StatisticsScreen
{
    Q_OBJECT
public:
    explicit MonthlyStatisticsScreen(AppContext &app, QWidget *parent = nullptr);
    QComboBox *yearBox() const { return m_year; }
    QComboBox *monthBox() const { return m_month; }
    QString conditionText() const override;
    const Statistics::FigureTable &yearTable() const { return m_yearTable; }

protected:
    void compute() override;

private:
    QComboBox *m_year = nullptr;
    QComboBox *m_month = nullptr;
    Statistics::FigureTable m_yearTable;
};

// A table of rows by currency: "分类汇总" (a pie of one currency) and "按信用卡统计" (bars).
class FigureStatisticsScreen final : public StatisticsScreen
{
    Q_OBJECT
public:
    enum class Kind { Category, Card };
    FigureStatisticsScreen(AppContext &app, Kind kind, QWidget *parent = nullptr);
    const Statistics::FigureTable &table() const { return m_table; }
    QComboBox *chartCurrencyBox() const { return m_chartCurrency; }

protected:
    void compute() override;

private:
    void drawChart();
    QString nameCaption() const;
    // The table in the list: one amount column per currency that has figures, each summed.
    ListQuery stageFigures(QList<GridColumn> &columns);

    Kind m_kind;
    Statistics::FigureTable m_table;
    QComboBox *m_chartCurrency = nullptr;
};

// "未还帐单统计": what each card owes, counted once, or every statement still owing as the detail,
// with each due month's new debt in bars; opens with figures.
class UnpaidStatisticsScreen final : public StatisticsScreen
{
    Q_OBJECT
public:
    explicit UnpaidStatisticsScreen(AppContext &app, QWidget *parent = nullptr);
    QCheckBox *detailBox() const { return m_detail; }
    const Statistics::UnpaidStatements &unpaid() const { return m_unpaid; }
    const std::vector<Statistics::UnpaidMonth> &months() const { return m_months; }

protected:
    void compute() override;

private:
    QCheckBox *m_detail = nullptr;
    Statistics::UnpaidStatements m_unpaid;
    std::vector<Statistics::UnpaidMonth> m_months;
};

// "POS消费统计": takings, fees and net amount per terminal name.
class PosStatisticsScreen final : public StatisticsScreen
{
    Q_OBJECT
public:
    explicit PosStatisticsScreen(AppContext &app, QWidget *parent = nullptr);
    const std::vector<Statistics::PosRow> &rows() const { return m_rows; }

protected:
    void compute() override;

private:
    static QList<GridColumn> columns();

    std::vector<Statistics::PosRow> m_rows;
};

// "储蓄卡到帐明细": each transaction with the savings card its POS takings go to.
class SavingsReceiptsScreen final : public StatisticsScreen
{
    Q_OBJECT
public:
    explicit SavingsReceiptsScreen(AppContext &app, QWidget *parent = nullptr);
    QComboBox *savingsCardBox() const { return m_card; }
    QString conditionText() const override;
    const Statistics::SavingsTotals &totals() const { return m_totals; }
    // The totals of a list longer than its first page are read on a thread and connection of their
    // own, after the first rows show; this waits for them.
    void waitForTotals();

protected:
    void compute() override;
    std::map<QString, Money> printTotals(const ListTable &rows) const override;

private:
    static QList<GridColumn> columns();
    std::optional<qint64> chosenCard() const;
    // Nothing: read the totals on this connection.
    void applyTotals(std::optional<Statistics::SavingsTotals> totals, const Statistics::DateRange &shownRange);
    void showTotals();

    QComboBox *m_card = nullptr;
    std::optional<qint64> m_shownCard;
    Statistics::SavingsTotals m_totals;
    ApartReads m_totalsReads;
};
