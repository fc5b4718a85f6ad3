/*
 * Shows a tree of note categories beside the notes of the selected category, with a read-only
 * rich-text body for the current note row. Choosing a category passes it through m_unlocked, which
 * asks for a password through m_askPassword when one is needed. A refused choice moves the
 * selection back to the previous item on the next event-loop turn. Renaming and deleting a
 * category first unlock the categories that NoteBook::guardsOf names; all database work runs
 * through guarded(). The flags m_loading, m_reverting and m_checkedThisClick keep tree signals
 * from re-entering the checks while the tree is rebuilt, moved back, or still handling the click
 * that changed it.
 */
#include "notewindow.h"

#include "noteeditordialog.h"
#include "richtext.h"

#include "shell/appcontext.h"
#include "store/clock.h"
#include "widgets/datagrid.h"
#include "widgets/listwindow.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Every tree item carries its category id under this role in column 0, and every lookup reads it
// back as a qint64.
constexpr int TypeIdRole = Qt::UserRole + 1;

// Renaming in place allows no longer name than the category may have.
class CategoryNameDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Only a line-edit editor gets the length cap; any other editor the base delegate makes is
    // returned unchanged.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *edit = qobject_cast<QLineEdit *>(editor))
            edit->setMaxLength(NoteBook::CategoryNameLength);
        return editor;
    }
};

// The grid starts on listQuery(0), the same query listNotes() sets while no category is listed.
GridDefinition noteGrid()
{
    return GridDefinition{
            .screenName = u"Fm_NoteMain"_s,
            .query = NoteBook::listQuery(0),
            .columns = {GridColumn::recId(),
                        {.field = u"Subject"_s, .caption = u"主题"_s, .width = 300},
                        {.field = u"NoteDate"_s, .caption = u"发生日期"_s, .kind = ColumnKind::Date, .width = 100},
                        {.field = u"Property"_s, .caption = u"性质"_s, .width = 100}},
            .defaultSort = NoteBook::listSort(),
    };
}

// Old password (when there is one), new password and its confirmation.
class CategoryPasswordDialog final : public QDialog
{
public:
    // The old-password row exists only when the category already has a password, so oldPassword
    // stays null otherwise, and setCategoryPassword() checks for that. Each field is masked,
    // limited to 50 characters and about 28 average characters wide.
    CategoryPasswordDialog(bool hasPassword, QWidget *parent) : QDialog(parent)
    {
        setWindowTitle(u"设置访问密码"_s);
        setWindowFlag(Qt::WindowContextHelpButtonHint, false);
        auto *form = new QFormLayout;
        const auto field = [&](const QString &caption) {
            auto *edit = new QLineEdit(this);
            edit->setEchoMode(QLineEdit::Password);
            edit->setMaxLength(50);
            edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 28);
            form->addRow(caption, edit);
            return edit;
        };
        if (hasPassword)
            oldPassword = field(u"原访问密码"_s);
        newPassword = field(u"新访问密码"_s);
        confirmation = field(u"确认新密码"_s);
        auto *hint = new QLabel(u"新密码留空即取消该类别的密码保护。"_s, this);
        hint->setStyleSheet(u"color: gray;"_s);
        auto *buttons = new QDialogButtonBox(this);
        buttons->addButton(u"确定(&O)"_s, QDialogButtonBox::AcceptRole)->setDefault(true);
        buttons->addButton(u"取消(&C)"_s, QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(hint);
        layout->addWidget(buttons);
    }
    QLineEdit *oldPassword = nullptr;
    QLineEdit *newPassword = nullptr;
    QLineEdit *confirmation = nullptr;
};

} // namespace

