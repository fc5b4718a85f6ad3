/*
 * DataGrid puts a QTableView over a GridModel inside a sunken frame, with a painted footer of
 * totals under the header sections and a twin horizontal scroll bar kept in step with the view's
 * hidden one. Column widths are kept in pixels at the 9-point design size and scaled to the grid's
 * font, never narrower than caption or total, and widened to fit the first 50 rows. A layout of
 * order, width, visibility and sort is read from and written to an ini section. Across model
 * resets the current row is kept by key, falling back to its old row number, and a far row is
 * looked up later through the model's callback. A notice over the rows reports read errors and
 * pending sorts, and an event filter handles Ctrl+End and Enter.
 */
#include "datagrid.h"

#include "windowhelpers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Beside one entry per column field, the layout section holds these two keys: the sort column's
// field and its order ("1" descending, "0" ascending).
const QString SortFieldKey = u"SortField"_s;
const QString SortOrderKey = u"SortOrder"_s;
// A reload keeps the current row only this far down, so that a sort of a long register does not
// read it to the end to find the row.
constexpr int KeepRowReadLimit = 5000;
// Designed widths and the widths in layout files are pixels at this font size; other sizes scale them.
constexpr int DesignPointSize = 9;
// Room around a caption or a total: the cell's padding, its border and the sort mark.
constexpr int CaptionPadding = 26;
// Added to a measured total, and also to the widest cell text when the first page is fitted.
constexpr int FooterPadding = 12;
// The rows measured for the first page, and how far a text column may widen beyond its design
// for them (a long remark is cut rather than pushing every other column off the screen).
constexpr int FirstPageRows = 50;
// A text column is fitted to at most twice its designed width: a 60 px design at 9 points caps at
// 120 px.
constexpr int TextWidening = 2;

// Scales a width between point sizes, rounded to the nearest pixel: 100 px from 9 to 12 points
// gives (1200 + 4) / 9 = 133. `from` must not be zero; the callers pass DesignPointSize or
// m_widthPointSize, and the latter comes from pointSize(), which is never below 1.
int atPointSize(int width, int from, int to)
{
    return (width * to + from / 2) / from;
}

// Flags as a centred tick box that only shows the value.
class FlagDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the cell in two passes: first the usual background, selection and focus with the text
    // and the style's own tick box taken out, then a tick box of its own centred in the cell.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        panel.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        panel.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);

        QStyleOptionViewItem check = option;
        initStyleOption(&check, index);
        const QSize size = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &check, widget).size();
        check.rect = QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
        // On or off follows the check-state data alone, and the focus flag is dropped so no focus
        // frame is drawn around the box.
        check.state = (check.state & ~QStyle::State_HasFocus)
            | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
    }

    // Clicks and keys on a flag cell never reach the model, so the value cannot be toggled in the
    // grid.
    bool editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &) override
    {
        return false;
    }
};

} // namespace

// The summary row under the grid: one cell per shown column, kept under its header section.
class GridFooter final : public QWidget
{
public:
    // Every change to section geometry, order, horizontal scroll or the model's totals repaints,
    // because paintEvent reads each cell's position live from the header.
    GridFooter(QTableView *view, GridModel *model, QWidget *parent)
        : QWidget(parent)
        , m_view(view)
        , m_model(model)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        QHeaderView *header = view->horizontalHeader();
        connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
        connect(header, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
        connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
        connect(model, &GridModel::footersChanged, this, qOverload<>(&QWidget::update));
    }

