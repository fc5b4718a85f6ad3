/*
 * Edits the expense category tree. The left side is a QTreeWidget that mirrors CategoryTree rows,
 * and each node keeps its id under IdRole, with 0 for the synthetic root. The right side is a
 * stack: the expense list grid when the root is current, otherwise a form for the current
 * category. Adds, moves and deletes are written to CategoryTree at once and then patched into the
 * existing items without a rebuild, while name and remark edits reach the store only through
 * saveCurrent. Every command runs through guarded, so a thrown std::exception becomes an error
 * message instead of leaving the slot.
 */
#include "categorydialog.h"

#include "shell/appcontext.h"
#include "store/inputchecks.h"
#include "widgets/datagrid.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Item data role that holds the category id as qint64 (0 for the root).
constexpr int IdRole = Qt::UserRole + 1;
// Deeper than any tree a person keeps; stops a parent loop in a damaged table.
constexpr int MaxDepth = 32;

// Counts ancestors: the root is level 0, its children level 1, and so on. A null item also gives
// 0.
int levelOf(const QTreeWidgetItem *item)
{
    int level = 0;
    for (const QTreeWidgetItem *parent = item ? item->parent() : nullptr; parent; parent = parent->parent())
        ++level;
    return level;
}

GridDefinition listGridDefinition()
{
    return GridDefinition {
        .screenName = u"Fm_BalanceType"_s,
        .query = CategoryTree::expenseList(),
        .columns = { GridColumn::recId(), { .field = u"BalanceTypeName"_s, .caption = u"分类类目名称"_s, .width = 140 },
            { .field = u"TypeName"_s, .caption = u"类型"_s, .width = 50 },
            { .field = u"Remark"_s, .caption = u"说明"_s, .width = 200 } },
        .defaultSort = { u"SortNum"_s, true },
    };
}

} // namespace

CategoryDialog::CategoryDialog(AppContext &app, QWidget *parent)
    : QDialog(parent)
    , m_app(app)
    , m_categories(app.db())
{
    setWindowTitle(u"支出类别管理"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ApplyFontSize(this, app.settings);

    auto *toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_add = new QAction(u"添加分类"_s, this);
    m_add->setIconText(u"添加(&A)"_s);
    m_addChild = new QAction(u"添加子类"_s, this);
    m_moveUp = new QAction(u"节点上移"_s, this);
    m_moveUp->setIconText(u"上移"_s);
    m_moveDown = new QAction(u"节点下移"_s, this);
    m_moveDown->setIconText(u"下移"_s);
    m_delete = new QAction(u"删除"_s, this);
    m_delete->setIconText(u"删除(&D)"_s);
    auto *exit = new QAction(u"退出(&X)"_s, this);
    // Each action is wrapped so that a storage exception is shown to the user rather than escaping
    // the Qt slot.
    connect(m_add, &QAction::triggered, this, [this] { guarded([this] { addBeside(); }); });
    connect(m_addChild, &QAction::triggered, this, [this] { guarded([this] { addChild(); }); });
    connect(m_moveUp, &QAction::triggered, this, [this] { guarded([this] { moveUp(); }); });
    connect(m_moveDown, &QAction::triggered, this, [this] { guarded([this] { moveDown(); }); });
    connect(m_delete, &QAction::triggered, this, [this] { guarded([this] { deleteCurrent(); }); });
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    // "添加子类" is left off the toolbar and reachable only through the context menu below.
    toolBar->addActions({ m_add, m_moveUp, m_moveDown, m_delete });
    toolBar->addSeparator();
    toolBar->addAction(exit);
    m_menu = new QMenu(this);
    m_menu->addActions({ m_add, m_addChild, m_moveUp, m_moveDown, m_delete });

    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        // Right-clicking a node makes it current first, so the menu's actions apply to that node.
        // On empty space the current node stays as it was.
        if (QTreeWidgetItem *item = m_tree->itemAt(position))
            m_tree->setCurrentItem(item);
        m_menu->exec(m_tree->viewport()->mapToGlobal(position));
    });

    m_pages = new QStackedWidget(this);
    m_list = new DataGrid(app.db(), listGridDefinition(), m_pages);
    m_pages->addWidget(m_list);

    auto *panel = new QWidget(m_pages);
    auto *form = new QFormLayout;
    m_name = new QLineEdit(panel);
    m_name->setMaxLength(InputChecks::NameLength);
    m_type = new QComboBox(panel);
    m_type->addItem(u"收入"_s, 1);
    m_type->addItem(u"支出"_s, 2);
    // Shown for information only. Item data 1 is income and 2 is expense, and onCurrentChanged
    // maps type 1 to index 0 and every other type to index 1.
    m_type->setEnabled(false);
    m_remark = new QLineEdit(panel);
    m_remark->setMaxLength(InputChecks::RemarkLength);
    form->addRow(u"分类类目名称"_s, m_name);
    form->addRow(u"分类类型"_s, m_type);
    form->addRow(u"说明"_s, m_remark);
    m_save = new QPushButton(u"保存(&S)"_s, panel);
    m_cancel = new QPushButton(u"取消(&C)"_s, panel);
    // Without this, Enter in a form field would click one of these buttons as the dialog default.
    m_save->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    m_status = new QLabel(panel);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->addLayout(form);
    panelLayout->addLayout(buttons);
    panelLayout->addStretch(1);
    panelLayout->addWidget(m_status);
    m_pages->addWidget(panel);

    connect(m_save, &QPushButton::clicked, this, [this] { guarded([this] { saveCurrent(); }); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { guarded([this] { cancelCurrent(); }); });
    // Leaving the name shows it on the node at once; it is stored with "保存(&S)".
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        QTreeWidgetItem *item = m_tree->currentItem();
        // Only real, editable nodes take the typed name: the root (id 0) and read-only system
        // names are skipped.
        if (item && currentId() != 0 && !m_name->isReadOnly())
            item->setText(0, m_name->text());
    });

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_pages);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ 220, 420 });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);
    resize(680, 460);

    // Runs before buildTree so the tree is read after the sort numbers are filled.
    m_categories.fillSortNumbers();
    buildTree();
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *, QTreeWidgetItem *previous) {
        guarded([&] {
            // A name typed for the node left and not saved is dropped.
            const qint64 left = previous ? previous->data(0, IdRole).toLongLong() : 0;
            if (const auto stored = left != 0 ? m_categories.find(left) : std::nullopt)
                previous->setText(0, stored->name);
            onCurrentChanged();
        });
    });
    m_tree->setCurrentItem(rootItem());
    // Called directly so the right page and the commands are set up even when setCurrentItem emits
    // no change.
    onCurrentChanged();
}