// m_unlocked is built from m_book, which works only because the header declares m_book before
// m_unlocked.
NoteWindow::NoteWindow(AppContext &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_book(app.db()), m_unlocked(m_book)
{
    setWindowTitle(u"资料管理"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    // This is the default asker; setPasswordAsker() replaces it, for example so tests can answer
    // without a window.
    m_askPassword = [this](const QString &category, QString &typed) {
        return InputBox(this, NoteBook::ProtectedCaption, u"“%1”：%2"_s.arg(category, NoteBook::PasswordPrompt), typed,
                        true);
    };

    // Categories: toolbar and tree.
    auto *treePane = new QWidget(this);
    m_treeBar = new QToolBar(treePane);
    m_treeBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto treeCommand = [this](const QString &text, const QString &tip, auto run) {
        QAction *action = m_treeBar->addAction(text);
        action->setToolTip(tip);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    treeCommand(u"同级"_s, u"添加同级节点"_s, [this] { addCategory(false); });
    treeCommand(u"子级"_s, u"添加子节点"_s, [this] { addCategory(true); });
    treeCommand(u"删除"_s, u"删除当前节点"_s, [this] { deleteCategory(); });
    // Every category command writes.
    const bool readOnly = m_app.db().isReadOnly();
    // In a read-only database the tree toolbar is disabled, there is no context menu and no F2
    // action, because every category command writes.
    m_treeBar->setEnabled(!readOnly);
    m_tree = new QTreeWidget(treePane);
    m_tree->setHeaderHidden(true);
    m_tree->setItemDelegate(new CategoryNameDelegate(m_tree));
    m_tree->setContextMenuPolicy(readOnly ? Qt::NoContextMenu : Qt::CustomContextMenu);
    // F2 renames through renameCategory(), which asks the passwords a protected category needs first.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (!readOnly) {
        auto *rename = new QAction(m_tree);
        rename->setShortcut(Qt::Key_F2);
        rename->setShortcutContext(Qt::WidgetShortcut);
        connect(rename, &QAction::triggered, this, &NoteWindow::renameCategory);
        m_tree->addAction(rename);
    }
    auto *treeLayout = new QVBoxLayout(treePane);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    treeLayout->addWidget(m_treeBar);
    treeLayout->addWidget(m_tree);

    // Rename, delete and password need a current item and are disabled without one. Adding still
    // works, and with no current item it adds at the top level.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(u"添加子节点"_s, this, [this] { addCategory(true); });
        menu.addAction(u"添加同级节点"_s, this, [this] { addCategory(false); });
        menu.addAction(u"重命名"_s, this, &NoteWindow::renameCategory)->setEnabled(m_tree->currentItem());
        menu.addAction(u"删除节点"_s, this, &NoteWindow::deleteCategory)->setEnabled(m_tree->currentItem());
        menu.addSeparator();
        menu.addAction(u"设置访问密码"_s, this, &NoteWindow::setCategoryPassword)->setEnabled(m_tree->currentItem());
        menu.exec(m_tree->viewport()->mapToGlobal(at));
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &NoteWindow::onCurrentItemChanged);
    // A click on the selected, still locked category asks again.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const qint64 typeId = item->data(0, TypeIdRole).toLongLong();
        if (!m_checkedThisClick && typeId != m_listedTypeId && item == m_tree->currentItem())
            onCurrentItemChanged(item, item);
    });
    // Runs after an in-place edit commits. An empty name is stored as NoteBook::NewCategoryName
    // and then shown as that name. If NoteBook refuses, the stored name is shown again. Both
    // writes to the item block the tree's signals so that this handler does not run a second time.
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
        if (m_loading)
            return;
        const QString name = item->text(0).trimmed();
        const qint64 typeId = item->data(0, TypeIdRole).toLongLong();
        std::optional<QString> refusal;
        guarded([&] {
            refusal = m_book.renameCategory(typeId, name.isEmpty() ? NoteBook::NewCategoryName : name, m_unlocked);
        });
        if (refusal) {
            MessageService::warning(this, *refusal);
            restoreCategoryName(item);
        } else if (name.isEmpty()) {
            const QSignalBlocker blocker(m_tree);
            item->setText(0, NoteBook::NewCategoryName);
        }
    });

    // Notes: the list and the body.
    m_list = new ListWindow(app, u"资料管理"_s, noteGrid(), this);
    // The add command is kept so that listNotes() can enable it only while a category is listed
    // and the database can be written.
    m_addNote = m_list->addCommand(u" 添加(&A)"_s, u"添加"_s, ListWindow::Everywhere, [this] { addNote(); });
    m_list->addCommand(u"删除(&D)"_s, u"删除"_s, ListWindow::Everywhere, [this] { deleteNote(); }, ListWindow::NeedsRow);
    m_list->setEditCommand(
            m_list->addCommand(u"修改(&E)"_s, u"修改"_s, ListWindow::Everywhere, [this] { editNote(); }, ListWindow::NeedsRow));
    // When the window is hosted in an MDI subwindow, exit closes the subwindow rather than only
    // this widget.
    m_list->addCommand(u"退出(&X)"_s, QString(), ListWindow::OnToolBar | ListWindow::Reads, [this] {
        if (auto *subWindow = qobject_cast<QMdiSubWindow *>(parentWidget()))
            subWindow->close();
        else
            close();
    });
    m_body = new QTextBrowser(this);
    // Links are not followed inside the browser; a clicked link goes to the desktop's handler
    // instead.
    m_body->setOpenLinks(false);
    connect(m_body, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) { OpenWithDesktop(this, url); });
    connect(m_list->grid(), &DataGrid::currentRowChanged, this, &NoteWindow::showBody);

    auto *right = new QSplitter(Qt::Vertical, this);
    right->addWidget(m_list);
    right->addWidget(m_body);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 2);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(treePane);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 800});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    ApplyFontSize(this, app.settings);
    // The user's category is ensured before loadTree(), so the tree shows whatever this call
    // creates.
    m_book.ensureCategory(app.session.userId);
    loadTree();
}