    // Fixed height of one text line plus 8 px; the width is only nominal, as the layout stretches
    // the footer across the frame.
    QSize sizeHint() const override { return { 100, fontMetrics().height() + 8 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), GridColors::Header);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width(), 0);
        const QHeaderView *header = m_view->horizontalHeader();
        // The view and the footer share a parent: line the cells up with the view's viewport.
        const int left = m_view->viewport()->mapTo(parentWidget(), QPoint(0, 0)).x() - x();
        painter.setClipRect(QRect(left, 0, m_view->viewport()->width(), height()));
        // sectionViewportPosition already accounts for moved sections and the scroll offset; the
        // clip keeps cells scrolled beside the viewport from spilling over.
        for (int column = 0; column < m_model->columnCount(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            const QRect cell(
                left + header->sectionViewportPosition(column), 1, header->sectionSize(column), height() - 1);
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(cell.topRight(), cell.bottomRight());
            // A column without a total still gets its divider, so the footer's grid lines match
            // the rows.
            const QString text = m_model->footerText(column);
            if (text.isEmpty())
                continue;
            painter.setPen(palette().color(QPalette::Text));
            // The grid widens a cell to its total, so every digit is drawn.
            painter.drawText(cell.adjusted(4, 0, -5, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }

private:
    QTableView *m_view;
    GridModel *m_model;
};

DataGrid::DataGrid(Database &db, GridDefinition definition, QWidget *parent)
    : QWidget(parent)
{
    // The grid owns the model; every other part below is wired to it.
    m_model = new GridModel(db, std::move(definition), this);

    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    m_view = new QTableView(frame);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(true);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are one text line plus 6 px; changeEvent sets the same height again when the font
    // changes.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    // The footer sits between the rows and the scroll bar, so the view's own bar gives way to a twin.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets eventFilter take Ctrl+End and Enter before the view handles them.
    m_view->installEventFilter(this);

    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    // A list narrower than its window ends in its last column, not in an empty header.
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSortIndicatorShown(true);
    header->setSortIndicatorClearable(true);
    // Section -1 starts the list unsorted, and the clearable indicator lets a third header click
    // return to that state.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setStyleSheet(
        u"QHeaderView::section { background-color: %1; border: none;"
        " border-right: 1px solid #c8c8c8; border-bottom: 1px solid #c8c8c8; padding: 3px 4px; }"_s.arg(
            GridColors::Header.name()));
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, &DataGrid::showHeaderMenu);
    m_view->setSortingEnabled(true);

    // The point size the current widths are drawn at; changeEvent and saveLayout scale from it.
    m_widthPointSize = pointSize();
    // Hiding a section reports size 0, which must not be widened back to a minimum.
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int newSize) {
        if (newSize > 0)
            keepMinimumWidth(column);
    });

    m_footer = new GridFooter(m_view, m_model, frame);
    // New totals may be wider than their columns, so each change re-checks every minimum.
    connect(m_model, &GridModel::footersChanged, this, &DataGrid::keepMinimumWidths);
    m_scrollBar = new QScrollBar(Qt::Horizontal, frame);
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(1, 1, 1, 1);
    inner->setSpacing(0);
    inner->addWidget(m_view, 1);
    inner->addWidget(m_footer);
    inner->addWidget(m_scrollBar);
    // The footer shows only when the model has totals to show.
    m_footer->setVisible(m_model->hasFooters());

    // The two bars set each other's value; QScrollBar emits valueChanged only when the value
    // actually changes, so the link does not loop.
    QScrollBar *own = m_view->horizontalScrollBar();
    connect(own, &QScrollBar::rangeChanged, this, &DataGrid::syncScrollBar);
    connect(own, &QScrollBar::valueChanged, m_scrollBar, &QScrollBar::setValue);
    connect(m_scrollBar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    syncScrollBar();

    // Double-click and Enter (in eventFilter) both report the row as activated.
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            Q_EMIT rowActivated(index.row());
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) { Q_EMIT currentRowChanged(current.isValid() ? current.row() : -1); });
    // Taken while the old rows still exist: the key and the row number are what the reset handler
    // below restores.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // A row still being found is the one wanted.
        m_keyBeforeReset = m_keyToSelect.isValid() ? std::exchange(m_keyToSelect, {}) : currentKey();
        m_rowBeforeReset = currentRow();
    });
    // The first page comes as a reset or as the first rows fetched.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DataGrid::fitFirstPage);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        fitFirstPage();
        // The row that was current, or the one that took its place when it went. Beyond the first
        // page it is looked up after the first page has shown.
        const int kept = m_model->rowOfKey(m_keyBeforeReset, GridModel::KeyLookup::InMemory);
        // A row far down is not taken as a fallback: row 7000 before the reset becomes row 0,
        // while row 12 stays 12, clamped to the new row count.
        const int wanted = m_rowBeforeReset < KeepRowReadLimit ? m_rowBeforeReset : 0;
        if (kept >= 0) {
            selectRow(kept);
        } else if (m_model->rowCount() > 0) {
            const int row = std::clamp(wanted, 0, m_model->rowCount() - 1);
            m_view->setCurrentIndex(m_model->index(row, firstShownColumn()));
            m_view->scrollTo(m_view->currentIndex());
            // With paging by index the row may simply not be read yet, so the cursor waits on the
            // old row number while keepRowLater finds the key.
            if (m_model->pagedByIndex() && m_keyBeforeReset.isValid())
                keepRowLater(m_keyBeforeReset, m_view->currentIndex());
        }
        // Emitted even for the same row number, since the reset replaced every index.
        Q_EMIT currentRowChanged(currentRow());
        updateNotice();
    });

    // A child of the viewport floats over the rows; the viewport's event filter moves it on
    // resize.
    m_notice = new QLabel(m_view->viewport());
    m_notice->setStyleSheet(u"QLabel { background-color: #ffffe1; border: 1px solid #a0a0a0; padding: 6px 12px; }"_s);
    m_notice->hide();
    m_view->viewport()->installEventFilter(this);
    connect(m_model, &GridModel::readErrorChanged, this, &DataGrid::updateNotice);
    // Both signals retry a pending jump to the last row, which needs the sort finished and the
    // rows counted.
    connect(m_model, &GridModel::sortingChanged, this, &DataGrid::lastRowWhenReady);
    connect(m_model, &GridModel::rowsCountedChanged, this, &DataGrid::lastRowWhenReady);

    // One delegate, parented to the grid, serves every Flag column.
    auto *flags = new FlagDelegate(this);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (m_model->column(column).kind == ColumnKind::Flag)
            m_view->setItemDelegateForColumn(column, flags);
    }
    // Designed widths first, then the first row made current so keyboard moves have a start.
    applyColumnDefaults();
    if (m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(0, firstShownColumn()));
}

