/*
 * Edits a report layout in a dialog with column, text and page tabs beside a live preview of the
 * first page. Every control change passes through apply. apply edits a copy of the current layout
 * and, when the copy differs, appends it to a history list. undo and redo move the position in
 * that list. showLayout then refills every control and the preview from the layout at that
 * position. While controls are being refilled m_showing is set, so their change signals create no
 * history steps. The preview reports dragged column edges back as new widths through
 * columnResized.
 */
#include "reportdesigner.h"

#include "reports/displayformat.h"
#include "widgets/reportrenderer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One combo box entry: the shown text and the enum value stored as the item's data.
struct Choice
{
    const char16_t *text;
    int value;
};

constexpr Choice Papers[] = {
    { u"A4", int(ReportLayout::Paper::A4) },
    { u"A5", int(ReportLayout::Paper::A5) },
    { u"Letter", int(ReportLayout::Paper::Letter) },
    { u"B5", int(ReportLayout::Paper::B5) },
};

constexpr Choice Alignments[] = {
    { u"左对齐", int(ReportColumn::Align::Left) },
    { u"居中", int(ReportColumn::Align::Center) },
    { u"右对齐", int(ReportColumn::Align::Right) },
};

// The value goes into item data, where select and currentData find it again.
void fill(QComboBox *box, std::initializer_list<Choice> choices)
{
    for (const Choice &choice : choices)
        box->addItem(QString::fromUtf16(choice.text), choice.value);
}

void select(QComboBox *box, int value)
{
    // findData gives -1 for a value not in the box. qMax then selects the first item instead of
    // leaving the box empty.
    box->setCurrentIndex(qMax(0, box->findData(value)));
}