NoteWindow::~NoteWindow() = default;

// Delegates to the list window. Callers treat false as a failed call and stop what they were
// doing.
bool NoteWindow::guarded(const std::function<void()> &work)
{
    return m_list->guarded(work);
}

qint64 NoteWindow::currentTypeId() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    // Returns 0 when no item is current.
    return item ? item->data(0, TypeIdRole).toLongLong() : 0;
}

QTreeWidgetItem *NoteWindow::itemOf(qint64 typeId) const
{
    // Walks every item depth-first and returns the first one with the id, or nullptr when no item
    // has it.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, TypeIdRole).toLongLong() == typeId)
            return *it;
    }
    return nullptr;
}

// Builds the tree in two passes. The first pass creates every item keyed by id; the second
// attaches each item to its parent. Because of this the category list does not need parents before
// children. The blocker lasts for the whole function, so the setCurrentItem() below emits nothing,
// and listing is done here explicitly.
void NoteWindow::loadTree()
{
    m_loading = true;
    const QSignalBlocker blocker(m_tree);
    m_tree->clear();
    const QList<NoteCategory> categories = m_book.categories();
    QHash<qint64, QTreeWidgetItem *> items;
    for (const NoteCategory &category : categories) {
        auto *item = new QTreeWidgetItem({category.typeName});
        item->setData(0, TypeIdRole, category.typeId);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        items.insert(category.typeId, item);
    }
    for (const NoteCategory &category : categories) {
        QTreeWidgetItem *parent = items.value(category.parentTypeId);
        // A category whose parent is gone shows at the top rather than not at all.
        if (parent && parent != items.value(category.typeId))
            parent->addChild(items.value(category.typeId));
        else
            m_tree->addTopLevelItem(items.value(category.typeId));
    }
    m_tree->expandAll();
    m_loading = false;
    if (QTreeWidgetItem *first = m_tree->topLevelItem(0)) {
        m_tree->setCurrentItem(first);
        // The first category opens only when it needs no password; a click on it asks.
        const qint64 typeId = first->data(0, TypeIdRole).toLongLong();
        // A locked first category gets listNotes(0): the list is empty, and because an item is
        // current, the body shows NoteBook::LockedListHint.
        if (m_unlocked.isUnlocked(typeId) || !m_book.isProtected(typeId))
            listNotes(typeId);
        else
            listNotes(0);
    }
}

// Example: B is protected while A is listed, and the user declines the prompt. The outcome is
// Refused, A stays listed because listNotes() is not called, and the timer makes A current again
// with m_reverting set so that the move back is not checked. WrongPassword also shows a message.
void NoteWindow::onCurrentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (m_reverting || m_loading || !current)
        return;
    const qint64 typeId = current->data(0, TypeIdRole).toLongLong();
    // The click that made the change must not ask a second time.
    m_checkedThisClick = true;
    // The zero timer clears the flag only after the current event is done, which includes the
    // itemClicked signal from the same click.
    QTimer::singleShot(0, this, [this] { m_checkedThisClick = false; });
    const UnlockedCategories::Outcome outcome = enter({.typeId = typeId, .typeName = current->text(0)});
    if (outcome == UnlockedCategories::Outcome::Allowed) {
        listNotes(typeId);
        return;
    }
    // The click that moved the selection is still being handled; the way back waits for it to end.
    const qint64 previousId = previous && previous != current ? previous->data(0, TypeIdRole).toLongLong() : 0;
    QTimer::singleShot(0, this, [this, previousId] {
        if (QTreeWidgetItem *back = itemOf(previousId)) {
            m_reverting = true;
            m_tree->setCurrentItem(back);
            m_reverting = false;
        }
    });
    if (outcome == UnlockedCategories::Outcome::WrongPassword)
        MessageService::information(this, NoteBook::WrongPasswordMessage);
}

