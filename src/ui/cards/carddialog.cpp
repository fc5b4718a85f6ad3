/*
 * Builds the two-column card form on top of EditDialog, fills it from the given card, and turns
 * the fields back into a CardRecord. The dialog works from its own copy of the card in m_card:
 * showCard writes that copy into the widgets, currentCard starts from it and overwrites each field
 * the form shows, and save replaces it only once CardAccounts has stored the card. validate runs
 * three stages in a fixed order (date text, amount text, then CardAccounts::check) and stops at
 * the first failure. The holder, bank and currency buttons open other screens and then refill the
 * fields or choice lists they affect.
 */
#include "carddialog.h"

#include "masterdata/customers.h"
#include "masterdata/holderpicker.h"
#include "shell/appcontext.h"
#include "shell/screenregistry.h"
#include "store/inputchecks.h"
#include "widgets/datebox.h"
#include "widgets/formfields.h"
#include "widgets/messageservice.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using namespace FormFields;

// The choice boxes are filled before showCard runs at the end, so the card's stored keys have
// entries that selectKey can select.
CardDialog::CardDialog(AppContext &app, const CardRecord &card, QWidget *parent)
    : EditDialog(app, u"帐户信息"_s, parent)
    , m_card(card)
{
    setFieldColumns(2);

    m_cardName = addTextField(u"帐户名称"_s, InputChecks::NameLength, true);
    m_cardNo = addTextField(u"卡号"_s, CardAccounts::CardNoLength, true);

    m_owner = new QLineEdit(this);
    m_owner->setMaxLength(InputChecks::NameLength);
    m_holderButton = makeMoreButton(u"选择客户"_s, [this] { onHolderClicked(); });
    addField(u"用卡人"_s, m_owner, false, m_holderButton);

    m_bank = makeChoiceBox(this);
    m_bankButton = makeMoreButton(u"银行管理"_s, [this] { onBankClicked(); });
    // Not checked on save (cards without a bank are allowed), so it carries no required mark.
    addField(u"发卡银行"_s, m_bank, false, m_bankButton);

    m_moneyType1 = makeChoiceBox(this);
    m_currencyButton = makeMoreButton(u"币种管理"_s, [this] { onCurrencyClicked(); });
    // Only the first currency is required. The second box gets its own button, but it opens the
    // same list, and reloadCurrencyChoices refills both boxes together.
    addField(u"币种1"_s, m_moneyType1, true, m_currencyButton);
    m_moneyType2 = makeChoiceBox(this);
    addField(u"币种2"_s, m_moneyType2, false, makeMoreButton(u"币种管理"_s, [this] { onCurrencyClicked(); }));

    m_sendDate = addDateField(u"开卡日期"_s, true);
    m_usefulLife = addDateField(u"有效期止"_s);
    m_overdraft = addAmountField(u"卡片额度"_s, true);
    m_cashMoney = addAmountField(u"提现额"_s);

    // The day choices already read "每月…", so no separate "每月" caption is needed beside them.
    m_statementDay = makeChoiceBox(this);
    addField(u"帐单日"_s, m_statementDay, true);
    m_payDay = makeChoiceBox(this);
    addField(u"还款日"_s, m_payDay, true);

    m_consumePass = addTextField(u"消费密码"_s, CardAccounts::PassLength);
    m_queryPass = addTextField(u"查询密码"_s, CardAccounts::PassLength);
    m_tempOverdraft = addAmountField(u"临时额度"_s);
    m_tempOverdraftDate = addDateField(u"临时到期日"_s);
    m_startConsumeMoney = addAmountField(u"期初欠款"_s);
    m_remark = addTextField(u"备注"_s, InputChecks::RemarkLength, false, 2);

    // Statement day and pay day choices are filled once here. Bank and currency go through the
    // reload methods because their buttons can change those tables while the dialog is open.
    CardAccounts cards(app.db(), app.ledger);
    fillChoices(m_statementDay, cards.statementDayChoices());
    fillChoices(m_payDay, cards.payDayChoices());
    reloadBankChoices();
    reloadCurrencyChoices();
    showCard(m_card);
}