QDoubleSpinBox *spin(double min, double max, double step, const QString &suffix)
{
    auto *box = new QDoubleSpinBox;
    box->setRange(min, max);
    box->setSingleStep(step);
    // Steps below 1 get two decimals and whole steps none, so a margin shows as 12.50 mm and a
    // point size as 10.
    box->setDecimals(step < 1 ? 2 : 0);
    box->setSuffix(suffix);
    // With keyboard tracking off, valueChanged fires once typing is finished instead of on every
    // key, so a typed value makes one history step.
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

ReportDesigner::ReportDesigner(const QString &caption, ReportLayout layout, QList<Field> fields, RowSource rows,
    QWidget *parent)
    : QDialog(parent)
    , m_fields(std::move(fields))
    , m_rows(std::move(rows))
    , m_history { std::move(layout) }
{
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    auto *tabs = new QTabWidget;
    tabs->addTab(buildColumnPanel(), u"表格列"_s);
    tabs->addTab(buildTextPanel(), u"标题与页眉页脚"_s);
    tabs->addTab(buildPagePanel(), u"页面"_s);

    m_undo = new QPushButton(u"撤销(&U)"_s);
    m_redo = new QPushButton(u"重做(&R)"_s);
    auto *close = new QPushButton(u"关闭(&C)"_s);
    connect(m_undo, &QPushButton::clicked, this, &ReportDesigner::undo);
    connect(m_redo, &QPushButton::clicked, this, &ReportDesigner::redo);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    new QShortcut(QKeySequence::Undo, this, [this] { undo(); });
    new QShortcut(QKeySequence::Redo, this, [this] { redo(); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_undo);
    buttons->addWidget(m_redo);
    buttons->addStretch();
    buttons->addWidget(close);

    auto *controls = new QWidget;
    auto *controlLayout = new QVBoxLayout(controls);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    controlLayout->addWidget(tabs);
    controlLayout->addLayout(buttons);

    m_preview = new PagePreview;
    connect(m_preview, &PagePreview::columnResized, this, &ReportDesigner::setColumnWidth);
    auto *previewBox = new QGroupBox(u"第一页预览（拖动列的右边线可改列宽）"_s);
    auto *previewLayout = new QVBoxLayout(previewBox);
    previewLayout->addWidget(m_preview);

    auto *splitter = new QSplitter;
    splitter->addWidget(controls);
    splitter->addWidget(previewBox);
    splitter->setStretchFactor(1, 1);
    auto *main = new QVBoxLayout(this);
    main->addWidget(splitter);
    resize(1100, 720);

    // The column form is filled only once a column is selected. The first column is therefore
    // selected after the layout is shown.
    showLayout();
    if (!this->layout().columns.isEmpty())
        selectColumn(0);
}

QWidget *ReportDesigner::buildPagePanel()
{
    auto *panel = new QWidget;
    auto *form = new QFormLayout(panel);
    m_paper = new QComboBox;
    fill(m_paper, { Papers[0], Papers[1], Papers[2], Papers[3] });
    m_orientation = new QComboBox;
    fill(m_orientation, { { u"纵向", int(ReportLayout::Orientation::Portrait) }, { u"横向", int(ReportLayout::Orientation::Landscape) } });
    form->addRow(u"纸张:"_s, m_paper);
    form->addRow(u"方向:"_s, m_orientation);
    const QString names[] = { u"左边距:"_s, u"上边距:"_s, u"右边距:"_s, u"下边距:"_s };
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = spin(0, 60, 0.5, u" mm"_s);
        form->addRow(names[i], m_margins[i]);
        // Box i writes one of four fields in the order left, top, right, bottom, the same order
        // showLayout reads them in.
        connect(m_margins[i], &QDoubleSpinBox::valueChanged, this, [this, i](double value) {
            apply([i, value](ReportLayout &l) {
                double *margins[] = { &l.marginLeftMm, &l.marginTopMm, &l.marginRightMm, &l.marginBottomMm };
                *margins[i] = value;
            });
        });
    }
    // activated fires only on a user's choice, not when showLayout calls setCurrentIndex.
    connect(m_paper, &QComboBox::activated, this, [this] {
        const auto paper = ReportLayout::Paper(m_paper->currentData().toInt());
        apply([paper](ReportLayout &l) { l.paper = paper; });
    });
    connect(m_orientation, &QComboBox::activated, this, [this] {
        const auto orientation = ReportLayout::Orientation(m_orientation->currentData().toInt());
        apply([orientation](ReportLayout &l) { l.orientation = orientation; });
    });
    return panel;
}

QWidget *ReportDesigner::buildTextPanel()
{
    auto *panel = new QWidget;
    auto *form = new QFormLayout(panel);
    m_title = new QLineEdit;
    m_titleSize = spin(6, 48, 1, u" 磅"_s);
    m_titleBold = new QCheckBox(u"粗体"_s);
    m_bodySize = spin(6, 24, 1, u" 磅"_s);
    m_header = new QLineEdit;
    m_footer = new QLineEdit;
    form->addRow(u"标题:"_s, m_title);
    form->addRow(u"标题字号:"_s, m_titleSize);
    form->addRow(QString(), m_titleBold);
    form->addRow(u"表格字号:"_s, m_bodySize);
    form->addRow(u"页眉:"_s, m_header);
    form->addRow(u"页脚:"_s, m_footer);

    // Fields go in at the cursor of the header or footer that last had the focus (the click on the
    // button takes it away).
    auto *fieldRow = new QHBoxLayout;
    const std::pair<QString, QString> tokens[] = {
        { u"插入页码"_s, ReportLayout::PageToken },
        { u"插入总页数"_s, ReportLayout::PagesToken },
        { u"插入打印日期"_s, ReportLayout::DateToken },
    };
    for (const auto &[text, token] : tokens) {
        auto *button = new QPushButton(text);
        connect(button, &QPushButton::clicked, this, [this, token] {
            // If neither the header nor the footer has had focus yet, tokens go into the footer.
            QLineEdit *target = m_tokenTarget ? m_tokenTarget.data() : m_footer;
            target->insert(token);
            target->setFocus(Qt::OtherFocusReason);
            // insert does not emit editingFinished. It is emitted by hand so the new text is
            // committed through apply as one step.
            Q_EMIT target->editingFinished();
        });
        fieldRow->addWidget(button);
    }
    form->addRow(QString(), fieldRow);
    form->addRow(QString(), new QLabel(u"页码写作 [Page]，总页数写作 [Pages]，日期写作 [Date]。"_s));

    // Only the header and footer become the target, so focus moving to a token button keeps the
    // last one.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now == m_header || now == m_footer)
            m_tokenTarget = static_cast<QLineEdit *>(now);
    });
    // Text is committed on editingFinished, so one round of typing makes one undo step.
    connect(m_title, &QLineEdit::editingFinished, this, [this] {
        apply([text = m_title->text()](ReportLayout &l) { l.title = text; });
    });
    connect(m_header, &QLineEdit::editingFinished, this, [this] {
        apply([text = m_header->text()](ReportLayout &l) { l.pageHeader = text; });
    });
    connect(m_footer, &QLineEdit::editingFinished, this, [this] {
        apply([text = m_footer->text()](ReportLayout &l) { l.pageFooter = text; });
    });
    connect(m_titleSize, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        apply([value](ReportLayout &l) { l.titlePointSize = value; });
    });
    connect(m_bodySize, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        apply([value](ReportLayout &l) { l.bodyPointSize = value; });
    });
    connect(m_titleBold, &QCheckBox::toggled, this, [this](bool on) {
        apply([on](ReportLayout &l) { l.titleBold = on; });
    });
    return panel;
}