UnlockedCategories::Outcome NoteWindow::enter(const NoteCategory &category)
{
    // Starts as Refused, so a failing guarded call counts as refused and nothing is listed.
    UnlockedCategories::Outcome outcome = UnlockedCategories::Outcome::Refused;
    guarded([&] {
        outcome = m_unlocked.enter(category.typeId,
                                   [&](QString &typed) { return m_askPassword(category.typeName, typed); });
    });
    return outcome;
}

bool NoteWindow::unlockFor(qint64 typeId, NoteBook::CategoryChange change)
{
    QList<NoteCategory> guards;
    // A failed lookup counts as not unlocked. An empty guard list returns true without asking
    // anything.
    if (!guarded([&] { guards = m_book.guardsOf(typeId, change); }))
        return false;
    // Guards are entered in order, and the first one that is not allowed stops the loop, so no
    // later password is asked.
    for (const NoteCategory &guard : std::as_const(guards)) {
        const UnlockedCategories::Outcome outcome = enter(guard);
        if (outcome == UnlockedCategories::Outcome::WrongPassword)
            MessageService::information(this, NoteBook::WrongPasswordMessage);
        if (outcome != UnlockedCategories::Outcome::Allowed)
            return false;
    }
    return true;
}

void NoteWindow::listNotes(qint64 typeId)
{
    // Listing the same non-zero id again is skipped. Id 0 always re-queries, which clears the
    // list.
    if (typeId == m_listedTypeId && typeId != 0)
        return;
    m_listedTypeId = typeId;
    guarded([&] { m_list->grid()->setQuery(NoteBook::listQuery(typeId), {}); });
    // A locked category lists nothing; its commands wait until it is unlocked, and the body says why.
    m_addNote->setEnabled(typeId > 0 && !m_app.db().isReadOnly());
    // The locked-category hint appears only when nothing is listed and a tree item is current.
    m_body->setPlaceholderText(typeId > 0 || !m_tree->currentItem() ? QString() : NoteBook::LockedListHint);
    showBody();
}

void NoteWindow::showBody()
{
    const QVariant key = m_list->grid()->currentKey();
    // With no current row or no listed category the body is cleared. Otherwise the stored note is
    // loaded fresh and goes through RichText so that its embedded pictures show.
    if (!key.isValid() || m_listedTypeId == 0) {
        m_body->clear();
        return;
    }
    guarded([&] { RichText::setHtml(m_body->document(), m_book.load(key.toLongLong()).content); });
}

void NoteWindow::addCategory(bool child)
{
    const QTreeWidgetItem *current = m_tree->currentItem();
    qint64 parentId = 0;
    // For a child the parent is the current item. For a sibling it is the current item's parent,
    // or 0 at the top level. With no current item the new category goes to the top.
    if (current)
        parentId = child ? current->data(0, TypeIdRole).toLongLong()
                         : (current->parent() ? current->parent()->data(0, TypeIdRole).toLongLong() : 0);
    qint64 typeId = 0;
    if (!guarded([&] { typeId = m_book.addCategory(parentId, m_app.session.userId); }))
        return;
    m_loading = true;
    auto *item = new QTreeWidgetItem({NoteBook::NewCategoryName});
    item->setData(0, TypeIdRole, typeId);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (QTreeWidgetItem *parent = parentId ? itemOf(parentId) : nullptr) {
        parent->addChild(item);
        parent->setExpanded(true);
    } else {
        m_tree->addTopLevelItem(item);
    }
    m_loading = false;
    // The new item is made current after m_loading is cleared, so it goes through the normal
    // selection check and listing.
    m_tree->setCurrentItem(item);
}

