/*
 * Provides the statistic dialogs. They share a StatisticsScreen base: a tool bar for export, print
 * and the chart toggle, a row of conditions, a splitter with the result list and a chart panel,
 * and two footnote labels. Five screens build on it: monthly spending, figures by category or
 * card, unpaid statements, POS takings and savings-card receipts. A run checks the date
 * conditions, calls the subclass's compute, and then reports amounts outside the range. compute
 * stages its rows as a table, hands the query to showGrid, which reuses or replaces the grid, and
 * replaces the chart. Printing lends the live chart to a preview view and takes it back
 * afterwards.
 */
#include "statisticsscreens.h"

#include "shell/appcontext.h"
#include "ledger/duestate.h"
#include "pos/savingscards.h"
#include "statisticscharts.h"
#include "store/clock.h"
#include "store/dates.h"
#include "widgets/datagrid.h"
#include "widgets/datebox.h"
#include "widgets/gridexport.h"
#include "widgets/messageservice.h"
#include "widgets/reportpreview.h"
#include "widgets/windowhelpers.h"

#include <QAbstractBarSeries>
#include <QAbstractAxis>
#include <QAction>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QScopeGuard>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Whether the chart shows is stored for each screen in its grid layout file. "0" means hidden;
// anything else means shown.
const QString ChartSection = u"Chart"_s;
const QString ChartVisibleKey = u"Visible"_s;

GridColumn textColumn(const QString &field, const QString &caption, int width)
{
    return {.field = field, .caption = caption, .width = width};
}

// The amount columns here are 100 pixels wide, use grouped amounts and are summed unless told
// otherwise.
GridColumn amountColumn(const QString &field, const QString &caption, bool footer = true)
{
    return {.field = field,
            .caption = caption,
            .kind = ColumnKind::Amount,
            .width = 100,
            .format = DisplayFormat::GroupedAmount,
            .footer = footer ? FooterKind::Sum : FooterKind::None};
}

GridColumn dateColumn(const QString &field, const QString &caption)
{
    return {.field = field, .caption = caption, .kind = ColumnKind::Date, .width = 85};
}

// Sets the font families of every text of a chart, keeping sizes and weights.
void setChartFamilies(QChart *chart, const QStringList &families)
{
    // Each font is copied and only its families are changed, so sizes and weights stay as they
    // were.
    const auto withFamilies = [&families](QFont font) {
        font.setFamilies(families);
        return font;
    };
    chart->setTitleFont(withFamilies(chart->titleFont()));
    chart->legend()->setFont(withFamilies(chart->legend()->font()));
    for (QAbstractAxis *axis : chart->axes()) {
        axis->setLabelsFont(withFamilies(axis->labelsFont()));
        axis->setTitleFont(withFamilies(axis->titleFont()));
    }
    for (QAbstractSeries *series : chart->series()) {
        if (auto *pie = qobject_cast<QPieSeries *>(series)) {
            for (QPieSlice *slice : pie->slices())
                slice->setLabelFont(withFamilies(slice->labelFont()));
        } else if (auto *bars = qobject_cast<QAbstractBarSeries *>(series)) {
            for (QBarSet *set : bars->barSets())
                set->setLabelFont(withFamilies(set->labelFont()));
        }
    }
}

QString rangeText(const Statistics::DateRange &range)
{
    // An empty range gives empty text. With only a start date the text is that date followed by "
    // 起"; with only an end date it is "截至 " followed by that date.
    if (!range.from.isValid() && !range.to.isValid())
        return {};
    if (!range.to.isValid())
        return range.from.toString(Dates::DateFormat) + u" 起"_s;
    if (!range.from.isValid())
        return u"截至 "_s + range.to.toString(Dates::DateFormat);
    return range.from.toString(Dates::DateFormat) + u" 至 "_s + range.to.toString(Dates::DateFormat);
}

} // namespace