// Only a grid given a layout file saves its layout, and only when it closes.
DataGrid::~DataGrid()
{
    if (!m_layoutFile.isEmpty())
        saveLayout(IniFile(m_layoutFile), layoutSection());
}

QString DataGrid::layoutSection() const
{
    return AppPaths::gridLayoutSection(definition().screenName, definition().gridName);
}

// The current cell is put in the first visible column in screen order, so scrollTo never aims at a
// hidden section; 0 when none is visible.
int DataGrid::firstShownColumn() const
{
    const QList<int> shown = visibleColumnsInOrder();
    return shown.isEmpty() ? 0 : shown.first();
}

// Copies range, steps and value from the view's hidden bar; the twin hides when nothing can
// scroll.
void DataGrid::syncScrollBar()
{
    const QScrollBar *own = m_view->horizontalScrollBar();
    m_scrollBar->setRange(own->minimum(), own->maximum());
    m_scrollBar->setPageStep(own->pageStep());
    m_scrollBar->setSingleStep(own->singleStep());
    m_scrollBar->setValue(own->value());
    m_scrollBar->setVisible(own->maximum() > own->minimum());
}

// A font set in pixels reports a point size of -1; the design size is used then, which makes every
// scaling an identity.
int DataGrid::pointSize() const
{
    return font().pointSize() > 0 ? font().pointSize() : DesignPointSize;
}

// e.g. a designed 80 px at an 11-point font: (880 + 4) / 9 = 98 px.
int DataGrid::designedWidth(int column) const
{
    return atPointSize(m_model->column(column).width, DesignPointSize, m_widthPointSize);
}