QWidget *ReportDesigner::buildColumnPanel()
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);

    auto *addRow = new QHBoxLayout;
    m_newField = new QComboBox;
    for (const Field &field : m_fields)
        m_newField->addItem(field.caption.isEmpty() ? field.field : field.caption, field.field);
    auto *add = new QPushButton(u"添加列"_s);
    connect(add, &QPushButton::clicked, this, [this] { addColumn(m_newField->currentData().toString()); });
    addRow->addWidget(new QLabel(u"字段:"_s));
    addRow->addWidget(m_newField, 1);
    addRow->addWidget(add);
    layout->addLayout(addRow);

    m_columns = new QListWidget;
    // Dragging reorders the list widget itself. rowsMoved then rebuilds the layout's column order
    // in commitColumnsOrder.
    m_columns->setDragDropMode(QAbstractItemView::InternalMove);
    connect(m_columns, &QListWidget::currentRowChanged, this, [this] { showColumn(); });
    connect(m_columns->model(), &QAbstractItemModel::rowsMoved, this, [this] { commitColumnsOrder(); });
    auto *up = new QPushButton(u"上移"_s);
    auto *down = new QPushButton(u"下移"_s);
    auto *remove = new QPushButton(u"删除列"_s);
    connect(up, &QPushButton::clicked, this, [this] {
        const int row = currentColumn();
        if (row > 0)
            moveColumn(row, row - 1);
    });
    connect(down, &QPushButton::clicked, this, [this] {
        const int row = currentColumn();
        if (row >= 0 && row + 1 < this->layout().columns.size())
            moveColumn(row, row + 1);
    });
    connect(remove, &QPushButton::clicked, this, [this] { removeColumn(currentColumn()); });
    auto *listButtons = new QVBoxLayout;
    listButtons->addWidget(up);
    listButtons->addWidget(down);
    listButtons->addWidget(remove);
    listButtons->addStretch();
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(m_columns, 1);
    listRow->addLayout(listButtons);
    layout->addLayout(listRow, 1);

    auto *box = new QGroupBox(u"所选列"_s);
    auto *form = new QFormLayout(box);
    m_caption = new QLineEdit;
    m_width = spin(3, 300, 0.5, u" mm"_s);
    m_align = new QComboBox;
    fill(m_align, { Alignments[0], Alignments[1], Alignments[2] });
    m_format = new QComboBox;
    m_format->setEditable(true);
    m_format->addItem(u"(原样)"_s, QString());
    m_format->addItem(u"金额 0.00;-0.00"_s, DisplayFormat::Amount);
    m_format->addItem(u"金额(千分位) ,0.00;-,0.00"_s, DisplayFormat::GroupedAmount);
    m_format->addItem(u"日期 yyyy-MM-dd"_s, DisplayFormat::Date);
    m_format->addItem(u"日期时间 yyyy-MM-dd HH:mm:ss"_s, DisplayFormat::DateTime);
    m_wrap = new QCheckBox(u"长文本自动换行"_s);
    m_cellSize = spin(0, 24, 1, u" 磅"_s);
    // 0 is shown as "同表格字号", meaning the column uses the table's font size.
    m_cellSize->setSpecialValueText(u"同表格字号"_s);
    form->addRow(u"标题:"_s, m_caption);
    form->addRow(u"宽度:"_s, m_width);
    form->addRow(u"对齐:"_s, m_align);
    form->addRow(u"格式:"_s, m_format);
    form->addRow(u"字号:"_s, m_cellSize);
    form->addRow(QString(), m_wrap);
    layout->addWidget(box);

    // Shared by the column controls. It does nothing when no column is selected or the form is
    // being refilled, and otherwise edits the column at the current index in apply's copy.
    auto editColumn = [this](auto change) {
        const int index = currentColumn();
        if (index < 0 || m_showing)
            return;
        apply([index, change](ReportLayout &l) { change(l.columns[index]); });
    };
    connect(m_caption, &QLineEdit::editingFinished, this, [this, editColumn] {
        editColumn([text = m_caption->text()](ReportColumn &c) { c.caption = text; });
    });
    // Typed widths go through setColumnWidth, so they are rounded and bounded exactly like dragged
    // widths.
    connect(m_width, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!m_showing)
            setColumnWidth(currentColumn(), value);
    });
    connect(m_align, &QComboBox::activated, this, [this, editColumn] {
        editColumn([align = ReportColumn::Align(m_align->currentData().toInt())](ReportColumn &c) { c.align = align; });
    });
    auto formatChosen = [this, editColumn] {
        // When the shown text equals the current item's label, that item's data is stored: "(原样)"
        // stores an empty format and the amount entry stores DisplayFormat::Amount. Any other
        // typed text is stored trimmed as the format itself.
        const int index = m_format->currentIndex();
        const QString format = index >= 0 && m_format->itemText(index) == m_format->currentText()
            ? m_format->itemData(index).toString()
            : m_format->currentText().trimmed();
        editColumn([format](ReportColumn &c) { c.format = format; });
    };
    connect(m_format, &QComboBox::activated, this, formatChosen);
    connect(m_format->lineEdit(), &QLineEdit::editingFinished, this, formatChosen);
    connect(m_cellSize, &QDoubleSpinBox::valueChanged, this, [editColumn](double value) {
        editColumn([value](ReportColumn &c) { c.pointSize = value; });
    });
    connect(m_wrap, &QCheckBox::toggled, this, [editColumn](bool on) {
        editColumn([on](ReportColumn &c) { c.wrap = on; });
    });
    return panel;
}

