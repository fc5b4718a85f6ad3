/*
 * Edits one points exchange in a form. The constructor builds the date, card, goods, points and
 * remark fields and fills them from the record it was given, and currentExchange reads them back
 * into a copy of that record. validate checks the date text first, then lets PointsExchanges judge
 * the whole record and hands refuse the field named by the failure. save stores through
 * PointsExchanges, and only after a successful save does it keep the saved record.
 */
#include "exchangedialog.h"

#include "shell/appcontext.h"
#include "store/inputchecks.h"
#include "widgets/datebox.h"
#include "widgets/formfields.h"

#include <QComboBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;
using namespace FormFields;

ExchangeDialog::ExchangeDialog(AppContext &app, const ExchangeRecord &exchange, QWidget *parent)
    : EditDialog(app, u"积分兑换"_s, parent)
    , m_exchange(exchange)
{
    m_changeDate = addDateField(u"兑换日期"_s, true);
    m_card = makeChoiceBox(this);
    addField(u"兑换帐户"_s, m_card, true);
    m_goods = addTextField(u"兑换物品"_s, InputChecks::TitleLength);
    m_points = makeNumberField(u"\\d{0,10}"_s, PointsExchanges::PointsNotWholeMessage);
    m_points->setMaxLength(10);
    addField(u"消费积分"_s, m_points);
    m_remark = addTextField(u"备注"_s, InputChecks::RemarkLength);

    // Choices are filled before any value is set, because selectKey can only pick a card that is
    // already in the box.
    fillChoices(m_card, PointsExchanges(app.db(), app.ledger).cardChoices(m_exchange.cardId));
    m_changeDate->setDate(m_exchange.changeDate);
    selectKey(m_card, m_exchange.cardId);
    m_goods->setText(m_exchange.goodsName);
    // A record without points shows an empty field rather than 0.
    m_points->setText(m_exchange.integral ? QString::number(*m_exchange.integral) : QString());
    m_remark->setText(m_exchange.remark);
}

ExchangeRecord ExchangeDialog::currentExchange() const
{
    // Starts from the stored record, so fields the form does not show, such as changeId, carry
    // over unchanged.
    ExchangeRecord exchange = m_exchange;
    exchange.changeDate = m_changeDate->date();
    exchange.cardId = chosenKey(m_card);
    exchange.goodsName = m_goods->text();
    bool ok = false;
    // The parse flag is not used here; validate repeats the parse and refuses on it.
    exchange.integral = PointsExchanges::parsePoints(m_points->text(), &ok);
    exchange.remark = m_remark->text();
    return exchange;
}

bool ExchangeDialog::validate()
{
    // The date text is checked before currentExchange reads the date, so a badly typed date never
    // reaches PointsExchanges::check.
    if (!checkDateText(m_changeDate, u"兑换日期"_s))
        return false;
    const ExchangeRecord exchange = currentExchange();
    PointsExchanges exchanges(app().db(), app().ledger);
    if (const auto failure = exchanges.check(exchange)) {
        // Any failure field other than the date, card or text falls through to the points box.
        QWidget *field = failure->field == ExchangeField::ChangeDate ? static_cast<QWidget *>(m_changeDate)
                : failure->field == ExchangeField::Card                ? static_cast<QWidget *>(m_card)
                : failure->field == ExchangeField::Text                ? static_cast<QWidget *>(m_goods)
                                                                       : m_points;
        return refuse(field, failure->message);
    }
    // This comes after the record rules, so a failure from check is reported first.
    bool ok = false;
    PointsExchanges::parsePoints(m_points->text(), &ok);
    if (!ok)
        return refuse(m_points, PointsExchanges::PointsNotWholeMessage);
    return true;
}

void ExchangeDialog::save()
{
    ExchangeRecord exchange = currentExchange();
    // A failure here is thrown as Invalid with the matching column, and the assignment below is
    // skipped, so m_exchange keeps its old value.
    if (const auto failure = PointsExchanges(app().db(), app().ledger).save(exchange))
        throw Invalid(PointsExchanges::columnOf(failure->field), failure->message);
    m_exchange = exchange;
}