// Caption width plus 26 px, raised to the total plus 12 px while the footer shows: a 48 px caption
// gives 74 px.
int DataGrid::minimumWidth(int column) const
{
    int width = fontMetrics().horizontalAdvance(m_model->column(column).caption) + CaptionPadding;
    if (isFooterVisible()) {
        const QString total = m_model->footerText(column);
        if (!total.isEmpty())
            width = std::max(width, fontMetrics().horizontalAdvance(total) + FooterPadding);
    }
    return width;
}

// resizeSection emits sectionResized, which calls back here; the flag stops that re-entry. Hidden
// columns are left at size 0.
void DataGrid::keepMinimumWidth(int column)
{
    QHeaderView *header = m_view->horizontalHeader();
    if (m_keepingWidths || header->isSectionHidden(column))
        return;
    const int minimum = minimumWidth(column);
    if (header->sectionSize(column) < minimum) {
        m_keepingWidths = true;
        header->resizeSection(column, minimum);
        m_keepingWidths = false;
    }
}

void DataGrid::keepMinimumWidths()
{
    for (int column = 0; column < m_model->columnCount(); ++column)
        keepMinimumWidth(column);
    m_footer->update();
}

// Widens, never narrows, each visible column to its widest text over the first 50 rows plus 12 px:
// text 150 px wide gives 162 px. It runs once per width point size; attachLayoutFile and
// changeEvent make it run again.
void DataGrid::fitFirstPage()
{
    const int rows = std::min(m_model->rowCount(), FirstPageRows);
    // With no rows the size is not marked as fitted, so the next rowsInserted or reset tries
    // again.
    if (m_fittedPointSize == m_widthPointSize || rows == 0)
        return;
    m_fittedPointSize = m_widthPointSize;
    QHeaderView *header = m_view->horizontalHeader();
    const QFontMetrics metrics = fontMetrics();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        int widest = 0;
        for (int row = 0; row < rows; ++row)
            widest = std::max(widest, metrics.horizontalAdvance(m_model->index(row, column).data().toString()));
        int wanted = widest + FooterPadding;
        if (m_model->column(column).kind == ColumnKind::Text)
            wanted = std::min(wanted, designedWidth(column) * TextWidening);
        if (header->sectionSize(column) < wanted)
            header->resizeSection(column, wanted);
    }
}

// A new font scales every visible column from the old size to the new one, e.g. 100 px at 9 points
// becomes 133 px at 12, then re-checks minimums and refits the first page at the new size.
void DataGrid::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    // Rows as high as the text, whatever size the grid was made at.
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    if (pointSize() == m_widthPointSize)
        return;
    // Every column keeps its share of the text it shows at the new size.
    QHeaderView *header = m_view->horizontalHeader();
    const int from = std::exchange(m_widthPointSize, pointSize());
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (!header->isSectionHidden(column))
            header->resizeSection(column, atPointSize(header->sectionSize(column), from, m_widthPointSize));
    }
    keepMinimumWidths();
    fitFirstPage();
}

// Designed width and designed visibility for every column, then the minimums.
void DataGrid::applyColumnDefaults()
{
    QHeaderView *header = m_view->horizontalHeader();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        header->resizeSection(column, designedWidth(column));
        header->setSectionHidden(column, !m_model->column(column).visible);
    }
    keepMinimumWidths();
}

// Moving each logical column to its own number in turn puts all sections back in model order; the
// sort is cleared as well.
void DataGrid::resetLayout()
{
    QHeaderView *header = m_view->horizontalHeader();
    for (int column = 0; column < m_model->columnCount(); ++column)
        header->moveSection(header->visualIndex(column), column);
    applyColumnDefaults();
    header->setSortIndicator(-1, Qt::AscendingOrder);
}

// The path is kept so that the destructor writes the layout back to the same file.
void DataGrid::attachLayoutFile(const QString &layoutFilePath)
{
    m_layoutFile = layoutFilePath;
    restoreLayout(IniFile(layoutFilePath), layoutSection());
    // Widths restored (or designed) for another font or other values still show the first page whole.
    m_fittedPointSize = 0;
    fitFirstPage();
}

