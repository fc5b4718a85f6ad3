/*
 * Builds and runs the edit form for one installment plan. The constructor lays out the fields,
 * fills the card and category lists from InstallmentPlans, loads the given PlanRecord into them
 * and reloads the currency list whenever the card changes. On OK, validate first refuses text that
 * is not a readable date, amount or whole number, then lets InstallmentPlans check the record
 * built by currentPlan and maps any failure to its widget through fieldOf. save builds the record
 * again, stores it through InstallmentPlans and keeps it in m_plan, which planId reads.
 */
#include "plandialog.h"

#include "feecalculatordialog.h"
#include "shell/appcontext.h"
#include "store/inputchecks.h"
#include "widgets/datebox.h"
#include "widgets/formfields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace FormFields;

namespace {

// Empty for an empty text; `ok` false for a text that is no whole number.
std::optional<int> timesOf(const QString &text, bool *ok)
{
    *ok = true;
    // Blank or all-space text means no number of installments and still counts as valid; only
    // non-empty text can set ok to false.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // Parses the trimmed text, so " 12 " gives 12 with ok true, while "12a" sets ok false and the
    // result is empty.
    const int times = text.trimmed().toInt(ok);
    return *ok ? std::optional<int>(times) : std::nullopt;
}

} // namespace

PlanDialog::PlanDialog(AppContext &app, const PlanRecord &plan, QWidget *parent)
    : EditDialog(app, u"分期付款编辑"_s, parent)
    , m_plan(plan)
{
    m_planDate = addDateField(u"分期日期"_s, true);

    m_card = makeChoiceBox(this);
    addField(u"分期帐户"_s, m_card, true);

    m_totalMoney = addAmountField(u"分期金额"_s, true);

    // An editable combo: the list offers FirstOfferedTimes up to MaxTimes, but any whole number
    // from 0 to 999 may be typed, and NoInsert keeps typed values out of the list.
    m_times = new QComboBox(this);
    m_times->setEditable(true);
    for (int times = InstallmentFee::FirstOfferedTimes; times <= InstallmentFee::MaxTimes; ++times)
        m_times->addItem(QString::number(times));
    m_times->setValidator(new QIntValidator(0, 999, m_times));
    m_times->setInsertPolicy(QComboBox::NoInsert);
    addField(u"分期期数"_s, m_times, true);

    // The calculator button sits beside the fee field and opens the fee calculator on the current
    // amount, number and fee.
    m_calculator = makeMoreButton(u"根据利率计算分期费用"_s, [this] { openCalculator(); });
    m_charge = addAmountField(u"分期费用"_s, false, m_calculator);

    m_onePay = new QCheckBox(this);
    addField(u"一次性支付"_s, m_onePay);

    m_moneyType = makeChoiceBox(this);
    addField(u"币种"_s, m_moneyType);
    m_category = makeChoiceBox(this);
    addField(u"消费类别"_s, m_category);
    m_remark = addTextField(u"备注"_s, InputChecks::RemarkLength);

    // The lists are filled before any key is selected, so the plan's card and category can be
    // found among their entries.
    InstallmentPlans plans(app.db(), app.ledger);
    fillChoices(m_card, plans.cardChoices(m_plan.cardId));
    fillChoices(m_category, plans.categoryChoices());

    m_planDate->setDate(m_plan.planDate);
    selectKey(m_card, m_plan.cardId);
    // Currencies depend on the selected card, so they load after the card is chosen and before the
    // plan's currency is selected.
    reloadCurrencies();
    selectKey(m_moneyType, m_plan.moneyType);
    m_totalMoney->setText(amountText(m_plan.totalMoney));
    // A plan with no number of installments shows empty text.
    m_times->setCurrentText(m_plan.times ? QString::number(*m_plan.times) : QString());
    m_charge->setText(amountText(m_plan.charge));
    // isOnePay is stored as an integer; only the value 1 ticks the box.
    m_onePay->setChecked(m_plan.isOnePay == 1);
    selectKey(m_category, m_plan.balanceTypeId);
    m_remark->setText(m_plan.remark);

    // Connected after the initial values are set, so selecting the plan's own card above does not
    // trigger an extra reload.
    connect(m_card, &QComboBox::currentIndexChanged, this, [this] { reloadCurrencies(); });
}

