#pragma once

#include "gridcolumns.h"

#include <QDialog>
#include <QFlags>
#include <QList>
#include <QWidget>

#include <functional>

struct AppContext;
struct ReportLayout;
class DataGrid;
class QAction;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;

// The base of every list screen: a toolbar and a context menu fed from one command list, an
// optional search bar, and the data grid with its layout file, font size and colours. A screen
// declares its grid and commands in its constructor:
//
//     CardListWindow::CardListWindow(AppContext &app, QWidget *parent)
//         : ListWindow(app, u"帐户管理"_s, cardGrid(), parent)
//     {
//         addCommand(u"添加(&A)"_s, u"添加"_s, Everywhere, [this] { onAdd(); });
//         setEditCommand(addCommand(u"修改(&E)"_s, u"修改"_s, Everywhere, [this] { onEdit(); }, NeedsRow));
//         addExitCommand();
//     }
//
// As an MDI child it is created for the main window's area and shown maximised there; a modal list
// is a ListDialog holding one. Commands run inside a guard that shows any failure's own message.
class ListWindow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListWindow)

public:
    // Reads marks a command that changes no data; every other one is off on a read-only database.
    enum Place { OnToolBar = 0x1, InContextMenu = 0x2, Everywhere = OnToolBar | InContextMenu, Reads = 0x4 };
    Q_DECLARE_FLAGS(Places, Place)
    enum Needs { NeedsNothing, NeedsRow }; // NeedsRow: disabled and ignored on an empty list

    ListWindow(AppContext &app, const QString &caption, GridDefinition definition, QWidget *parent = nullptr);
    ~ListWindow() override;

    AppContext &app() const { return m_app; }
    DataGrid *grid() const { return m_grid; }
    QToolBar *toolBar() const { return m_toolBar; }
    QMenu *contextMenu() const { return m_contextMenu; }

    // One command: `toolBarText` on the toolbar (mnemonic kept), `menuText` in the context menu.
    QAction *addCommand(const QString &toolBarText, const QString &menuText, Places places, std::function<void()> run,
        Needs needs = NeedsNothing);
    void addSeparator(Places places = Everywhere);
    // The command a double click or Enter on a row runs.
    void setEditCommand(QAction *command);
    // The command that closes the screen (the MDI child or the dialog around it).
    QAction *addExitCommand(const QString &text = QStringLiteral("退出(&X)"));
    // Export of the visible columns to .xlsx.
    QAction *addExportCommand(const QString &text = QStringLiteral("导出(&O)"), Places places = OnToolBar);
    // Print preview of the listed rows with this layout.
    QAction *addPrintCommand(std::function<ReportLayout()> layout, const QString &text = QStringLiteral("打印(&P)"),
        Places places = OnToolBar);

    // The search bar above the grid (created on first use): captioned text boxes and buttons.
    QLineEdit *addSearchField(const QString &caption, int width = 120);
    // Enter in any search field runs the last search button's command.
    QPushButton *addSearchButton(const QString &text, std::function<void()> run);
    QHBoxLayout *searchBar();

    // Yes/No through MessageService.
    bool confirm(const QString &question);
    // The delete question with the current row named under it, so the user sees what goes.
    bool confirmDelete(const QString &question);
    // Closes the MDI sub-window, the dialog around the list, or the window itself.
    void closeWindow();
    // Runs `work`, showing a failure's message in the general error box; false when it failed.
    bool guarded(const std::function<void()> &work);

    bool isReadOnly() const;

private:
    void updateCommandStates();

    AppContext &m_app;
    DataGrid *m_grid = nullptr;
    QToolBar *m_toolBar = nullptr;
    QMenu *m_contextMenu = nullptr;
    QHBoxLayout *m_searchBar = nullptr;
    QList<QLineEdit *> m_searchFields;
    QPushButton *m_searchButton = nullptr;
    QAction *m_editCommand = nullptr;
    QList<QAction *> m_rowCommands;
    QList<QAction *> m_writeCommands;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ListWindow::Places)

// A modal list: a dialog around a ListWindow. Its exit command closes the dialog.
class ListDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListDialog)

public:
    ListDialog(AppContext &app, const QString &caption, GridDefinition definition, QWidget *parent = nullptr);

    ListWindow *list() const { return m_list; }
    DataGrid *grid() const;

private:
    ListWindow *m_list = nullptr;
};