// A figure table in a list: one amount column per currency that has figures, each summed.
ListQuery FigureStatisticsScreen::stageFigures(QList<GridColumn> &columns)
{
    const Statistics::FigureTable &table = m_table;
    // The fields are ID, Name and then one Money field per currency, so two currencies give Money1
    // and Money2.
    QStringList fields{u"ID"_s, u"Name"_s};
    columns = {GridColumn::recId(), textColumn(u"Name"_s, nameCaption(), 140)};
    for (int c = 0; c < table.currencies.size(); ++c) {
        const QString field = u"Money%1"_s.arg(c + 1);
        fields << field;
        columns << amountColumn(field, table.currencies.at(c).name);
    }
    std::vector<QVariantList> rows;
    rows.reserve(table.rows.size());
    for (const Statistics::FigureRow &row : table.rows) {
        QVariantList values{row.id, row.name};
        for (const std::optional<Money> &amount : row.amounts)
            values << (amount ? QVariant(amount->toDouble()) : QVariant());
        rows.push_back(values);
    }
    return stage(fields, rows);
}

StatisticsScreen::StatisticsScreen(AppContext &app, const QString &caption, const QString &screenName, QWidget *parent)
    : QDialog(parent)
    , m_app(app)
    , m_service(app.db())
    , m_screenName(screenName)
{
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    auto *toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The tool bar shows text only, and its actions call the base's export and print preview.
    toolBar->addAction(u"导出(&G)"_s, this, &StatisticsScreen::exportTable);
    toolBar->addAction(u"打印(&P)"_s, this, &StatisticsScreen::printPreview);
    m_chartAction = toolBar->addAction(u"图表(&T)"_s);
    m_chartAction->setCheckable(true);
    toolBar->addSeparator();
    toolBar->addAction(u"退出(&X)"_s, this, &QDialog::reject);
    // Tool buttons take no mnemonic of their own.
    for (QAction *action : toolBar->actions())
        action->setShortcut(QKeySequence::mnemonic(action->text()));

    auto *strip = new QWidget(this);
    m_conditions = new QHBoxLayout(strip);
    m_conditions->setContentsMargins(6, 2, 6, 2);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_chartPanel = new QWidget(m_splitter);
    auto *chartLayout = new QVBoxLayout(m_chartPanel);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    // The chart bar sits above the chart view and holds controls that belong to one screen, such
    // as the category screen's currency choice.
    m_chartBar = new QHBoxLayout;
    chartLayout->addLayout(m_chartBar);
    m_chartView = new QChartView(m_chartPanel);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumWidth(320);
    chartLayout->addWidget(m_chartView, 1);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);

    m_footnote = new QLabel(this);
    m_footnote->setWordWrap(true);
    // Both notes stay hidden until they have text. The out-of-range note is shown in red.
    m_footnote->hide();
    m_outOfRange = new QLabel(this);
    m_outOfRange->setWordWrap(true);
    m_outOfRange->setStyleSheet(u"color: #c00000;"_s);
    m_outOfRange->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(toolBar);
    layout->addWidget(strip);
    layout->addWidget(m_splitter, 1);
    layout->addWidget(m_footnote);
    layout->addWidget(m_outOfRange);
    ApplyFontSize(this, app.settings);
    resize(1100, 620);

    const IniFile layoutFile(app.paths.gridLayoutFile(screenName));
    // A missing setting reads as "1", so the chart shows unless "0" was saved.
    setChartShown(layoutFile.read(ChartSection, ChartVisibleKey, u"1"_s) != u"0"_s);
    // setChartShown blocks this action's signals, so only a user toggle gets here. The folder is
    // created before the setting is written.
    connect(m_chartAction, &QAction::toggled, this, [this](bool shown) {
        setChartShown(shown);
        QDir().mkpath(m_app.paths.layoutFolder());
        IniFile(m_app.paths.gridLayoutFile(m_screenName)).write(ChartSection, ChartVisibleKey, shown ? u"1"_s : u"0"_s);
    });
}

StatisticsScreen::~StatisticsScreen() = default;

QChart *StatisticsScreen::chart() const
{
    return m_chartView->chart();
}

bool StatisticsScreen::isChartShown() const
{
    return m_chartAction->isChecked();
}

void StatisticsScreen::setChartShown(bool shown)
{
    // Without the blocker, setting the check mark from code would run the toggled handler and
    // write the setting back.
    const QSignalBlocker blocker(m_chartAction);
    m_chartAction->setChecked(shown);
    m_chartPanel->setVisible(shown);
}

void StatisticsScreen::addDateRange()
{
    // Only screens that call addDateRange have m_from set. acceptConditions uses that to skip the
    // date checks for the others.
    m_from = new DateBox(this);
    m_to = new DateBox(this);
    m_conditions->addWidget(new QLabel(u"交易时间从"_s, this));
    m_conditions->addWidget(m_from);
    m_conditions->addWidget(new QLabel(u"到"_s, this));
    m_conditions->addWidget(m_to);
}