void PlanDialog::reloadCurrencies()
{
    // The currency is left for the user to choose; one the new card does not have is dropped.
    const std::optional<qint64> card = chosenKey(m_card);
    // With no card chosen, the currency list is emptied.
    fillChoices(m_moneyType, card ? InstallmentPlans(app().db(), app().ledger).currencyChoices(*card)
                                  : QList<LookupEntry>());
}

void PlanDialog::openCalculator()
{
    // exec blocks until the calculator closes. All three texts are copied back whichever way it
    // closed, so closing without accepting still writes the calculator's current texts.
    FeeCalculatorDialog calculator(app(), m_totalMoney->text(), m_times->currentText(), m_charge->text(), this);
    calculator.exec();
    m_totalMoney->setText(calculator.amountField()->text());
    m_times->setCurrentText(calculator.timesField()->text());
    m_charge->setText(calculator.feeField()->text());
}

PlanRecord PlanDialog::currentPlan() const
{
    // Starts from the loaded plan, so values the form does not show, such as planId, are carried
    // over.
    PlanRecord plan = m_plan;
    plan.planDate = m_planDate->date();
    plan.cardId = chosenKey(m_card);
    plan.totalMoney = amountOf(m_totalMoney);
    bool timesOk = false;
    // The ok flag is not used here; unreadable text gives no number, and validate refuses such
    // text before the record is checked.
    plan.times = timesOf(m_times->currentText(), &timesOk);
    plan.charge = amountOf(m_charge);
    plan.isOnePay = m_onePay->isChecked() ? 1 : 0;
    plan.moneyType = chosenKey(m_moneyType);
    plan.balanceTypeId = chosenKey(m_category);
    plan.remark = m_remark->text();
    return plan;
}

QWidget *PlanDialog::fieldOf(PlanField field) const
{
    switch (field) {
    case PlanField::PlanDate: return m_planDate;
    case PlanField::Card: return m_card;
    case PlanField::TotalMoney: return m_totalMoney;
    case PlanField::Times: return m_times;
    case PlanField::Charge: return m_charge;
    case PlanField::MoneyType: return m_moneyType;
    case PlanField::BalanceType: return m_category;
    case PlanField::Remark: return m_remark;
    }
    // Any field value not listed above falls back to the date field.
    return m_planDate;
}

bool PlanDialog::validate()
{
    if (!checkDateText(m_planDate, u"分期日期"_s))
        return false;
    // Typed text that is no amount or number would otherwise read as an empty field.
    if (!m_totalMoney->text().trimmed().isEmpty() && !amountOf(m_totalMoney))
        return refuse(m_totalMoney, u"分期金额不是有效的金额，请重新输入！"_s);
    // Blank text passes; only text that is no whole number is refused.
    bool timesOk = false;
    timesOf(m_times->currentText(), &timesOk);
    if (!timesOk)
        return refuse(m_times, InstallmentFee::TimesMessage);
    if (!m_charge->text().trimmed().isEmpty() && !amountOf(m_charge))
        return refuse(m_charge, u"分期费用不是有效的金额，请重新输入！"_s);
    // The store's own checks run only after every field reads cleanly; their failure names a
    // PlanField, and the refusal is tied to that field's widget.
    if (const auto failure = InstallmentPlans(app().db(), app().ledger).check(currentPlan()))
        return refuse(fieldOf(failure->field), failure->message);
    return true;
}

void PlanDialog::save()
{
    PlanRecord plan = currentPlan();
    // A failed save is thrown as Invalid with the column of the failing field, and m_plan stays
    // unchanged; it is updated only after a successful save.
    if (const auto failure = InstallmentPlans(app().db(), app().ledger).save(plan))
        throw Invalid(InstallmentPlans::columnOf(failure->field), failure->message);
    m_plan = plan;
}