void ReportDesigner::apply(const std::function<void(ReportLayout &)> &edit)
{
    // Signals raised while showLayout or showColumn fill the controls are ignored here.
    if (m_showing)
        return;
    ReportLayout next = layout();
    edit(next);
    // An edit that changes nothing adds no step, so committing unchanged text leaves the history
    // as it is.
    if (next == layout())
        return;
    // With five entries at position 2, entries 3 and 4 are dropped before the new layout becomes
    // entry 3.
    m_history.resize(m_position + 1); // an edit after undo drops the steps undone
    m_history.push_back(std::move(next));
    ++m_position;
    showLayout();
}

void ReportDesigner::addColumn(const QString &field)
{
    if (field.isEmpty())
        return;
    apply([this, field](ReportLayout &l) {
        l.columns.append(ReportColumn { .caption = captionOf(field), .field = field });
    });
    // The new column is appended, so the last index selects it.
    selectColumn(int(layout().columns.size()) - 1);
}

void ReportDesigner::removeColumn(int index)
{
    if (index < 0 || index >= layout().columns.size())
        return;
    apply([index](ReportLayout &l) { l.columns.removeAt(index); });
    // The same index stays selected, or the new last column when the removed one was last. With no
    // columns left this is -1, which disables the column form.
    selectColumn(qMin(index, int(layout().columns.size()) - 1));
}