void StatisticsScreen::addRunButton()
{
    m_run = new QPushButton(u"统计(&S)"_s, this);
    m_run->setAutoDefault(false);
    m_conditions->addSpacing(12);
    m_conditions->addWidget(m_run);
    m_conditions->addStretch(1);
    connect(m_run, &QPushButton::clicked, this, &StatisticsScreen::run);
}

bool StatisticsScreen::acceptConditions()
{
    // Screens without a date range accept at once and keep their empty range.
    if (!m_from)
        return true;
    for (DateBox *box : {m_from, m_to}) {
        if (box->hasInvalidText()) {
            MessageService::information(this, u"请输入正确的日期，格式为 yyyy-MM-dd。"_s);
            box->setFocus();
            return false;
        }
    }
    // An empty box gives an invalid date, which leaves that end of the range open. m_range changes
    // only when the checks pass, so a rejected run keeps the previous range.
    const Statistics::DateRange range{m_from->date(), m_to->date()};
    if (range.from.isValid() && range.to.isValid() && range.from > range.to) {
        MessageService::information(this, u"交易时间的起始日期不能晚于截止日期。"_s);
        m_from->setFocus();
        return false;
    }
    m_range = range;
    return true;
}

void StatisticsScreen::run()
{
    if (!acceptConditions())
        return;
    // When compute throws, the error is shown and the out-of-range note keeps its previous text.
    try {
        compute();
        const qint64 outside = m_service.outOfRangeAmounts(m_range);
        // A count of zero clears the note and hides it.
        m_outOfRange->setText(outside > 0 ? Statistics::Service::outOfRangeText(outside) : QString());
        m_outOfRange->setVisible(outside > 0);
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
    }
}

QString StatisticsScreen::conditionText() const
{
    return rangeText(m_range);
}

void StatisticsScreen::showGrid(const ListQuery &query, const QList<GridColumn> &columns, ListSort sort)
{
    // A column summed in one run may not be in the next (月度消费统计 with several currencies).
    const auto signature = [](const GridColumn &column) -> QString {
        // The signature joins field, caption and footer kind. A monthly run with two currencies
        // turns the footer off, so its signature differs and the grid is rebuilt.
        return column.field + column.caption + QString::number(int(column.footer));
    };
    QList<QString> now;
    for (const GridColumn &column : m_grid ? m_grid->definition().columns : QList<GridColumn>())
        now << signature(column);
    QList<QString> wanted;
    for (const GridColumn &column : columns)
        wanted << signature(column);
    // A grid reads the key field it was made with: a list keyed otherwise gets a grid of its own.
    if (m_grid && now == wanted && m_grid->definition().query.keyField == query.keyField) {
        m_grid->setQuery(query, {});
        return;
    }
    // The columns follow the currencies of each run, so no column layout is kept between openings.
    const QList<int> sizes = m_splitter->sizes();
    delete m_grid;
    // The grid is created without a parent; insertWidget puts it in the splitter as the first
    // pane, to the left of the chart.
    m_grid = new DataGrid(m_app.db(),
                          GridDefinition{.screenName = m_screenName, .query = query, .columns = columns,
                                         .defaultSort = sort},
                          nullptr);
    m_splitter->insertWidget(0, m_grid);
    if (sizes.size() == 2)
        m_splitter->setSizes(sizes);
    else
        m_splitter->setSizes({3 * width() / 5, 2 * width() / 5});
}

// The staged fields are those of the columns, less the RecId column, with no rows. The screen thus
// shows its headings before any run.
void StatisticsScreen::showEmptyGrid(const QList<GridColumn> &columns, ListSort sort)
{
    QStringList fields;
    for (const GridColumn &column : columns) {
        if (column.kind != ColumnKind::RecId)
            fields << column.field;
    }
    showGrid(stage(fields, {}), columns, sort);
}

ListQuery StatisticsScreen::stage(const QStringList &fields, const std::vector<QVariantList> &rows)
{
    // Each screen stages into a table named "Stat" plus its screen name, such as "StatFm_PosStat".
    return Statistics::stageTable(m_app.db(), u"Stat"_s + m_screenName, fields, rows);
}