void CardDialog::showCard(const CardRecord &card)
{
    m_cardName->setText(card.cardName);
    m_cardNo->setText(card.cardNo);
    m_owner->setText(card.owner);
    selectKey(m_bank, card.bankId);
    selectKey(m_moneyType1, card.moneyType1);
    selectKey(m_moneyType2, card.moneyType2);
    m_sendDate->setDate(card.sendDate);
    m_usefulLife->setDate(card.usefulLife);
    m_overdraft->setText(amountText(card.overdraft));
    m_cashMoney->setText(amountText(card.cashMoney));
    selectKey(m_statementDay, card.statementDay);
    selectKey(m_payDay, card.payDay);
    m_consumePass->setText(card.consumePass);
    m_queryPass->setText(card.queryPass);
    m_tempOverdraft->setText(amountText(card.tempOverdraft));
    m_tempOverdraftDate->setDate(card.tempOverdraftDate);
    m_startConsumeMoney->setText(amountText(card.startConsumeMoney));
    m_remark->setText(card.remark);
}

CardRecord CardDialog::currentCard() const
{
    // Starting from m_card keeps every CardRecord member the form does not show, such as cardId,
    // as it was loaded.
    CardRecord card = m_card;
    card.cardName = m_cardName->text();
    card.cardNo = m_cardNo->text();
    card.owner = m_owner->text();
    card.bankId = chosenKey(m_bank);
    card.moneyType1 = chosenKey(m_moneyType1);
    card.moneyType2 = chosenKey(m_moneyType2);
    card.sendDate = m_sendDate->date();
    card.usefulLife = m_usefulLife->date();
    card.overdraft = amountOf(m_overdraft);
    card.cashMoney = amountOf(m_cashMoney);
    // chosenKey yields a qint64, and the day fields hold an int. An empty choice stays nullopt
    // instead of becoming day 0.
    const std::optional<qint64> statementDay = chosenKey(m_statementDay);
    card.statementDay = statementDay ? std::optional<int>(int(*statementDay)) : std::nullopt;
    const std::optional<qint64> payDay = chosenKey(m_payDay);
    card.payDay = payDay ? std::optional<int>(int(*payDay)) : std::nullopt;
    card.consumePass = m_consumePass->text();
    card.queryPass = m_queryPass->text();
    card.tempOverdraft = amountOf(m_tempOverdraft);
    card.tempOverdraftDate = m_tempOverdraftDate->date();
    card.startConsumeMoney = amountOf(m_startConsumeMoney);
    card.remark = m_remark->text();
    return card;
}

// Maps the field named by a CardAccounts check failure to the widget handed to refuse.
// CardField::Text, and any value not listed, falls back to the card name box.
QWidget *CardDialog::fieldOf(CardField field) const
{
    switch (field) {
    case CardField::CardName: return m_cardName;
    case CardField::CardNo: return m_cardNo;
    case CardField::Bank: return m_bank;
    case CardField::SendDate: return m_sendDate;
    case CardField::MoneyType1: return m_moneyType1;
    case CardField::MoneyType2: return m_moneyType2;
    case CardField::Overdraft: return m_overdraft;
    case CardField::StatementDay: return m_statementDay;
    case CardField::PayDay: return m_payDay;
    case CardField::TempOverdraftDate: return m_tempOverdraftDate;
    case CardField::Text: return m_cardName;
    }
    return m_cardName;
}

// Dates are checked first, then amount text, and only then the business rules. Each stage returns
// at its first failure, so only one message is shown per OK.
bool CardDialog::validate()
{
    if (!checkDateText(m_sendDate, u"开卡日期"_s) || !checkDateText(m_usefulLife, u"有效期止"_s)
        || !checkDateText(m_tempOverdraftDate, u"临时额度到期日"_s))
        return false;
    // Typed text that is no amount would otherwise be stored as an empty field.
    const std::pair<QLineEdit *, QString> amounts[] = {
        {m_overdraft, u"卡片额度"_s}, {m_cashMoney, u"提现额"_s}, {m_tempOverdraft, u"临时额度"_s},
        {m_startConsumeMoney, u"期初欠款"_s}};
    // A blank amount passes, because "   " trims to empty and is stored as no amount. Non-blank
    // text that amountOf cannot read, such as "12a", is refused with that field's caption.
    for (const auto &[field, caption] : amounts) {
        if (!field->text().trimmed().isEmpty() && !amountOf(field))
            return refuse(field, caption + u"不是有效的金额，请重新输入！"_s);
    }
    // The rules see the card exactly as currentCard builds it, with the day keys already narrowed
    // to int.
    if (const auto failure = CardAccounts::check(currentCard()))
        return refuse(fieldOf(failure->field), failure->message);
    return true;
}