void ReportDesigner::moveColumn(int from, int to)
{
    const int count = int(layout().columns.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    apply([from, to](ReportLayout &l) { l.columns.move(from, to); });
    selectColumn(to);
}

void ReportDesigner::setColumnWidth(int index, double widthMm)
{
    if (index < 0 || index >= layout().columns.size())
        return;
    // Widths are rounded to the nearest half millimetre and kept within 3 to 300 mm, so 47.3
    // becomes 47.5 and 1.2 becomes 3.
    apply([index, widthMm](ReportLayout &l) { l.columns[index].widthMm = qBound(3.0, qRound(widthMm * 2) / 2.0, 300.0); });
}

void ReportDesigner::undo()
{
    if (!canUndo())
        return;
    // showLayout rebuilds the list, so the selected column is remembered first. It is then clamped
    // in case the undone step had added the last column.
    const int column = currentColumn();
    --m_position;
    showLayout();
    selectColumn(qMin(column, int(layout().columns.size()) - 1));
}

void ReportDesigner::redo()
{
    if (!canRedo())
        return;
    const int column = currentColumn();
    ++m_position;
    showLayout();
    selectColumn(qMin(column, int(layout().columns.size()) - 1));
}

int ReportDesigner::currentColumn() const
{
    // -1 when no column is selected.
    return m_columns->currentRow();
}

void ReportDesigner::selectColumn(int index)
{
    m_columns->setCurrentRow(index);
    // setCurrentRow emits nothing when the row is unchanged, so the form is refreshed explicitly.
    showColumn();
}

QString ReportDesigner::captionOf(const QString &field) const
{
    for (const Field &entry : m_fields) {
        if (entry.field == field)
            return entry.caption.isEmpty() ? field : entry.caption;
    }
    return field;
}

void ReportDesigner::showLayout()
{
    const ReportLayout &l = layout();
    // Setting the controls below emits their change signals, and this flag keeps those from
    // reaching apply.
    m_showing = true;
    select(m_paper, int(l.paper));
    select(m_orientation, int(l.orientation));
    const double margins[] = { l.marginLeftMm, l.marginTopMm, l.marginRightMm, l.marginBottomMm };
    for (int i = 0; i < 4; ++i)
        m_margins[i]->setValue(margins[i]);
    m_title->setText(l.title);
    m_titleSize->setValue(l.titlePointSize);
    m_titleBold->setChecked(l.titleBold);
    m_bodySize->setValue(l.bodyPointSize);
    m_header->setText(l.pageHeader);
    m_footer->setText(l.pageFooter);
    // clear resets the current row, so it is read first and clamped afterwards. With row 3 current
    // and the columns shrinking from four to three, row 2 becomes current.
    const int current = m_columns->currentRow();
    m_columns->clear();
    for (const ReportColumn &column : l.columns)
        m_columns->addItem(column.caption + u"  ["_s + column.field + u']');
    m_columns->setCurrentRow(qMin(current, int(m_columns->count()) - 1));
    m_showing = false;
    // The flag is already cleared here. showColumn sets it itself and restores the previous value
    // afterwards.
    showColumn();
    m_undo->setEnabled(canUndo());
    m_redo->setEnabled(canRedo());

    QStringList fields;
    for (const ReportColumn &column : l.columns)
        fields << column.field;
    // Without a row source, the preview gets a table with the column fields and no rows.
    m_preview->show(l, m_rows ? m_rows(fields) : ListTable { fields, {} });
}

void ReportDesigner::showColumn()
{
    const int index = currentColumn();
    // With no valid column, every column control is disabled and left as it was.
    const bool has = index >= 0 && index < layout().columns.size();
    for (QWidget *field : std::initializer_list<QWidget *> { m_caption, m_width, m_align, m_format, m_wrap, m_cellSize })
        field->setEnabled(has);
    if (!has)
        return;
    const ReportColumn &column = layout().columns.at(index);
    // The previous value is restored, not simply cleared. When showLayout's setCurrentRow triggers
    // this through currentRowChanged, the flag must stay set.
    const bool wasShowing = m_showing;
    m_showing = true;
    m_caption->setText(column.caption);
    m_width->setValue(column.widthMm);
    select(m_align, int(column.align));
    // A format that matches a preset's data selects that preset. Any other format is shown as
    // typed text in the editable box.
    const int format = m_format->findData(column.format);
    if (format >= 0)
        m_format->setCurrentIndex(format);
    else
        m_format->setEditText(column.format);
    m_wrap->setChecked(column.wrap);
    m_cellSize->setValue(column.pointSize);
    m_showing = wasShowing;
}

void ReportDesigner::commitColumnsOrder()
{
    // The list was reordered by dragging: its captions say which column went where.
    QList<ReportColumn> reordered;
    const QList<ReportColumn> &columns = layout().columns;
    // Marks columns already matched, so two columns with the same caption and field are each taken
    // once, in their old relative order.
    QList<bool> used(columns.size(), false);
    for (int row = 0; row < m_columns->count(); ++row) {
        const QString text = m_columns->item(row)->text();
        for (int c = 0; c < columns.size(); ++c) {
            const ReportColumn &column = columns.at(c);
            if (!used[c] && column.caption + u"  ["_s + column.field + u']' == text) {
                used[c] = true;
                reordered << column;
                break;
            }
        }
    }
    // If any column went unmatched, the layout is left unchanged.
    if (reordered.size() != columns.size())
        return;
    // apply rebuilds the list through showLayout, so the dragged row is remembered and selected
    // again afterwards.
    const int row = m_columns->currentRow();
    apply([reordered](ReportLayout &l) { l.columns = reordered; });
    selectColumn(row);
}

PagePreview::PagePreview(QWidget *parent)
    : QWidget(parent)
{
    // Mouse tracking delivers moves with no button pressed, so the cursor can change over column
    // edges.
    setMouseTracking(true);
    setMinimumSize(240, 320);
}

void PagePreview::show(const ReportLayout &layout, const ListTable &rows)
{
    ReportRenderer renderer(layout, rows);
    // Only page 0 is rendered, at the fixed Dpi. The edges are the x positions of the column
    // boundaries in that image's pixels.
    m_image = renderer.pageImage(0, Dpi);
    m_edges = renderer.columnEdges(Dpi);
    m_widthsMm.clear();
    for (const ReportColumn &column : layout.columns)
        m_widthsMm.push_back(column.widthMm);
    update();
}

QRectF PagePreview::pageRect() const
{
    if (m_image.isNull())
        return {};
    // The image is fitted inside the widget less a 4-pixel border on each side and centred. An
    // 800×1100 image in a 408×568 widget is drawn 400×550 at (4, 9).
    const QSizeF size = QSizeF(m_image.size()).scaled(QSizeF(this->size()) - QSizeF(8, 8), Qt::KeepAspectRatio);
    return { QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size };
}

int PagePreview::edgeAt(double x) const
{
    const QRectF page = pageRect();
    if (page.isEmpty())
        return -1;
    // Converts edge positions from image pixels to widget pixels.
    const double scale = page.width() / m_image.width();
    // The search starts at edge 1, skipping the left edge of the first column. Edge i is the right
    // edge of column i-1 and counts as hit within 4 pixels.
    for (size_t i = 1; i < m_edges.size(); ++i) {
        if (qAbs(page.left() + m_edges[i] * scale - x) <= 4)
            return int(i) - 1;
    }
    return -1;
}

void PagePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRectF page = pageRect();
    if (page.isEmpty())
        return;
    painter.fillRect(page.translated(3, 3), QColor(0, 0, 0, 60));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(page, m_image);
    painter.setPen(Qt::gray);
    painter.drawRect(page);
}