void StatisticsScreen::showChart(QChart *chart)
{
    // setChart gives up the previous chart without deleting it. It is deleted here, after the new
    // chart is in place.
    QChart *old = m_chartView->chart();
    m_chartView->setChart(chart);
    delete old;
}

void StatisticsScreen::setFootnote(const QString &text)
{
    m_footnote->setText(text);
    m_footnote->setVisible(!text.isEmpty());
}

void StatisticsScreen::exportTable()
{
    // With no grid there is nothing to export. The export title is the print title, which includes
    // the conditions.
    if (m_grid)
        exportGrid(m_grid, this, windowTitle(), printLayout().title);
}

ReportLayout StatisticsScreen::printLayout() const
{
    ReportLayout layout;
    const QString conditions = conditionText();
    layout.title = conditions.isEmpty() ? windowTitle() : u"%1（%2）"_s.arg(windowTitle(), conditions);
    for (const int index : m_grid->visibleColumnsInOrder()) {
        const GridColumn &column = m_grid->definition().columns.at(index);
        // A pixel of column width prints as 0.27 mm, so a 100-pixel column is 27 mm wide.
        ReportColumn printed{.caption = column.caption, .field = column.field, .widthMm = column.width * 0.27};
        const Qt::Alignment align = column.effectiveAlignment();
        // Right alignment takes precedence over centred, and anything else prints on the left.
        // Only text columns wrap.
        printed.align = align & Qt::AlignRight ? ReportColumn::Align::Right
                        : align & Qt::AlignHCenter ? ReportColumn::Align::Center
                                                   : ReportColumn::Align::Left;
        printed.format = column.effectiveFormat();
        if (column.kind == ColumnKind::Text)
            printed.wrap = true;
        layout.columns << printed;
    }
    // More than six printed columns switch the page to landscape.
    if (layout.columns.size() > 6)
        layout.orientation = ReportLayout::Orientation::Landscape;
    layout.pageFooter = u"第"_s + ReportLayout::PageToken + u"页  共"_s + ReportLayout::PagesToken + u"页"_s;
    return layout;
}

std::map<QString, Money> StatisticsScreen::printTotals(const ListTable &rows) const
{
    // The totals are the sums of the grid's summed fields over the rows being printed.
    return ReportRenderer::columnTotals(rows, m_grid->definition().summedFields());
}

ListTable StatisticsScreen::printRows() const
{
    // Rows are read for exactly the printed fields, and a totals line is added at the end.
    QStringList fields;
    for (const ReportColumn &column : printLayout().columns)
        fields << column.field;
    ListTable table = m_grid->readAll(fields);
    ReportRenderer::appendTotalLine(table, printTotals(table));
    return table;
}

void StatisticsScreen::printPreview()
{
    if (!m_grid)
        return;
    try {
        ReportPreview preview(printLayout(), printRows(), this);
        // The chart is lent to a view of a print-friendly size, independent of the window, and set in
        // the printing font while the preview is open; it draws straight onto each page.
        QChartView printView;
        QChart *chart = nullptr;
        QStringList screenFamilies;
        // Only a shown chart that has series is printed. An empty chart leaves the preview without
        // a picture.
        if (isChartShown() && m_chartView->chart() && !m_chartView->chart()->series().isEmpty()) {
            chart = m_chartView->chart();
            // The screen families are taken from the title font alone and later restored to every
            // text of the chart.
            screenFamilies = { chart->titleFont().family() };
            // The window's view gets an empty placeholder, so it never shows a chart that is on
            // loan.
            m_chartView->setChart(new QChart);
            setChartFamilies(chart, ReportRenderer::printingFamilies());
            printView.setRenderHint(QPainter::Antialiasing);
            printView.setChart(chart);
            // A fixed 760 × 480 view gives the same chart on paper whatever the window's size.
            printView.resize(760, 480);
            preview.renderer().setPicture(printView.size(), [&printView](QPainter &painter, const QRectF &target) {
                painter.setRenderHint(QPainter::Antialiasing);
                printView.render(&painter, target, printView.viewport()->rect());
            });
            preview.previewWidget()->updatePreview();
        }
        // The guard runs before printView is destroyed, even if the preview throws. It gives
        // printView a placeholder so that printView never deletes the borrowed chart. It then
        // deletes the window's placeholder, restores the fonts and returns the chart.
        const auto giveBack = qScopeGuard([&] {
            if (!chart)
                return;
            printView.setChart(new QChart);
            delete m_chartView->chart();
            setChartFamilies(chart, screenFamilies);
            m_chartView->setChart(chart);
        });
        preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
        preview.exec();
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
    }
}

