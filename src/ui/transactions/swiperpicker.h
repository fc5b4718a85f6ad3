#pragma once

#include "widgets/listwindow.h"

#include <optional>

class QLineEdit;
class QPushButton;

// "选择刷卡人（双击选择）": the card swipers, narrowed by name; a double click (or Enter) on a row
// chooses that swiper and closes the list.
class SwiperPicker final : public ListDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwiperPicker)

public:
    explicit SwiperPicker(AppContext &app, QWidget *parent = nullptr);

    QLineEdit *searchBox() const { return m_search; }
    QPushButton *searchButton() const { return m_searchButton; }
    // The name chosen; nothing when the list was closed without choosing.
    std::optional<QString> chosenName() const { return m_chosen; }
    void choose(int row);

private:
    QLineEdit *m_search = nullptr;
    QPushButton *m_searchButton = nullptr;
    std::optional<QString> m_chosen;
};
