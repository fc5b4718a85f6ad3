#pragma once

#include "plans/pointsexchanges.h"
#include "widgets/editdialog.h"

class DateBox;
class QComboBox;
class QLineEdit;

// "积分兑换": adds or changes one exchange of reward points; OK stores it and recounts the points
// of the card (and of the card it was moved from).
class ExchangeDialog final : public EditDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExchangeDialog)

public:
    ExchangeDialog(AppContext &app, const ExchangeRecord &exchange, QWidget *parent = nullptr);

    qint64 changeId() const { return m_exchange.changeId; }

    DateBox *changeDateField() const { return m_changeDate; }
    QComboBox *cardField() const { return m_card; }
    QLineEdit *goodsField() const { return m_goods; }
    QLineEdit *pointsField() const { return m_points; }
    QLineEdit *remarkField() const { return m_remark; }

protected:
    bool validate() override;
    void save() override;

private:
    ExchangeRecord currentExchange() const;

    ExchangeRecord m_exchange;
    DateBox *m_changeDate = nullptr;
    QComboBox *m_card = nullptr;
    QLineEdit *m_goods = nullptr;
    QLineEdit *m_points = nullptr;
    QLineEdit *m_remark = nullptr;
};