// Each column's entry reads "position,width,shown" with the width in design-size pixels, e.g.
// "2,120,1". An entry without exactly three parts leaves that column as it is.
void DataGrid::restoreLayout(const IniFile &file, const QString &section)
{
    QHeaderView *header = m_view->horizontalHeader();
    struct Saved
    {
        int column;
        int position;
    };
    QList<Saved> order;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const QStringList parts = file.read(section, m_model->column(column).field).split(u',');
        if (parts.size() != 3)
            continue;
        bool positionOk = false;
        bool widthOk = false;
        const int position = parts.at(0).trimmed().toInt(&positionOk);
        const int width = parts.at(1).trimmed().toInt(&widthOk);
        // Only an exact "0" hides; any other third part shows the column.
        header->setSectionHidden(column, parts.at(2).trimmed() == u"0"_s);
        if (widthOk && width > 0)
            header->resizeSection(column, atPointSize(width, DesignPointSize, m_widthPointSize));
        if (positionOk)
            order << Saved { column, position };
    }
    // Columns added since the file was written keep their designed place after the saved ones.
    std::stable_sort(
        order.begin(), order.end(), [](const Saved &a, const Saved &b) { return a.position < b.position; });
    for (int target = 0; target < order.size(); ++target)
        header->moveSection(header->visualIndex(order.at(target).column), target);
    // A file that hides every column is not followed, so the list never opens empty of columns.
    if (visibleColumnsInOrder().isEmpty())
        applyColumnDefaults();
    keepMinimumWidths();

    // An unknown or empty field gives no column, and the list keeps its current sort.
    const int sortColumn = m_model->columnOf(file.read(section, SortFieldKey));
    if (sortColumn >= 0) {
        const Qt::SortOrder sortOrder
            = file.read(section, SortOrderKey) == u"1"_s ? Qt::DescendingOrder : Qt::AscendingOrder;
        // The list opens on the first row of its saved order, not on the row that led before it.
        m_view->setCurrentIndex({});
        header->setSortIndicator(sortColumn, sortOrder);
    }
}

// Widths are written back at the design size, so the file does not depend on the font: 133 px at
// 12 points is stored as (1197 + 6) / 12 = 100.
void DataGrid::saveLayout(const IniFile &file, const QString &section) const
{
    QDir().mkpath(QFileInfo(file.path()).absolutePath());
    const QHeaderView *header = m_view->horizontalHeader();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        // A hidden section reports size 0: it comes back at its designed width.
        const int width = header->sectionSize(column);
        file.write(section, m_model->column(column).field,
            u"%1,%2,%3"_s.arg(header->visualIndex(column))
                .arg(width > 0 ? atPointSize(width, m_widthPointSize, DesignPointSize) : m_model->column(column).width)
                .arg(header->isSectionHidden(column) ? 0 : 1));
    }
    const int sortColumn = header->sortIndicatorSection();
    const bool sorted = sortColumn >= 0 && sortColumn < m_model->columnCount();
    // An unsorted list stores an empty field, which restoreLayout then ignores.
    file.write(section, SortFieldKey, sorted ? m_model->column(sortColumn).field : QString());
    file.write(section, SortOrderKey, header->sortIndicatorOrder() == Qt::DescendingOrder ? u"1"_s : u"0"_s);
}

// False for a field the grid does not have.
bool DataGrid::isColumnVisible(const QString &field) const
{
    const int column = m_model->columnOf(field);
    return column >= 0 && !m_view->horizontalHeader()->isSectionHidden(column);
}

void DataGrid::setColumnVisible(const QString &field, bool visible)
{
    const int column = m_model->columnOf(field);
    if (column >= 0) {
        m_view->horizontalHeader()->setSectionHidden(column, !visible);
        keepMinimumWidth(column);
    }
    m_footer->update();
}