// ---------------------------------------------------------------------------------------------------

MonthlyStatisticsScreen::MonthlyStatisticsScreen(AppContext &app, QWidget *parent)
    : StatisticsScreen(app, u"月度消费统计"_s, u"Fm_MonthStat"_s, parent)
{
    m_year = new QComboBox(this);
    for (const int year : Statistics::years())
        m_year->addItem(QString::number(year), year);
    // The last year of the list is chosen at first.
    m_year->setCurrentIndex(m_year->count() - 1);
    m_month = new QComboBox(this);
    for (int month = 1; month <= 12; ++month)
        m_month->addItem(QString::number(month), month);
    m_month->setCurrentIndex(Clock::today().month() - 1);
    conditions()->addWidget(new QLabel(u"帐单年份"_s, this));
    conditions()->addWidget(m_year);
    conditions()->addWidget(new QLabel(u"帐单月份"_s, this));
    conditions()->addWidget(m_month);
    addRunButton();
    // The monthly figures are computed as soon as the screen opens.
    run();
}

QString MonthlyStatisticsScreen::conditionText() const
{
    return u"%1年%2月"_s.arg(m_year->currentText(), m_month->currentText());
}

void MonthlyStatisticsScreen::compute()
{
    const int year = m_year->currentData().toInt();
    const int month = m_month->currentData().toInt();
    // The whole year's table is kept for the chart. The grid shows only the chosen month.
    m_yearTable = service().monthlyYear(year);
    std::vector<QVariantList> rows;
    for (const Statistics::CurrencyAmount &line : service().monthly(year, month))
        rows.push_back({line.currency.id, line.currency.name, line.amount.toDouble()});
    const ListQuery query = stage({u"MoneyType"_s, u"MoneyTypeName"_s, u"Money"_s}, rows);
    // Amounts of different currencies do not add up: only one currency gets its total.
    showGrid(query, {GridColumn::recId(), textColumn(u"MoneyTypeName"_s, u"币种"_s, 120),
                     amountColumn(u"Money"_s, u"金额"_s, rows.size() <= 1)});
    // The chosen month's bars are highlighted in the year chart.
    showChart(StatisticsCharts::monthlyChart(m_yearTable, month));
}

// ---------------------------------------------------------------------------------------------------

FigureStatisticsScreen::FigureStatisticsScreen(AppContext &app, Kind kind, QWidget *parent)
    : StatisticsScreen(app, kind == Kind::Category ? u"分类汇总"_s : u"按信用卡统计"_s,
                       kind == Kind::Category ? u"Fm_TypeStat"_s : u"Fm_CardStat"_s, parent)
    , m_kind(kind)
{
    addDateRange();
    addRunButton();
    // Only the category screen draws a pie and needs a currency choice. The card screen draws bars
    // of all currencies.
    if (kind == Kind::Category) {
        m_chartCurrency = new QComboBox(this);
        chartBar()->addWidget(new QLabel(u"图表币种"_s, this));
        chartBar()->addWidget(m_chartCurrency);
        chartBar()->addStretch(1);
        // Changing the chart currency redraws only the chart, from the table already held.
        connect(m_chartCurrency, &QComboBox::currentIndexChanged, this, [this] { drawChart(); });
    }
    // The lines are listed at once; their figures come with "统计".
    m_table = kind == Kind::Category ? service().expenseCategories() : service().openCards();
    QList<GridColumn> columns;
    // stageFigures fills the columns as an out parameter, one for each currency of the table.
    const ListQuery lines = stageFigures(columns);
    showGrid(lines, columns);
    setFootnote(u"请选择交易时间，然后点击“统计”。"_s);
}

QString FigureStatisticsScreen::nameCaption() const
{
    return m_kind == Kind::Category ? u"交易类别"_s : u"信用卡"_s;
}

