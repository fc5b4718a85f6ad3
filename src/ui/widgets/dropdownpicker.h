#pragma once

#include "gridcolumns.h"

#include <QFrame>
#include <QVariantMap>

class DataGrid;
class QLineEdit;
class QPushButton;

// A grid that drops down under a field to choose a row from: a "检索" box that narrows the rows as
// the user types (the text matches literally in `searchFields`), a double click (or Enter) to
// choose, and "关闭" to close without choosing.
class DropDownPicker final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DropDownPicker)

public:
    DropDownPicker(Database &db, GridDefinition definition, QStringList searchFields, QWidget *parent = nullptr);

    DataGrid *grid() const { return m_grid; }
    QLineEdit *searchBox() const { return m_search; }
    QPushButton *closeButton() const { return m_close; }

    // Shows the panel below `anchor` (left-aligned, at least as wide as the anchor), search box focused.
    void popup(QWidget *anchor);
    // Chooses the row as a double click does; ignored when the row does not exist.
    void choose(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // The chosen row's values of every declared column, by field.
    void chosen(const QVariantMap &values);

private:
    void search(const QString &text);

    DataGrid *m_grid = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_close = nullptr;
    QStringList m_searchFields;
};