// Only std::exception is caught; anything else still propagates.
void CategoryDialog::guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
    }
}

QTreeWidgetItem *CategoryDialog::makeItem(const CategoryNode &node)
{
    auto *item = new QTreeWidgetItem({ node.name });
    item->setData(0, IdRole, node.id);
    return item;
}

void CategoryDialog::buildTree()
{
    m_tree->clear();
    // The root is not a stored row. Its id 0 is the parentId under which the top-level categories
    // are read.
    auto *root = new QTreeWidgetItem({ CategoryTree::RootName });
    root->setData(0, IdRole, qint64(0));
    m_tree->addTopLevelItem(root);
    addChildren(root, 0, 0);
    root->setExpanded(true);
}

void CategoryDialog::addChildren(QTreeWidgetItem *parent, qint64 parentId, int depth)
{
    // A row whose parent chain loops would otherwise recurse without end. Here it stops after
    // MaxDepth levels.
    if (depth >= MaxDepth)
        return;
    for (const CategoryNode &node : m_categories.children(parentId)) {
        QTreeWidgetItem *item = makeItem(node);
        parent->addChild(item);
        addChildren(item, node.id, depth + 1);
    }
}

QTreeWidgetItem *CategoryDialog::rootItem() const
{
    return m_tree->topLevelItem(0);
}

QTreeWidgetItem *CategoryDialog::itemOf(qint64 id) const
{
    // Breadth-first search from the root that returns the first node with that id. Id 0 finds the
    // root itself.
    QList<QTreeWidgetItem *> pending = { rootItem() };
    while (!pending.isEmpty()) {
        QTreeWidgetItem *item = pending.takeFirst();
        if (item->data(0, IdRole).toLongLong() == id)
            return item;
        for (int i = 0; i < item->childCount(); ++i)
            pending << item->child(i);
    }
    return nullptr;
}

qint64 CategoryDialog::currentId() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    // No current node reads as 0, the same as the root, and callers treat both as "no category".
    return item ? item->data(0, IdRole).toLongLong() : 0;
}

void CategoryDialog::selectCategory(qint64 id)
{
    if (QTreeWidgetItem *item = itemOf(id))
        m_tree->setCurrentItem(item);
}

void CategoryDialog::onCurrentChanged()
{
    updateCommands();
    m_status->clear();
    const qint64 id = currentId();
    if (id == 0) {
        // The root shows the expense list, reloaded each time so it reflects adds, moves and
        // deletes made meanwhile.
        m_list->reload();
        m_pages->setCurrentIndex(0);
        return;
    }
    const std::optional<CategoryNode> node = m_categories.find(id);
    // A row that has vanished from the store leaves the page as it was.
    if (!node)
        return;
    m_name->setText(node->name);
    m_name->setReadOnly(node->isSystem);
    m_name->setToolTip(node->isSystem ? u"系统内置分类，名称不能修改"_s : QString());
    m_type->setCurrentIndex(node->type == 1 ? 0 : 1);
    m_remark->setText(node->remark);
    m_pages->setCurrentIndex(1);
}

