/*
 * Lists the stored layouts of one report kind and sub-kind in a table, with the kind's categories
 * in a tree beside it. Add, delete, design, details and default commands go straight to the report
 * store, and the table reloads after each one. Designing runs through runDesigner, which edits the
 * layout held by the target and copies the result back. The details dialog saves name, remark and
 * row count itself, and closes only when the store accepts them. An exception thrown by any
 * command is caught and shown as an error.
 */
#include "reportdesigndialog.h"

#include "widgets/gridcolumns.h"
#include "widgets/messageservice.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The enum values double as the grid's column indices in setItem, item and setColumnWidth.
enum Column { NameColumn, DateColumn, DefaultColumn, RowCountColumn, RemarkColumn };

// Every cell is read-only and carries the report id in Qt::UserRole. selectedId and selectReport
// read that id back from the name column.
QTableWidgetItem *cell(const QString &text, qint64 reportId)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(Qt::UserRole, reportId);
    return item;
}

} // namespace

ReportDesignDialog::ReportDesignDialog(Database &db, int typeId, int twoTypeId, const QString &typeName,
    ReportTarget target, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_store(db)
    , m_typeId(typeId)
    , m_twoTypeId(twoTypeId)
    , m_target(std::move(target))
    , m_ownLayout(m_target.builtIn)
{
    setWindowTitle(u"报表设计"_s);
    // Closing does not delete the dialog, so the caller decides its lifetime.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // m_ownLayout was initialised from m_target.builtIn after the move. That works only while it
    // stays declared after m_target.
    if (!m_target.held)
        m_target.held = &m_ownLayout;

    auto *toolBar = new QToolBar;
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    struct Command
    {
        QString toolCaption;
        QString menuCaption;
        void (ReportDesignDialog::*run)();
    };
    const Command commands[] = {
        { u"添加(&A)"_s, u"添加"_s, &ReportDesignDialog::addReport },
        { u"删除(&D)"_s, u"删除"_s, &ReportDesignDialog::deleteReport },
        { u"编辑报表(&M)"_s, u"编辑报表"_s, &ReportDesignDialog::editLayout },
        { u"修改备注(&E) "_s, u"修改备注"_s, &ReportDesignDialog::editDetails },
        { u"设为默认"_s, u"设为默认"_s, &ReportDesignDialog::makeDefault },
    };
    auto *menu = new QMenu(this);
    // Each command goes on the toolbar and into the grid's context menu through the same wrapper.
    // A std::exception from the store is therefore shown in a message instead of leaving the slot.
    for (const Command &command : commands) {
        auto run = [this, method = command.run] {
            try {
                (this->*method)();
            } catch (const std::exception &failure) {
                MessageService::showError(this, failure);
            }
        };
        m_commands << toolBar->addAction(command.toolCaption, this, run);
        // The shortcut comes from the caption's mnemonic, so "添加(&A)" gives Alt+A.
        m_commands.constLast()->setShortcut(QKeySequence::mnemonic(command.toolCaption));
        menu->addAction(command.menuCaption, this, run);
    }
    // Closing accepts the dialog. It is listed in commands() but not added to the context menu.
    m_commands << toolBar->addAction(u"关闭(&C)"_s, this, &QDialog::accept);
    m_commands.constLast()->setShortcut(QKeySequence::mnemonic(u"关闭(&C)"_s));

    m_tree = new QTreeWidget;
    m_tree->setHeaderLabel(u"报表类型"_s);
    m_grid = new QTableWidget(0, 5);
    m_grid->setHorizontalHeaderLabels({ u"报表名称"_s, u"填加日期"_s, u"是否默认"_s, u"打印行数"_s, u"备注"_s });
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setStyleSheet(u"QHeaderView::section { background: %1; }"_s.arg(GridColors::Header.name()));
    m_grid->setColumnWidth(NameColumn, 180);
    m_grid->setColumnWidth(DateColumn, 150);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The click position arrives in viewport coordinates and is mapped to global coordinates for
    // the popup.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
        [this, menu](const QPoint &at) { menu->popup(m_grid->viewport()->mapToGlobal(at)); });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] {
        try {
            editDetails();
        } catch (const std::exception &failure) {
            MessageService::showError(this, failure);
        }
    });
    auto *gridBox = new QWidget;
    auto *gridLayout = new QVBoxLayout(gridBox);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(m_grid);

    auto *splitter = new QSplitter;
    splitter->addWidget(m_tree);
    splitter->addWidget(gridBox);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ 180, 620 });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    layout->addWidget(splitter);
    resize(860, 480);

    QTreeWidgetItem *first = nullptr;
    QTreeWidgetItem *last = nullptr;
    // Each category from ensureCategory becomes a top-level tree item holding its record id. The
    // first becomes current and the last is expanded.
    for (const ReportStore::Category &category : m_store.ensureCategory(typeId, twoTypeId, typeName)) {
        last = new QTreeWidgetItem(m_tree, { category.name });
        last->setData(0, Qt::UserRole, category.recordId);
        if (!first)
            first = last;
    }
    if (last)
        last->setExpanded(true);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { reload(); });
    m_tree->setCurrentItem(first);
    // When there is a first category, setting it current has already reloaded through the signal.
    // With no categories the current item stays null and this is the only call, leaving the grid
    // empty.
    reload();
}

