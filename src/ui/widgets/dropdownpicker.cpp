/*
 * DropDownPicker is a popup frame that holds a search box, a close button and a DataGrid. Each
 * change of the search text replaces the grid's filter with a "containing" match over the search
 * fields. Down moves from the box into the rows, and Enter or a row activation goes to choose().
 * choose() gathers the row's value for each column plus its key, closes the panel and emits
 * chosen. popup() places the panel under an anchor widget and keeps it on the screen.
 */
#include "dropdownpicker.h"

#include "datagrid.h"
#include "messageservice.h"
#include "windowhelpers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DropDownPicker::DropDownPicker(Database &db, GridDefinition definition, QStringList searchFields, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_searchFields(std::move(searchFields))
{
    setFrameShape(QFrame::StyledPanel);
    // Closing, by the button, by choosing or by a click outside the popup, only hides the panel,
    // so popup() can show the same grid again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    auto *bar = new QHBoxLayout;
    auto *label = new QLabel(u"检索"_s, this);
    m_search = new QLineEdit(this);
    m_search->setClearButtonEnabled(true);
    label->setBuddy(m_search);
    m_close = new QPushButton(u"关闭"_s, this);
    // Keeps Enter in the search box from pressing "关闭".
    m_close->setAutoDefault(false);
    bar->addWidget(label);
    bar->addWidget(m_search, 1);
    bar->addWidget(m_close);
    layout->addLayout(bar);

    m_grid = new DataGrid(db, std::move(definition), this);
    layout->addWidget(m_grid, 1);

    connect(m_search, &QLineEdit::textChanged, this, &DropDownPicker::search);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_grid, &DataGrid::rowActivated, this, &DropDownPicker::choose);
    // Down from the search box walks into the rows; Enter there chooses the current row.
    m_search->installEventFilter(this);
    resize(560, 300);
}

bool DropDownPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Down) {
            m_grid->view()->setFocus();
            return true;
        }
        // With no current row, Enter falls through to the frame's normal handling.
        if (IsPlainEnter(key) && m_grid->hasCurrentRow()) {
            choose(m_grid->currentRow());
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void DropDownPicker::search(const QString &text)
{
    try {
        // Setting the filter re-queries the grid and may throw; the error is shown and the panel
        // stays open with the typed text.
        m_grid->setFilter(ListFilter::containing(m_searchFields, text.trimmed()));
    } catch (const std::exception &error) {
        MessageService::showError(this, error);
    }
}

void DropDownPicker::popup(QWidget *anchor)
{
    QPoint position = anchor->mapToGlobal(QPoint(0, anchor->height()));
    // Widens to the anchor's width but never shrinks below the current width, which is 560 at
    // first.
    resize(qMax(width(), anchor->width()), height());
    if (const QScreen *screen = anchor->screen()) {
        const QRect available = screen->availableGeometry();
        // Flips above the anchor when there is no room below, then clamps x to the usable screen
        // area.
        if (position.y() + height() > available.bottom())
            position.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height());
        position.setX(qBound(available.left(), position.x(), available.right() - width()));
    }
    move(position);
    show();
    m_search->setFocus(Qt::PopupFocusReason);
}

void DropDownPicker::choose(int row)
{
    const GridModel *model = m_grid->model();
    // Ignores stale or invalid rows, such as -1.
    if (row < 0 || row >= model->rowCount())
        return;
    QVariantMap values;
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString &field = model->column(column).field;
        values.insert(field, model->rawValue(row, field));
    }
    // Added after the columns, so the key field always holds model->key(row), even if a column has
    // the same field.
    values.insert(model->definition().query.keyField, model->key(row));
    // The panel is hidden before chosen is emitted, so receivers run with it already closed.
    close();
    Q_EMIT chosen(values);
}
