#pragma once

#include "widgets/listwindow.h"

#include <optional>

class QLineEdit;
class QPushButton;

// "选择帐户": every card, closed ones included, narrowed by account name, card number or holder.
// "选择(&S)" (or a double click) returns the card on the current row.
class CardPicker final : public ListDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardPicker)

public:
    explicit CardPicker(AppContext &app, QWidget *parent = nullptr, const QString &search = {});

    QLineEdit *searchBox() const { return m_search; }
    QPushButton *searchButton() const { return m_searchButton; }
    // The card chosen, nothing when the picker was closed without choosing.
    std::optional<qint64> chosenCardId() const { return m_chosen; }
    void choose();

private:
    QLineEdit *m_search = nullptr;
    QPushButton *m_searchButton = nullptr;
    std::optional<qint64> m_chosen;
};