void FigureStatisticsScreen::compute()
{
    const bool category = m_kind == Kind::Category;
    m_table = category ? service().byCategory(range()) : service().byCard(range());
    QList<GridColumn> columns;
    const ListQuery query = stageFigures(columns);
    showGrid(query, columns);
    if (m_chartCurrency) {
        // The picker is refilled with signals blocked, so drawChart runs only once, below.
        const QSignalBlocker blocker(m_chartCurrency);
        const QString chosen = m_chartCurrency->currentText();
        m_chartCurrency->clear();
        for (const Statistics::Currency &currency : m_table.currencies)
            m_chartCurrency->addItem(currency.name);
        // The previous currency is kept by name. If this run lacks it, findText gives -1 and qMax
        // picks the first currency.
        m_chartCurrency->setCurrentIndex(qMax(0, m_chartCurrency->findText(chosen)));
    }
    // A table with no currencies means the range held no transactions.
    setFootnote(m_table.currencies.isEmpty() ? u"所选时间内没有交易。"_s : QString());
    drawChart();
}

void FigureStatisticsScreen::drawChart()
{
    // m_chartCurrency exists only for the category kind, matching the constructor. An empty picker
    // gives index -1 and an empty pie.
    if (m_kind == Kind::Category)
        showChart(StatisticsCharts::pieChart(m_table, m_chartCurrency->currentIndex()));
    else
        showChart(StatisticsCharts::barChart(m_table, u"按信用卡"_s));
}

// ---------------------------------------------------------------------------------------------------

UnpaidStatisticsScreen::UnpaidStatisticsScreen(AppContext &app, QWidget *parent)
    : StatisticsScreen(app, u"未还帐单统计"_s, u"Fm_NoPay_Bill_Stat"_s, parent)
{
    m_detail = new QCheckBox(u"按帐单列出明细"_s, this);
    conditions()->addWidget(m_detail);
    // Toggling the box reruns at once, switching between one row per statement and one row per
    // card.
    connect(m_detail, &QCheckBox::toggled, this, [this] { run(); });
    addRunButton();
    runButton()->setText(u"刷新(&R)"_s);
    run();
}

void UnpaidStatisticsScreen::compute()
{
    m_unpaid = service().unpaid();
    // An invalid date is staged as null, leaving a blank cell.
    const auto day = [](const QDate &date) { return date.isValid() ? QVariant(Dates::toDbText(date)) : QVariant(); };
    if (m_detail->isChecked()) {
        // A statement's remainder carries the arrears before it: only its new debt adds up.
        std::vector<QVariantList> rows;
        for (const Statistics::UnpaidStatement &bill : m_unpaid.statements) {
            rows.push_back({bill.billId, bill.cardName, day(bill.billDate), bill.money1.toDouble(),
                            bill.alreadyPay.toDouble(), bill.retain.toDouble(), bill.newDebt.toDouble(), bill.times,
                            day(bill.payDate), int(bill.isPub)});
        }
        const ListQuery query = stage({u"BillID"_s, u"CardName"_s, u"BillDate"_s, u"Money1"_s, u"AlreadyPay"_s,
                                       u"Retain"_s, u"NewDebt"_s, u"Times"_s, u"PayDate"_s, u"IsPub"_s},
                                      rows);
        // The remaining amount is not summed, while new debt is. This matches the comment above.
        showGrid(query,
                 {GridColumn::recId(), textColumn(u"CardName"_s, u"帐户"_s, 130), dateColumn(u"BillDate"_s, u"帐单日"_s),
                  amountColumn(u"Money1"_s, u"人民币"_s), amountColumn(u"AlreadyPay"_s, u"已还"_s),
                  amountColumn(u"Retain"_s, u"欠款"_s, false), amountColumn(u"NewDebt"_s, u"新增欠款"_s),
                  {.field = u"Times"_s, .caption = u"刷卡次数"_s, .kind = ColumnKind::Integer, .width = 70},
                  dateColumn(u"PayDate"_s, u"到期还款日"_s),
                  {.field = u"IsPub"_s, .caption = u"已出帐单"_s, .kind = ColumnKind::Flag, .width = 65}},
                 {u"BillDate"_s, false});
    } else {
        const QDate today = Clock::today();
        const int preAlertDays = app().settings.preAlertDays();
        std::vector<QVariantList> rows;
        for (const Statistics::UnpaidCard &card : m_unpaid.cards) {
            // Days from today to the card's oldest due date; the count is negative once that date
            // has passed. preAlertDays comes from the settings.
            const int days = int(today.daysTo(card.oldestPayDate));
            const DueState state = StatementStanding::state(true, true, days, preAlertDays);
            rows.push_back({card.cardId, card.cardName, card.statements, day(card.billDate), day(card.payDate),
                            StatementStanding::standingText(state, days), card.owed.toDouble()});
        }
        const ListQuery query = stage({u"CardID"_s, u"CardName"_s, u"Statements"_s, u"BillDate"_s, u"PayDate"_s,
                                       u"Standing"_s, u"Retain"_s},
                                      rows);
        showGrid(query,
                 {GridColumn::recId(), textColumn(u"CardName"_s, u"帐户"_s, 130),
                  {.field = u"Statements"_s, .caption = u"未还帐单数"_s, .kind = ColumnKind::Integer, .width = 75},
                  dateColumn(u"BillDate"_s, u"最新帐单日"_s), dateColumn(u"PayDate"_s, u"到期还款日"_s),
                  textColumn(u"Standing"_s, u"还款状态"_s, 95), amountColumn(u"Retain"_s, u"欠款"_s)});
    }
    // Both views chart the same due-month buckets taken from the unpaid result.
    m_months = Statistics::Service::unpaidByDueMonth(m_unpaid);
    showChart(StatisticsCharts::unpaidChart(m_months));
    // The total is printed with two decimals.
    setFootnote(u"每张卡的欠款只计一次：取其最新一期未还帐单的剩余应还（已含上期欠款），合计 %1。"_s.arg(
            m_unpaid.total.toString(2, true)));
}