void PagePreview::mousePressEvent(QMouseEvent *event)
{
    // A press away from any edge stores -1, which makes the release do nothing.
    m_dragColumn = edgeAt(event->position().x());
    m_dragStart = event->position().x();
}

void PagePreview::mouseMoveEvent(QMouseEvent *event)
{
    // The cursor changes only while no drag is under way.
    if (m_dragColumn < 0)
        setCursor(edgeAt(event->position().x()) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void PagePreview::mouseReleaseEvent(QMouseEvent *event)
{
    const int column = m_dragColumn;
    m_dragColumn = -1;
    // Also rejects a column index that the stored widths do not cover.
    if (column < 0 || column >= int(m_widthsMm.size()))
        return;
    // The drawn width may be scaled to fit the page, so the change is measured against it.
    const double scale = pageRect().width() / m_image.width();
    const double drawn = (m_edges[column + 1] - m_edges[column]) * scale;
    if (drawn <= 0)
        return;
    const double moved = event->position().x() - m_dragStart;
    // A movement under one pixel is treated as a click and changes nothing.
    if (qAbs(moved) < 1)
        return;
    // The old width is scaled by the growth of the drawn width. A 30 mm column drawn 60 px wide
    // and dragged 20 px right becomes 30 × 80 / 60 = 40 mm, which setColumnWidth then rounds and
    // bounds.
    Q_EMIT columnResized(column, m_widthsMm[column] * (drawn + moved) / drawn);
}
