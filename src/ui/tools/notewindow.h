#pragma once

#include "tools/notes.h"

#include <QWidget>

#include <functional>
#include <memory>

struct AppContext;
class ListWindow;
class QTextBrowser;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// "资料管理": the category tree, the chosen category's notes and the read-only body of the current
// note. A protected category asks for its password once per open screen.
class NoteWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteWindow)

public:
    NoteWindow(AppContext &app, QWidget *parent = nullptr);
    ~NoteWindow() override;

    QTreeWidget *tree() const { return m_tree; }
    ListWindow *noteList() const { return m_list; }
    QTextBrowser *body() const { return m_body; }
    QToolBar *treeToolBar() const { return m_treeBar; }
    qint64 currentTypeId() const;
    // The category whose notes are listed; 0 while the list is closed.
    qint64 listedTypeId() const { return m_listedTypeId; }

    // How the password of a protected category (named) is asked; tests answer without a window.
    using PasswordAsker = std::function<bool(const QString &category, QString &typed)>;
    void setPasswordAsker(PasswordAsker asker) { m_askPassword = std::move(asker); }

    void addCategory(bool child);
    void renameCategory();
    // Shows the stored name again after a refused rename.
    void restoreCategoryName(QTreeWidgetItem *item);
    void deleteCategory();
    void setCategoryPassword();
    void addNote();
    void editNote();
    void deleteNote();

private:
    void loadTree();
    QTreeWidgetItem *itemOf(qint64 typeId) const;
    void onCurrentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void listNotes(qint64 typeId);
    // Asks the password of every protected category the change needs and this screen has not
    // unlocked yet; true when all are unlocked.
    bool unlockFor(qint64 typeId, NoteBook::CategoryChange change);
    UnlockedCategories::Outcome enter(const NoteCategory &category);
    void showBody();
    void openEditor(const NoteRecord &note);
    bool guarded(const std::function<void()> &work);

    AppContext &m_app;
    NoteBook m_book;
    UnlockedCategories m_unlocked;
    PasswordAsker m_askPassword;
    QToolBar *m_treeBar = nullptr;
    QTreeWidget *m_tree = nullptr;
    ListWindow *m_list = nullptr;
    QTextBrowser *m_body = nullptr;
    QAction *m_addNote = nullptr;
    qint64 m_listedTypeId = 0;
    bool m_reverting = false;
    bool m_loading = false;
    bool m_checkedThisClick = false;
};
