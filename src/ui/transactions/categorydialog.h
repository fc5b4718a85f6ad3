/*
 * Declares the category tree editor. It exposes its widgets and its commands (add, move, delete,
 * save, cancel) so they can be driven directly, not only through the toolbar and the menu.
 */
#pragma once

#include "transactions/categorytree.h"

#include <QDialog>

struct AppContext;
class DataGrid;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// "支出类别管理": the tree of expense categories. Additions, moves and deletions are stored at once;
// a name or description is stored with "保存(&S)" and dropped with "取消(&C)" or by leaving the node.
class CategoryDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CategoryDialog)

public:
    // The CategoryTree is built on the app's database and used for every read and write.
    explicit CategoryDialog(AppContext &app, QWidget *parent = nullptr);

    QTreeWidget *tree() const { return m_tree; }
    // The synthetic root node: always the first top-level item, with id 0.
    QTreeWidgetItem *rootItem() const;
    // The node of a category (0: the root); null when the tree does not show it.
    QTreeWidgetItem *itemOf(qint64 id) const;
    // Id of the current node, or 0 for the root or when nothing is current.
    qint64 currentId() const;
    // Does nothing when no node shows that id.
    void selectCategory(qint64 id);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *remarkField() const { return m_remark; }
    QComboBox *typeField() const { return m_type; }
    QLabel *statusLine() const { return m_status; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    DataGrid *listGrid() const { return m_list; }
    QAction *addAction() const { return m_add; }
    QAction *addChildAction() const { return m_addChild; }
    QAction *moveUpAction() const { return m_moveUp; }
    QAction *moveDownAction() const { return m_moveDown; }
    QAction *deleteAction() const { return m_delete; }

    void addBeside();
    void addChild();
    // Both go through move(), which changes the store first and then the tree.
    void moveUp() { move(true); }
    void moveDown() { move(false); }
    void deleteCurrent();
    void saveCurrent();
    void cancelCurrent();

private:
    void buildTree();
    // depth counts the levels already built and stops the recursion at a fixed limit.
    void addChildren(QTreeWidgetItem *parent, qint64 parentId, int depth);
    QTreeWidgetItem *makeItem(const CategoryNode &node);
    void onCurrentChanged();
    void move(bool up);
    void updateCommands();
    // Runs work and shows any std::exception it throws as an error message.
    void guarded(const std::function<void()> &work);

    AppContext &m_app;
    // The single store for this dialog; tree items hold only names and ids copied from it.
    CategoryTree m_categories;
    QTreeWidget *m_tree = nullptr;
    QStackedWidget *m_pages = nullptr;
    // Shown on the right while the root is current.
    DataGrid *m_list = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_remark = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_status = nullptr;
    // Context menu that shares the toolbar's actions, so enabling one enables both.
    QMenu *m_menu = nullptr;
    QAction *m_add = nullptr;
    QAction *m_addChild = nullptr;
    QAction *m_moveUp = nullptr;
    QAction *m_moveDown = nullptr;
    QAction *m_delete = nullptr;
};