void CategoryDialog::updateCommands()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    const int level = levelOf(item);
    const qint64 id = currentId();
    m_add->setEnabled(item && CategoryTree::canAddBeside(level));
    m_addChild->setEnabled(item && CategoryTree::canAddChild(level));
    m_moveUp->setEnabled(item && CategoryTree::canMove(level));
    m_moveDown->setEnabled(item && CategoryTree::canMove(level));
    // Only a non-root leaf may be deleted. deleteCurrent repeats this check, and the store may
    // still refuse.
    m_delete->setEnabled(item && id != 0 && item->childCount() == 0);
}

void CategoryDialog::addBeside()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item || !CategoryTree::canAddBeside(levelOf(item)))
        return;
    const qint64 id = m_categories.addBeside(currentId());
    QTreeWidgetItem *added = makeItem(*m_categories.find(id));
    // The root has no parent item, so this step relies on canAddBeside refusing level 0. The new
    // node goes to the end of its siblings.
    item->parent()->addChild(added);
    m_tree->setCurrentItem(added);
}

void CategoryDialog::addChild()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item || !CategoryTree::canAddChild(levelOf(item)))
        return;
    const qint64 id = m_categories.addChild(currentId());
    QTreeWidgetItem *added = makeItem(*m_categories.find(id));
    item->addChild(added);
    item->setExpanded(true);
    m_tree->setCurrentItem(added);
}

void CategoryDialog::move(bool up)
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item || !CategoryTree::canMove(levelOf(item)))
        return;
    const qint64 id = currentId();
    // The store is asked first; when it refuses (for example, the first node moving up), the tree
    // is left untouched.
    if (!(up ? m_categories.moveUp(id) : m_categories.moveDown(id)))
        return;
    QTreeWidgetItem *parent = item->parent();
    const int index = parent->indexOfChild(item);
    const bool expanded = item->isExpanded();
    // Taking the node out would select another; the pending edit stays with the moved node.
    const QSignalBlocker blocker(m_tree);
    parent->takeChild(index);
    // Index example: with siblings [a,b,X,c,d], X at 2 moving down is taken out to give [a,b,c,d]
    // and inserted at 3, giving [a,b,c,X,d]. Moving up inserts it at 1, giving [a,X,b,c,d].
    parent->insertChild(up ? index - 1 : index + 1, item);
    // The node's expansion is set back after it is reinserted.
    item->setExpanded(expanded);
    m_tree->setCurrentItem(item);
    // Signals are blocked, so onCurrentChanged does not run and the command states are refreshed
    // here by hand.
    updateCommands();
}

void CategoryDialog::deleteCurrent()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    const qint64 id = currentId();
    if (!item || id == 0 || item->childCount() > 0)
        return;
    // A category in use is refused before the user is asked. remove() may still refuse and return
    // its own message.
    if (m_categories.isUsed(id)) {
        MessageService::warning(this, CategoryTree::UsedWarning);
        return;
    }
    if (!MessageService::confirm(this, CategoryTree::DeleteQuestion))
        return;
    if (const std::optional<QString> refused = m_categories.remove(id)) {
        MessageService::warning(this, *refused);
        return;
    }
    QTreeWidgetItem *parent = item->parent();
    delete item;
    // The parent becomes current, which refreshes the page and the commands for it.
    m_tree->setCurrentItem(parent);
}

void CategoryDialog::saveCurrent()
{
    const qint64 id = currentId();
    if (id == 0)
        return;
    // The store returns a message when it refuses; the name field then takes focus for correction.
    if (const std::optional<QString> refused = m_categories.save(id, m_name->text(), m_remark->text())) {
        MessageService::information(this, *refused);
        m_name->setFocus(Qt::OtherFocusReason);
        return;
    }
    const std::optional<CategoryNode> stored = m_categories.find(id);
    // The name is read back from the store so the node and the field show exactly what was stored.
    if (stored) {
        m_tree->currentItem()->setText(0, stored->name);
        m_name->setText(stored->name);
    }
    m_status->setText(u"已保存..."_s);
}

void CategoryDialog::cancelCurrent()
{
    const qint64 id = currentId();
    // The root, or a row no longer stored, has nothing to restore.
    const std::optional<CategoryNode> stored = id != 0 ? m_categories.find(id) : std::nullopt;
    if (!stored)
        return;
    m_name->setText(stored->name);
    m_remark->setText(stored->remark);
    m_tree->currentItem()->setText(0, stored->name);
    m_status->setText(u"已取消..."_s);
}