void NoteWindow::restoreCategoryName(QTreeWidgetItem *item)
{
    const qint64 typeId = item->data(0, TypeIdRole).toLongLong();
    // Re-reads the stored categories. If the id is no longer among them, the item's text stays as
    // it is.
    const QList<NoteCategory> categories = m_book.categories();
    for (const NoteCategory &category : categories) {
        if (category.typeId == typeId) {
            const QSignalBlocker blocker(m_tree);
            item->setText(0, category.typeName);
        }
    }
}

void NoteWindow::renameCategory()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // editItem() opens the editor even though the tree has NoEditTriggers, because every item is
    // flagged editable; it is reached only after the needed categories are unlocked.
    if (item && unlockFor(item->data(0, TypeIdRole).toLongLong(), NoteBook::CategoryChange::Rename))
        m_tree->editItem(item);
}

void NoteWindow::deleteCategory()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    const qint64 typeId = item->data(0, TypeIdRole).toLongLong();
    if (!unlockFor(typeId, NoteBook::CategoryChange::Delete))
        return;
    QString question;
    // The confirmation shows NoteBook's question with the category name under it; a cancel or a
    // failed lookup stops before anything is deleted.
    if (!guarded([&] { question = m_book.deleteQuestion(typeId); })
        || !MessageService::confirm(this, question + u"\n\n"_s + item->text(0)))
        return;
    std::optional<QString> refusal;
    if (!guarded([&] { refusal = m_book.deleteCategory(typeId, m_unlocked); }))
        return;
    if (refusal) {
        MessageService::information(this, *refusal);
        return;
    }
    // Deleting the item also removes its children. m_loading makes onCurrentItemChanged ignore the
    // selection change that the removal causes.
    m_loading = true;
    delete item;
    m_loading = false;
    m_listedTypeId = -1;
    // The list is closed first, then whichever item is now current goes through the unlock check.
    // previous is nullptr, so a refusal there has nothing to go back to.
    listNotes(0);
    if (QTreeWidgetItem *next = m_tree->currentItem())
        onCurrentItemChanged(next, nullptr);
}

void NoteWindow::setCategoryPassword()
{
    const qint64 typeId = currentTypeId();
    if (!typeId)
        return;
    CategoryPasswordDialog dialog(m_book.isProtected(typeId), this);
    // The same dialog is shown again after each rejected change, so the typed fields are kept. The
    // loop ends on cancel, on a failed call, or once the change is made, and NoteBook's message is
    // shown every time.
    while (dialog.exec() == QDialog::Accepted) {
        NoteBook::PasswordChange change;
        if (!guarded([&] {
                change = m_book.setPassword(typeId, dialog.oldPassword ? dialog.oldPassword->text() : QString(),
                                            dialog.newPassword->text(), dialog.confirmation->text());
            }))
            return;
        MessageService::information(this, change.message);
        if (change.changed)
            return;
    }
}

void NoteWindow::addNote()
{
    // A new note needs a listed, unlocked category. It takes that category and the current time.
    if (m_listedTypeId <= 0 || !m_tree->topLevelItemCount())
        return;
    NoteRecord note;
    note.noteTypeId = m_listedTypeId;
    note.noteDate = Clock::now();
    openEditor(note);
}

void NoteWindow::editNote()
{
    const QVariant key = m_list->grid()->currentKey();
    if (m_listedTypeId <= 0 || !key.isValid())
        return;
    NoteRecord note;
    // The note is loaded from the store, not built from the grid row.
    if (!guarded([&] { note = m_book.load(key.toLongLong()); }))
        return;
    openEditor(note);
}

void NoteWindow::openEditor(const NoteRecord &note)
{
    NoteEditorDialog dialog(m_book, note, this);
    // Only an accepted dialog reloads the grid and selects the id that the dialog's record
    // carries; a cancelled edit changes nothing here.
    if (dialog.exec() == QDialog::Accepted) {
        m_list->grid()->reload();
        m_list->grid()->selectKey(dialog.note().noteId);
        showBody();
    }
}

void NoteWindow::deleteNote()
{
    const QVariant key = m_list->grid()->currentKey();
    // Nothing is removed without a listed category, a current row and the list's own delete
    // confirmation.
    if (m_listedTypeId <= 0 || !key.isValid() || !m_list->confirmDelete(NoteBook::DeleteNoteQuestion))
        return;
    if (guarded([&] { m_book.remove(key.toLongLong()); })) {
        m_list->grid()->reload();
        showBody();
    }
}