// ---------------------------------------------------------------------------------------------------

PosStatisticsScreen::PosStatisticsScreen(AppContext &app, QWidget *parent)
    : StatisticsScreen(app, u"POS消费统计"_s, u"Fm_PosStat"_s, parent)
{
    addDateRange();
    addRunButton();
    // The empty grid shows the headings until the first run.
    showEmptyGrid(columns());
    setFootnote(u"请选择交易时间，然后点击“统计”。"_s);
}

QList<GridColumn> PosStatisticsScreen::columns()
{
    // The constructor and compute both use this column list, so their signatures match and
    // showGrid can keep the grid.
    return {GridColumn::recId(), textColumn(u"PosName"_s, u"POS机"_s, 150),
            amountColumn(u"ConsumeMoney"_s, u"消费金额"_s), amountColumn(u"TotalRate"_s, u"费用"_s),
            amountColumn(u"ReceiveMoney"_s, u"实到金额 "_s)};
}

void PosStatisticsScreen::compute()
{
    m_rows = service().posTakings(range());
    std::vector<QVariantList> rows;
    for (const Statistics::PosRow &row : m_rows)
        rows.push_back({row.posName, row.consume.toDouble(), row.fee.toDouble(), row.net().toDouble()});
    showGrid(stage({u"PosName"_s, u"ConsumeMoney"_s, u"TotalRate"_s, u"ReceiveMoney"_s}, rows), columns());
    // The chart uses posChart's default title.
    showChart(StatisticsCharts::posChart(m_rows));
    setFootnote(u"费用取每笔交易登记时的手续费。"_s);
}

// ---------------------------------------------------------------------------------------------------

SavingsReceiptsScreen::SavingsReceiptsScreen(AppContext &app, QWidget *parent)
    : StatisticsScreen(app, u"储蓄卡到帐明细"_s, u"Fm_SavingsCardDetailStat"_s, parent)
    , m_totalsReads(app.db(), this)
{
    m_card = new QComboBox(this);
    m_card->setMinimumWidth(160);
    // The "（全部）" entry carries LookupAllKey, which chosenCard reads as no filter.
    m_card->addItem(u"（全部）"_s, LookupAllKey);
    for (const LookupEntry &entry : SavingsCards(app.db()).cardChoices())
        m_card->addItem(entry.text, entry.key);
    conditions()->addWidget(new QLabel(u"储蓄卡"_s, this));
    conditions()->addWidget(m_card);
    conditions()->addSpacing(8);
    addDateRange();
    addRunButton();
    showEmptyGrid(columns(), {u"BalanceDate"_s, true});
    setFootnote(u"请选择储蓄卡和交易时间，然后点击“统计”。"_s);
}

QList<GridColumn> SavingsReceiptsScreen::columns()
{
    return {GridColumn::recId(), textColumn(u"SavingsCardName"_s, u"储蓄卡"_s, 150),
            textColumn(u"PosName"_s, u"Pos机"_s, 110), textColumn(u"CardName"_s, u"信用卡"_s, 110),
            textColumn(u"CardNo"_s, u"卡号"_s, 150), dateColumn(u"BalanceDate"_s, u"交易日期"_s),
            amountColumn(u"Money"_s, u"交易金额"_s, false), amountColumn(u"AccountMoney"_s, u"到帐金额"_s, false)};
}