void CardDialog::save()
{
    CardRecord card = currentCard();
    CardAccounts cards(app().db(), app().ledger);
    // A failure reported by the store is thrown as Invalid with the column CardAccounts names for
    // the field. In that case m_card stays as it was.
    if (const auto failure = cards.save(card))
        throw Invalid(CardAccounts::columnOf(failure->field), failure->message);
    // Taking the saved record is what lets cardId report the stored key after OK.
    m_card = card;
}

void CardDialog::applyHolder(qint64 customerId)
{
    // The holder is applied to a copy of the current fields. Comparing before and after then shows
    // which values CardAccounts::applyHolder actually changed.
    const CustomerRecord holder = Customers(app().db()).load(customerId);
    const CardRecord before = currentCard();
    CardRecord after = before;
    CardAccounts::applyHolder(after, holder);
    // Only the fields the holder changed are rewritten, so nothing else the user typed is touched.
    if (after.owner != before.owner)
        m_owner->setText(after.owner);
    if (after.cardNo != before.cardNo)
        m_cardNo->setText(after.cardNo);
    if (after.sendDate != before.sendDate)
        m_sendDate->setDate(after.sendDate);
    if (after.usefulLife != before.usefulLife)
        m_usefulLife->setDate(after.usefulLife);
    if (after.overdraft != before.overdraft)
        m_overdraft->setText(amountText(after.overdraft));
    if (after.statementDay != before.statementDay)
        selectKey(m_statementDay, after.statementDay);
    if (after.payDay != before.payDay)
        selectKey(m_payDay, after.payDay);
}

void CardDialog::reloadBankChoices()
{
    fillChoices(m_bank, CardAccounts(app().db(), app().ledger).bankChoices());
}

void CardDialog::reloadCurrencyChoices()
{
    const QList<LookupEntry> currencies = CardAccounts(app().db(), app().ledger).currencyChoices();
    fillChoices(m_moneyType1, currencies);
    fillChoices(m_moneyType2, currencies);
}

void CardDialog::onHolderClicked()
{
    HolderPicker picker(app(), this);
    // Nothing changes unless the picker is accepted with a customer chosen. Cancel, or OK without
    // a choice, leaves the fields as typed.
    if (picker.exec() == QDialog::Accepted && picker.chosenCustomerId())
        applyHolder(*picker.chosenCustomerId());
}

void CardDialog::onBankClicked()
{
    if (openCodeList(u"banks"_s))
        reloadBankChoices();
}

void CardDialog::onCurrencyClicked()
{
    if (openCodeList(u"currencies"_s))
        reloadCurrencyChoices();
}

// An unknown screen key only shows a notice and reports false, so the choices are not reloaded.
bool CardDialog::openCodeList(const QString &screenKey)
{
    const ScreenEntry *entry = ScreenRegistry::find(screenKey);
    if (!entry) {
        MessageService::information(this, u"此功能暂不可用。"_s);
        return false;
    }
    try {
        // The factory builds the screen with this dialog as parent. unique_ptr deletes it when the
        // block ends, so a screen that is no QDialog is created and destroyed without being shown.
        std::unique_ptr<QWidget> screen(entry->factory(app(), this));
        if (auto *dialog = qobject_cast<QDialog *>(screen.get()))
            dialog->exec();
    } catch (const std::exception &failure) {
        // An exception from the factory or from exec is shown. It still falls through to return
        // true, so the lists are re-read after a failed edit as well.
        MessageService::showError(this, failure);
    }
    // Whatever happened in the list, the choices follow the table.
    return true;
}