// Logical column numbers of the shown sections, left to right as on screen.
QList<int> DataGrid::visibleColumnsInOrder() const
{
    const QHeaderView *header = m_view->horizontalHeader();
    QList<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns << logical;
    }
    return columns;
}

// Lists every column in model order, not screen order, each with a tick for its visibility.
void DataGrid::showHeaderMenu(const QPoint &position)
{
    QMenu menu(this);
    // A pop-up is a window of its own and would not take the grid's font size.
    menu.setFont(font());
    const QList<int> shown = visibleColumnsInOrder();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        QAction *action = menu.addAction(m_model->column(column).caption);
        action->setCheckable(true);
        const bool visible = !m_view->horizontalHeader()->isSectionHidden(column);
        action->setChecked(visible);
        action->setEnabled(!(visible && shown.size() == 1)); // the last shown column stays
        connect(action, &QAction::toggled, this, [this, column](bool on) {
            m_view->horizontalHeader()->setSectionHidden(column, !on);
            // A section brought back narrower than 20 px returns at its designed width.
            if (on && m_view->horizontalHeader()->sectionSize(column) < 20)
                m_view->horizontalHeader()->resizeSection(column, designedWidth(column));
            keepMinimumWidth(column);
            m_footer->update();
        });
    }
    menu.addSeparator();
    connect(menu.addAction(u"恢复默认布局"_s), &QAction::triggered, this, &DataGrid::resetLayout);
    // exec blocks until the menu closes; the menu and its actions live on the stack and go with
    // it.
    menu.exec(m_view->horizontalHeader()->mapToGlobal(position));
}

bool DataGrid::hasCurrentRow() const
{
    return currentRow() >= 0;
}

int DataGrid::currentRow() const
{
    const QModelIndex index = m_view->currentIndex();
    return index.isValid() ? index.row() : -1;
}

// With no current row, the model is asked for row -1.
QVariant DataGrid::currentKey() const
{
    return m_model->key(currentRow());
}

QVariant DataGrid::currentValue(const QString &field) const
{
    return m_model->rawValue(currentRow(), field);
}

// Up to `values` non-empty texts of the visible columns in screen order, skipping RecId columns,
// joined by two spaces; empty when no row is current.
QString DataGrid::currentRowSummary(int values) const
{
    const int row = currentRow();
    QStringList shown;
    for (const int column : visibleColumnsInOrder()) {
        if (row < 0 || shown.size() >= values)
            break;
        if (definition().columns.at(column).kind == ColumnKind::RecId)
            continue;
        const QString text = m_model->index(row, column).data(Qt::DisplayRole).toString().trimmed();
        if (!text.isEmpty())
            shown << text;
    }
    return shown.join(u"  "_s);
}

// `placeholder` is the row the cursor was parked on. The lookup runs on a later turn of the event
// loop, and is dropped if the cursor has left that row, both before it starts and when its answer
// arrives. findRowOfKey answers at once or, through the callback, later.
void DataGrid::keepRowLater(const QVariant &key, const QPersistentModelIndex &placeholder)
{
    const auto select = [this, key, placeholder] {
        // The user has moved on meanwhile, or the list was read anew.
        const auto movedOn = [this, placeholder] {
            return !placeholder.isValid() || m_view->currentIndex() != placeholder;
        };
        if (movedOn())
            return;
        const auto selectFound = [this, movedOn](int row) {
            if (row >= 0 && !movedOn()) {
                selectRow(row);
                Q_EMIT currentRowChanged(row);
            }
        };
        if (const std::optional<int> row = m_model->findRowOfKey(key, selectFound))
            selectFound(*row);
    };
    if (m_model->rowsCounted()) {
        QTimer::singleShot(0, this, select);
        return;
    }
    // Once the rows are counted, so the lookup does not wait for the count.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(m_model, &GridModel::rowsCountedChanged, this, [once, select] {
        disconnect(*once);
        select();
    });
}

