#pragma once

#include "widgets/listwindow.h"

#include <optional>

class QLineEdit;
class QPushButton;

// "选择客户(双击选择)": the card holders with their card data, narrowed by name or card number;
// a double click (or Enter) on a holder chooses it and closes the picker.
class HolderPicker final : public ListDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HolderPicker)

public:
    explicit HolderPicker(AppContext &app, QWidget *parent = nullptr);

    QLineEdit *searchBox() const { return m_search; }
    QPushButton *searchButton() const { return m_searchButton; }

    // The holder chosen, nothing when the picker was closed without choosing.
    std::optional<qint64> chosenCustomerId() const { return m_chosen; }
    // Chooses the holder on this row as a double click does; ignored on a row that does not exist.
    void choose(int row);

private:
    QLineEdit *m_search = nullptr;
    QPushButton *m_searchButton = nullptr;
    std::optional<qint64> m_chosen;
};
