#pragma once

#include "transactions/transactions.h"
#include "widgets/editdialog.h"

class DateBox;
class DropDownPicker;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimeEdit;
class QToolButton;

// "消费登记": adds or changes one transaction. OK runs the three checks in order and stores the row
// with its fee and points, the engine refreshing the statement and the card's figures;
// "保存并添加(&A)" does the same and starts a new row without a card.
class TransactionDialog final : public EditDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransactionDialog)

public:
    TransactionDialog(AppContext &app, const TransactionRecord &record, QWidget *parent = nullptr);

    // The key of the row stored last (0 when nothing was stored).
    qint64 savedId() const { return m_savedId; }

    // The row as the fields hold it now.
    TransactionRecord currentRecord() const;
    // Chooses the card as the card picker does.
    void chooseCard(qint64 cardId);
    // Chooses the terminal as the POS picker does (0 takes the terminal off the row).
    void choosePos(qint64 posId);
    void choosePointsMultiple(int multiple);
    // "保存并添加(&A)": stores the row and starts a new one; false when a check refused it.
    bool saveAndAdd();

    DateBox *dateField() const { return m_date; }
    QTimeEdit *timeField() const { return m_time; }
    QLineEdit *cardField() const { return m_card; }
    QLineEdit *cardOwnerField() const { return m_cardOwner; }
    QLineEdit *bankField() const { return m_bank; }
    QLineEdit *cardNoField() const { return m_cardNo; }
    QLineEdit *restField() const { return m_rest; }
    QComboBox *categoryField() const { return m_category; }
    QLineEdit *moneyField() const { return m_money; }
    QComboBox *currencyField() const { return m_currency; }
    QComboBox *kindField() const { return m_kind; }
    QComboBox *swiperField() const { return m_swiper; }
    QLineEdit *posField() const { return m_pos; }
    QLineEdit *feeField() const { return m_fee; }
    QLineEdit *pointsField() const { return m_points; }
    QLineEdit *titleField() const { return m_title; }
    QLineEdit *remarkField() const { return m_remark; }
    QPushButton *saveAndAddButton() const { return m_saveAndAdd; }
    // The line beside the buttons that confirms a row stored by "保存并添加".
    QLabel *statusLine() const { return m_status; }
    QMenu *pointsMenu() const { return m_pointsMenu; }
    DropDownPicker *cardPicker();
    DropDownPicker *posPicker();

protected:
    bool validate() override;
    void save() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRecord(const TransactionRecord &record);
    void showCard();
    void showFigures();
    // Leaving the amount, "应收" or "实收": points and fee follow the amount.
    void onAmountEdited();
    void onSwiperClicked();
    void fillCurrencies();

    Transactions m_transactions;
    TransactionRecord m_record;
    qint64 m_savedId = 0;
    DateBox *m_date = nullptr;
    QTimeEdit *m_time = nullptr;
    DateBox *m_recordDate = nullptr;
    QLineEdit *m_card = nullptr;
    QLineEdit *m_cardOwner = nullptr;
    QLineEdit *m_bank = nullptr;
    QLineEdit *m_cardNo = nullptr;
    QLineEdit *m_rest = nullptr;
    QComboBox *m_category = nullptr;
    QLineEdit *m_money = nullptr;
    QComboBox *m_currency = nullptr;
    QComboBox *m_kind = nullptr; // 消费 or 退款
    QComboBox *m_swiper = nullptr;
    QLineEdit *m_pos = nullptr;
    QLineEdit *m_fee = nullptr;
    QLineEdit *m_points = nullptr;
    QLineEdit *m_shouldReceive = nullptr;
    QLineEdit *m_realReceive = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_remark = nullptr;
    QLineEdit *m_remark2 = nullptr;
    QPushButton *m_saveAndAdd = nullptr;
    QLabel *m_status = nullptr;
    QMenu *m_pointsMenu = nullptr;
    DropDownPicker *m_cardPicker = nullptr;
    DropDownPicker *m_posPicker = nullptr;
};
