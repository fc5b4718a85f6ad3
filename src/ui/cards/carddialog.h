#pragma once

#include "cards/cardaccounts.h"
#include "widgets/editdialog.h"

class DateBox;
class QComboBox;
class QLineEdit;
class QToolButton;

// "帐户信息": adds or changes one card. OK runs the card checks in order and stores the card with
// its opening debt; Cancel leaves the stored card as it was.
class CardDialog final : public EditDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardDialog)

public:
    CardDialog(AppContext &app, const CardRecord &card, QWidget *parent = nullptr);

    // The key of the stored card after OK (the new key for a new card).
    qint64 cardId() const { return m_card.cardId; }

    // The card as the fields hold it now.
    CardRecord currentCard() const;

    QLineEdit *cardNameField() const { return m_cardName; }
    QLineEdit *cardNoField() const { return m_cardNo; }
    QLineEdit *ownerField() const { return m_owner; }
    QComboBox *bankField() const { return m_bank; }
    QComboBox *moneyType1Field() const { return m_moneyType1; }
    QComboBox *moneyType2Field() const { return m_moneyType2; }
    DateBox *sendDateField() const { return m_sendDate; }
    DateBox *usefulLifeField() const { return m_usefulLife; }
    QLineEdit *overdraftField() const { return m_overdraft; }
    QLineEdit *cashMoneyField() const { return m_cashMoney; }
    QComboBox *statementDayField() const { return m_statementDay; }
    QComboBox *payDayField() const { return m_payDay; }
    QLineEdit *tempOverdraftField() const { return m_tempOverdraft; }
    DateBox *tempOverdraftDateField() const { return m_tempOverdraftDate; }
    QLineEdit *startConsumeMoneyField() const { return m_startConsumeMoney; }
    QLineEdit *remarkField() const { return m_remark; }
    QToolButton *holderButton() const { return m_holderButton; }
    QToolButton *bankButton() const { return m_bankButton; }
    QToolButton *currencyButton() const { return m_currencyButton; }

    // Copies the chosen holder's values into the fields (only those the holder has).
    void applyHolder(qint64 customerId);
    // Fill the choices again from their tables, keeping what is chosen.
    void reloadBankChoices();
    void reloadCurrencyChoices();

protected:
    bool validate() override;
    void save() override;

private:
    void onHolderClicked();
    void onBankClicked();
    void onCurrencyClicked();
    void showCard(const CardRecord &card);
    QWidget *fieldOf(CardField field) const;
    // Opens a code-list screen of the program over this dialog; false when it does not exist.
    bool openCodeList(const QString &screenKey);

    CardRecord m_card;
    QLineEdit *m_cardName = nullptr;
    QLineEdit *m_cardNo = nullptr;
    QLineEdit *m_owner = nullptr;
    QComboBox *m_bank = nullptr;
    QComboBox *m_moneyType1 = nullptr;
    QComboBox *m_moneyType2 = nullptr;
    DateBox *m_sendDate = nullptr;
    DateBox *m_usefulLife = nullptr;
    QLineEdit *m_overdraft = nullptr;
    QLineEdit *m_cashMoney = nullptr;
    QComboBox *m_statementDay = nullptr;
    QComboBox *m_payDay = nullptr;
    QLineEdit *m_consumePass = nullptr;
    QLineEdit *m_queryPass = nullptr;
    QLineEdit *m_tempOverdraft = nullptr;
    DateBox *m_tempOverdraftDate = nullptr;
    QLineEdit *m_startConsumeMoney = nullptr;
    QLineEdit *m_remark = nullptr;
    QToolButton *m_holderButton = nullptr;
    QToolButton *m_bankButton = nullptr;
    QToolButton *m_currencyButton = nullptr;
};
