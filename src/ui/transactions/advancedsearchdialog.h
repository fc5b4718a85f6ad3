#pragma once

#include "transactions/transactions.h"
#include "widgets/editdialog.h"

class DateBox;
class QComboBox;
class QLineEdit;

// "收支查询": the register's search by date, category, card, terminal, swiper, remark and amount.
// It only gathers the fields; the register runs the search.
class AdvancedSearchDialog final : public EditDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdvancedSearchDialog)

public:
    AdvancedSearchDialog(AppContext &app, const AdvancedSearch &last, QWidget *parent = nullptr);

    // The search as the fields hold it now.
    AdvancedSearch search() const;

    DateBox *fromField() const { return m_from; }
    DateBox *toField() const { return m_to; }
    QComboBox *categoryField() const { return m_category; }
    QComboBox *swiperField() const { return m_swiper; }
    QComboBox *cardField() const { return m_card; }
    QLineEdit *remarkField() const { return m_remark; }
    QLineEdit *aboveField() const { return m_above; }
    QLineEdit *belowField() const { return m_below; }
    QComboBox *posField() const { return m_pos; }

protected:
    bool validate() override;
    void save() override { }

private:
    DateBox *m_from = nullptr;
    DateBox *m_to = nullptr;
    QComboBox *m_category = nullptr;
    QComboBox *m_swiper = nullptr;
    QComboBox *m_card = nullptr;
    QLineEdit *m_remark = nullptr;
    QLineEdit *m_above = nullptr;
    QLineEdit *m_below = nullptr;
    QComboBox *m_pos = nullptr;
};