void ReportDesignDialog::reload()
{
    // The selected id is read before the rows are cleared, so the same report can be selected
    // again afterwards.
    const qint64 keep = selectedId();
    m_grid->setRowCount(0);
    if (!m_tree->currentItem())
        return;
    // The rows depend only on the kind and sub-kind, not on which tree item is current. The tree
    // only decides whether anything is listed.
    const std::vector<ReportStore::Entry> entries = m_store.list(m_typeId, m_twoTypeId);
    m_grid->setRowCount(int(entries.size()));
    for (int row = 0; row < int(entries.size()); ++row) {
        const ReportStore::Entry &entry = entries[size_t(row)];
        m_grid->setItem(row, NameColumn, cell(entry.name, entry.reportId));
        m_grid->setItem(row, DateColumn, cell(entry.addDate.toString(u"yyyy-MM-dd HH:mm:ss"_s), entry.reportId));
        QTableWidgetItem *mark = cell(QString(), entry.reportId);
        mark->setCheckState(entry.isDefault ? Qt::Checked : Qt::Unchecked);
        m_grid->setItem(row, DefaultColumn, mark);
        QTableWidgetItem *count = cell(QString::number(entry.printRowCount), entry.reportId);
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->setItem(row, RowCountColumn, count);
        m_grid->setItem(row, RemarkColumn, cell(entry.remark, entry.reportId));
    }
    // If the kept id is 0 or no longer listed, selectReport falls back to the first row.
    selectReport(keep);
}

qint64 ReportDesignDialog::selectedId() const
{
    // With no current row, currentRow is -1 and item returns null, so 0 means nothing is selected.
    // Every command treats 0 that way.
    const QTableWidgetItem *item = m_grid->item(m_grid->currentRow(), NameColumn);
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

void ReportDesignDialog::selectReport(qint64 reportId)
{
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        // Every row has a name item because reload fills all five columns of each row.
        if (m_grid->item(row, NameColumn)->data(Qt::UserRole).toLongLong() == reportId) {
            m_grid->selectRow(row);
            return;
        }
    }
    if (m_grid->rowCount() > 0)
        m_grid->selectRow(0);
}

void ReportDesignDialog::runDesigner(const QString &caption)
{
    // The designer takes its own copy of the held layout. The result reaches the held object only
    // after the designer returns.
    ReportDesigner designer(caption, *m_target.held, m_target.fields, m_target.rows, this);
    if (designerRunner)
        designerRunner(designer);
    else
        designer.exec();
    // Closing the designer, in whatever way, ends the editing: the report object keeps the result.
    const int rowsPerPage = m_target.held->rowsPerPage;
    *m_target.held = designer.layout();
    m_target.held->rowsPerPage = rowsPerPage;
}