// True only when the row is found at once. A pending lookup leaves the key in m_keyToSelect, so a
// reset meanwhile still aims at it; a negative row means the key is not in the list.
bool DataGrid::selectKey(const QVariant &key)
{
    // A far row's place is counted apart, so that the window answers meanwhile.
    m_keyToSelect = {};
    const std::optional<int> row = m_model->findRowOfKey(key, [this](int found) {
        m_keyToSelect = {};
        if (found >= 0)
            selectRow(found);
    });
    if (!row) {
        m_keyToSelect = key;
        return false;
    }
    if (*row < 0)
        return false;
    selectRow(*row);
    return true;
}

// The flag stays set until the sort is finished and the rows are counted; sortingChanged and
// rowsCountedChanged then call lastRowWhenReady again.
void DataGrid::goToLastRow()
{
    m_toLastRow = true;
    if (!m_model->isSorting())
        m_model->fetchMore({});
    lastRowWhenReady();
}

void DataGrid::lastRowWhenReady()
{
    // An empty list clears the request without selecting anything.
    if (m_toLastRow && !m_model->isSorting() && m_model->rowsCounted()) {
        m_toLastRow = false;
        if (m_model->rowCount() > 0)
            selectRow(m_model->rowCount() - 1);
    }
    updateNotice();
}

// A read error is shown before a pending sort.
QString DataGrid::notice() const
{
    if (!m_model->readError().isEmpty())
        return u"读取数据失败："_s + m_model->readError();
    if (m_model->isSorting() || m_toLastRow)
        return u"排序中…"_s;
    return {};
}

void DataGrid::updateNotice()
{
    const QString text = notice();
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
    if (text.isEmpty())
        return;
    // Over the top of the rows, centred, at most as wide as they are.
    const QWidget *rows = m_view->viewport();
    // At least 40 px, even in a very narrow list.
    const int widest = std::max(rows->width() - 16, 40);
    // One line where it fits (its padding and border included), wrapped at the list's width otherwise.
    const int wanted = m_notice->fontMetrics().horizontalAdvance(text) + 30;
    m_notice->setWordWrap(wanted > widest);
    m_notice->setFixedWidth(std::min(wanted, widest));
    m_notice->adjustSize();
    // Near the top: 24 px down, or a quarter of the height in a short list.
    m_notice->move((rows->width() - m_notice->width()) / 2, std::min(24, rows->height() / 4));
    m_notice->raise();
}

void DataGrid::selectRow(int row)
{
    const QModelIndex index = m_model->index(row, firstShownColumn());
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
}

void DataGrid::reload()
{
    m_model->reload();
}

void DataGrid::setQuery(ListQuery query, ListFilter filter)
{
    m_model->setQuery(std::move(query), std::move(filter));
}

void DataGrid::setFilter(ListFilter filter)
{
    m_model->setFilter(std::move(filter));
}

// The wish is kept apart from the model's totals, so the footer appears once the model has some.
void DataGrid::setFooterVisible(bool visible)
{
    m_footerWanted = visible;
    m_model->setFootersEnabled(visible);
    m_footer->setVisible(visible && m_model->hasFooters());
    keepMinimumWidths();
}

bool DataGrid::isFooterVisible() const
{
    return m_footerWanted && m_model->hasFooters();
}

QString DataGrid::footerText(const QString &field) const
{
    return m_model->footerText(m_model->columnOf(field));
}

// The rows come from the model's reader with the fields asked for, not from the cells the view has
// shown.
ListTable DataGrid::readAll(const QStringList &fields) const
{
    return m_model->reader().readAll(fields);
}

// Any key other than Control cancels a pending Ctrl+End; Enter on a current row is taken as
// activation and kept from the view.
bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        updateNotice();
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The view's own Ctrl+End stops at the last row read so far.
        if (key->key() == Qt::Key_End && (key->modifiers() & Qt::ControlModifier)) {
            goToLastRow();
            return true;
        }
        if (m_toLastRow && key->key() != Qt::Key_Control) {
            m_toLastRow = false; // the user moved on
            updateNotice();
        }
        if (IsPlainEnter(key) && hasCurrentRow()) {
            Q_EMIT rowActivated(currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