std::optional<qint64> SavingsReceiptsScreen::chosenCard() const
{
    const QString key = m_card->currentData().toString();
    // An empty key or the all key means every savings card; any other key is read as a card id.
    if (key.isEmpty() || key == LookupAllKey)
        return std::nullopt;
    return key.toLongLong();
}

QString SavingsReceiptsScreen::conditionText() const
{
    QStringList parts;
    if (chosenCard())
        parts << u"储蓄卡 "_s + m_card->currentText();
    const QString dates = StatisticsScreen::conditionText();
    if (!dates.isEmpty())
        parts << dates;
    // The parts are joined with a full-width comma. With neither a card nor dates the text is
    // empty.
    return parts.join(u"，"_s);
}

void SavingsReceiptsScreen::compute()
{
    // The card and range of this run are kept, so totals that arrive later match what the list
    // shows even if the conditions change.
    m_shownCard = chosenCard();
    const Statistics::DateRange shownRange = range();
    showGrid(service().savingsQuery(m_shownCard, shownRange), columns(), {u"BalanceDate"_s, true});
    showChart(StatisticsCharts::posChart(service().savingsTakings(m_shownCard, shownRange),
                                         m_shownCard ? u"各POS机到帐"_s : u"各储蓄卡到帐"_s));
    // Any earlier totals read is cancelled before this run decides how to get its totals.
    m_totalsReads.cancel();
    // If the model can fetch no more, it already holds every row, so the totals are computed at
    // once on this connection. The same happens when the background reader is not available.
    if (!grid()->model()->canFetchMore({}) || !m_totalsReads.available()) {
        // A short list (or a file no second connection can read): at once.
        m_totals = service().savingsTotals(m_shownCard, shownRange);
        showTotals();
        return;
    }
    setFootnote(u"合计：正在计算…"_s);
    // The worker builds its own Service on the connection it is given and captures only values.
    // Its result comes back to applyTotals together with the range of this run.
    m_totalsReads.start<Statistics::SavingsTotals>(
        [card = m_shownCard, shownRange](Database &db) { return Statistics::Service(db).savingsTotals(card, shownRange); },
        [this, shownRange](std::optional<Statistics::SavingsTotals> totals) { applyTotals(totals, shownRange); });
}

void SavingsReceiptsScreen::waitForTotals()
{
    m_totalsReads.waitForDone();
}

void SavingsReceiptsScreen::applyTotals(std::optional<Statistics::SavingsTotals> totals,
                                        const Statistics::DateRange &shownRange)
{
    // A missing result means the other connection failed. The totals are then read here; if that
    // fails too, the footnote is cleared and the error shown.
    if (!totals) {
        // The other connection could not read them: this one does.
        try {
            totals = service().savingsTotals(m_shownCard, shownRange);
        } catch (const std::exception &failure) {
            setFootnote({});
            MessageService::showError(this, failure);
            return;
        }
    }
    m_totals = *totals;
    showTotals();
}

void SavingsReceiptsScreen::showTotals()
{
    QString note = u"合计：%1 笔交易，交易金额 %2，费用 %3，到帐金额 %4。"_s.arg(
        QString::number(m_totals.transactions), DisplayFormat::formatNumber(m_totals.amount, DisplayFormat::GroupedAmount),
        DisplayFormat::formatNumber(m_totals.fee, DisplayFormat::GroupedAmount),
        DisplayFormat::formatNumber(m_totals.credited(), DisplayFormat::GroupedAmount));
    // Without a chosen card, a terminal bound to several savings cards is listed under each of
    // them, which the note explains.
    if (!m_shownCard)
        note += u"绑定多张储蓄卡的POS机，其交易在每张储蓄卡下各列一行，合计只计一次。"_s;
    setFootnote(note);
}

std::map<QString, Money> SavingsReceiptsScreen::printTotals(const ListTable &) const
{
    // Printing needs the totals of a long list that may still be on their way.
    const_cast<SavingsReceiptsScreen *>(this)->waitForTotals();
    // The rows passed in are not used; the totals come from the service, for the two amount
    // columns.
    return {{u"Money"_s, m_totals.amount}, {u"AccountMoney"_s, m_totals.credited()}};
}