void ReportDesignDialog::addReport()
{
    const QString caption = (m_tree->currentItem() ? m_tree->currentItem()->text(0) : QString()) + u"设计"_s;
    runDesigner(caption);
    // A layout is found by its name: it takes its title, or its kind's name when it has none
    // ("修改备注" renames it).
    const QString title = m_target.held->title.trimmed();
    // A title of "  日报 " gives the name "日报". An empty title falls back to the category's text, or
    // to "报表" when no category is current.
    const QString name = !title.isEmpty() ? title : m_tree->currentItem() ? m_tree->currentItem()->text(0) : u"报表"_s;
    const qint64 id = m_store.add(m_typeId, m_twoTypeId, name, *m_target.held);
    // After storing, the held row count goes back to 0, the value the details dialog shows as
    // filling the page.
    m_target.held->rowsPerPage = 0;
    reload();
    // reload alone would reselect the previously selected report, so the new one is selected
    // explicitly.
    selectReport(id);
}

void ReportDesignDialog::deleteReport()
{
    const qint64 id = selectedId();
    // Nothing is removed when no row is selected or the user declines the store's question.
    if (id == 0 || !MessageService::confirm(this, ReportStore::DeleteQuestion))
        return;
    m_store.remove(id);
    reload();
}

void ReportDesignDialog::editLayout()
{
    const qint64 id = selectedId();
    if (id == 0)
        return;
    // If the stored layout fails to load, a warning is shown and the built-in layout is designed
    // instead. Saving then replaces the stored layout with the designer's result.
    const ReportStore::Loaded loaded = m_store.load(id);
    if (loaded.layout) {
        *m_target.held = *loaded.layout;
    } else {
        MessageService::warning(this, loaded.error);
        *m_target.held = m_target.builtIn;
    }
    // A row can be selected only when reload found a current tree item, so currentItem is not null
    // here.
    runDesigner(m_tree->currentItem()->text(0) + u"设计"_s);
    // Saved however the designer was closed, since closing ends the edit.
    m_store.saveLayout(id, *m_target.held);
    reload();
}

void ReportDesignDialog::editDetails()
{
    const qint64 id = selectedId();
    // The entry is read fresh from the store, not from the grid. An id the store no longer knows
    // does nothing.
    const std::optional<ReportStore::Entry> entry = id == 0 ? std::nullopt : m_store.entry(id);
    if (!entry)
        return;
    ReportDetailDialog dialog(m_store, *entry, this);
    // detailsRunner replaces exec in tests and returns whether the details were saved.
    const bool saved = detailsRunner ? detailsRunner(dialog) : dialog.exec() == QDialog::Accepted;
    if (saved)
        reload();
}

void ReportDesignDialog::makeDefault()
{
    const qint64 id = selectedId();
    if (id == 0)
        return;
    // The grid is reloaded so the check marks show the defaults exactly as the store now keeps
    // them.
    m_store.setDefault(id);
    reload();
}

ReportDetailDialog::ReportDetailDialog(ReportStore &store, const ReportStore::Entry &entry, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_reportId(entry.reportId)
{
    setWindowTitle(u"报表详细"_s);
    m_name = new QLineEdit(entry.name);
    m_name->setMaxLength(255);
    m_remark = new QPlainTextEdit(entry.remark);
    m_remark->setTabChangesFocus(true);
    m_rowCount = new QSpinBox;
    // 0 is allowed and displayed with the special text meaning the rows fill the paper.
    m_rowCount->setRange(0, 9999);
    m_rowCount->setValue(entry.printRowCount);
    m_rowCount->setSpecialValueText(u"0（按纸张排满）"_s);
    auto *form = new QFormLayout;
    form->addRow(u"报表名称:"_s, m_name);
    form->addRow(u"报表备注:"_s, m_remark);
    form->addRow(u"打印记录行数:"_s, m_rowCount);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(u"确定(&O)"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"取消(&C)"_s, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(420, 300);
}

void ReportDetailDialog::accept()
{
    // saveDetails returns an error message, or an empty string on success. An error keeps the
    // dialog open with a warning so the input can be corrected. Only success closes it as
    // Accepted, which makes editDetails reload.
    const QString error = m_store.saveDetails(m_reportId, m_name->text(), m_remark->toPlainText(), m_rowCount->value());
    if (!error.isEmpty()) {
        MessageService::warning(this, error);
        return;
    }
    QDialog::accept();
}
