#pragma once

#include <QDialog>
#include <QList>

struct AppContext;
class DataGrid;
class QComboBox;
class QPushButton;
class QTabWidget;

// "帐单查询": for one statement month across all cards, the statements issued, still to come,
// overdue and settled, in four tabs. Read-only.
class StatementQueryDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatementQueryDialog)

public:
    explicit StatementQueryDialog(AppContext &app, QWidget *parent = nullptr);

    QComboBox *yearField() const { return m_year; }
    QComboBox *monthField() const { return m_month; }
    QPushButton *queryButton() const { return m_query; }
    QTabWidget *tabs() const { return m_tabs; }
    // The list of each tab, in the order of the tabs.
    const QList<DataGrid *> &grids() const { return m_grids; }

    void runQuery();

private:
    AppContext &m_app;
    QComboBox *m_year = nullptr;
    QComboBox *m_month = nullptr;
    QPushButton *m_query = nullptr;
    QTabWidget *m_tabs = nullptr;
    QList<DataGrid *> m_grids;
};
