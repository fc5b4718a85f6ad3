/*
 * Checks and stores installment plans in InstallmentPlan and keeps the card ledger in step with
 * them. save() checks the plan, then within one runCommand locks the cards involved and writes the
 * plan with its derived end date. When the terms changed, it also drops the plan's postings and
 * refreshes the statements they sat in. It then has the ledger post installments and recomputes
 * each touched card's balance. remove() and progress() use the same ledger object, while the free
 * functions and the choice lists supply the card, currency and category choices; InstallmentFee
 * holds the fee and end-date arithmetic.
 */
#include "installmentplans.h"

#include "ledger/ledger.h"
#include "store/command.h"
#include "store/clock.h"
#include "store/dates.h"
#include "store/inputchecks.h"
#include "store/textorder.h"

#include <cmath>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// The LEFT JOINs keep a plan whose card, category or currency row is gone, with a null name.
const QString ListSelect = u"SELECT A.*, B.CardName, C.BalanceTypeName, D.MoneyTypeName FROM InstallmentPlan A"
        " LEFT JOIN CreditCardInfo B ON A.CardID = B.CardID"
        " LEFT JOIN BalanceType C ON A.BalanceTypeID = C.BalanceTypeID"
        " LEFT JOIN MoneyType D ON A.MoneyType = D.MoneyTypeID"_s;

// Takes the first two columns of each row as text, in row order; the caller binds the statement
// first.
QList<LookupEntry> choices(Statement &rows)
{
    QList<LookupEntry> entries;
    while (rows.step())
        entries.append({rows.toText(0), rows.toText(1)});
    return entries;
}

} // namespace

QList<LookupEntry> cardsInUse(Database &db, std::optional<qint64> keep)
{
    // Open cards plus the one in keep even when closed, so a plan on a closed card can still show
    // its own card; names sort in the dialect's pinyin order, then by CardID.
    Statement rows = db.prepare(u"SELECT CardID, CardName FROM CreditCardInfo"
                                " WHERE COALESCE(IsLogout, 0) = 0 OR CardID = ? ORDER BY CardName"_s
                                + db.dialect().pinyinOrder() + u", CardID"_s);
    rows.bindAll(keep);
    return choices(rows);
}

// Closed cards count here; isCardInUse() refuses them.
bool cardExists(Database &db, qint64 cardId)
{
    return db.hasRow(u"SELECT 1 FROM CreditCardInfo WHERE CardID = ?"_s, cardId);
}

bool isCardInUse(Database &db, qint64 cardId)
{
    return db.hasRow(u"SELECT 1 FROM CreditCardInfo WHERE CardID = ? AND COALESCE(IsLogout, 0) = 0"_s, cardId);
}

namespace InstallmentFee {

std::optional<Money> compute(const std::optional<Money> &amount, const std::optional<int> &times,
                             double monthlyRatePercent)
{
    // Without an amount or a number of payments there is no fee; a zero rate gives a zero fee.
    if (!amount || !times)
        return std::nullopt;
    // Fee = amount * rate% * payments, rounded to 2 decimals: 1200 at 0.6% for 12 payments gives
    // 1200 * 0.072 = 86.40.
    return amount->multipliedBy(monthlyRatePercent * *times / 100.0).rounded(2);
}

std::optional<double> parseRate(const QString &text)
{
    const std::optional<double> rate = parseDecimal(text);
    // Text that does not parse and a negative rate are refused; a rate of 0 is accepted.
    if (!rate || *rate < 0)
        return std::nullopt;
    return rate;
}

QDate endDate(const QDate &planDate, int times)
{
    // The first payment falls in the plan's own month, so 1 payment ends on the plan date and 12
    // payments end 11 months later.
    return Dates::addMonths(planDate, times - 1);
}

} // namespace InstallmentFee

ListQuery InstallmentPlans::listQuery()
{
    return {ListSelect, {}, u"PlanID"_s};
}

// A new plan is dated today, stamped now and set to spread its fee.
PlanRecord InstallmentPlans::newPlan()
{
    PlanRecord plan;
    plan.planDate = Clock::today();
    plan.addDate = Clock::now();
    plan.isOnePay = 0;
    return plan;
}

const RecordMap<PlanRecord> &InstallmentPlans::columns()
{
    // EndDate is not in the map, so save() writes it as an extra column; AddDate is LoadedOnly, so
    // only the insert in save() sets it and updates leave it alone.
    static const RecordMap<PlanRecord> map{u"InstallmentPlan"_s, u"PlanID"_s, &PlanRecord::planId,
                                           {{u"CardID"_s, &PlanRecord::cardId},
                                            {u"PlanDate"_s, &PlanRecord::planDate},
                                            {u"TotalMoney"_s, &PlanRecord::totalMoney},
                                            {u"Times"_s, &PlanRecord::times},
                                            {u"Charge"_s, &PlanRecord::charge},
                                            {u"IsOnePay"_s, &PlanRecord::isOnePay},
                                            {u"MoneyType"_s, &PlanRecord::moneyType},
                                            {u"BalanceTypeID"_s, &PlanRecord::balanceTypeId},
                                            {u"Remark"_s, &PlanRecord::remark},
                                            {u"AddDate"_s, &PlanRecord::addDate, FieldKind::LoadedOnly}}};
    return map;
}

PlanRecord InstallmentPlans::load(qint64 planId)
{
    PlanRecord plan = columns().load(m_db, planId, u"分期付款记录(编号 %1)不存在或已被删除。"_s.arg(planId));
    // Any other mark than 1 spreads the fee.
    plan.isOnePay = plan.isOnePay == 1 ? 1 : 0;
    return plan;
}

QString InstallmentPlans::columnOf(PlanField field)
{
    // Remark, and any value outside the enum, maps to the Remark column.
    switch (field) {
    case PlanField::PlanDate:
        return u"PlanDate"_s;
    case PlanField::Card:
        return u"CardID"_s;
    case PlanField::TotalMoney:
        return u"TotalMoney"_s;
    case PlanField::Times:
        return u"Times"_s;
    case PlanField::Charge:
        return u"Charge"_s;
    case PlanField::MoneyType:
        return u"MoneyType"_s;
    case PlanField::BalanceType:
        return u"BalanceTypeID"_s;
    case PlanField::Remark:
        break;
    }
    return u"Remark"_s;
}

std::optional<PlanCheckFailure> InstallmentPlans::check(const PlanRecord &plan)
{
    // The checks run in this order and only the first failure is returned, with the field to point
    // at.
    if (!plan.planDate.isValid())
        return PlanCheckFailure{PlanField::PlanDate, u"请输入分期日期！"_s};
    if (const auto outOfRange = InputChecks::dateOutOfRange(u"分期日期"_s, plan.planDate))
        return PlanCheckFailure{PlanField::PlanDate, *outOfRange};
    if (!plan.cardId)
        return PlanCheckFailure{PlanField::Card, u"请选择分期帐户！"_s};
    // A plan may stay on its card after the card is closed, but no plan moves onto a closed card.
    std::optional<qint64> storedCard;
    // Only a stored plan reads its stored card; a new plan leaves storedCard empty, so its card
    // must be open.
    if (!plan.isNew()) {
        Statement stored = m_db.prepare(u"SELECT CardID FROM InstallmentPlan WHERE PlanID = ?"_s);
        stored.bindAll(plan.planId);
        if (stored.step())
            storedCard = stored.toOptionalInt<qint64>(u"CardID"_s);
    }
    // Example: a plan already on closed card 5 may stay on 5, but moving it to another closed
    // card, or putting a new plan on 5, is refused; a card id with no row is always refused.
    if (!cardExists(m_db, *plan.cardId) || (plan.cardId != storedCard && !isCardInUse(m_db, *plan.cardId)))
        return PlanCheckFailure{PlanField::Card, u"分期帐户不存在或已注销，请重新选择！"_s};
    if (!plan.totalMoney || *plan.totalMoney <= Money())
        return PlanCheckFailure{PlanField::TotalMoney, u"分期金额必须大于0！"_s};
    // The number of payments must lie within InstallmentFee's MinTimes and MaxTimes.
    if (!plan.times || *plan.times < InstallmentFee::MinTimes || *plan.times > InstallmentFee::MaxTimes)
        return PlanCheckFailure{PlanField::Times, InstallmentFee::TimesMessage};
    // A missing charge passes; save() stores it as zero.
    if (plan.charge && plan.charge->isNegative())
        return PlanCheckFailure{PlanField::Charge, u"分期费用不能小于0！"_s};
    if (plan.moneyType) {
        // The currency must be the card's first one, or its second one when that is set above 0.
        const bool cardCurrency = m_db.hasRow(
                u"SELECT 1 FROM CreditCardInfo WHERE CardID = ? AND (MoneyType1 = ? OR (MoneyType2 > 0 AND MoneyType2 = ?))"_s,
                *plan.cardId, *plan.moneyType, *plan.moneyType);
        if (!cardCurrency)
            return PlanCheckFailure{PlanField::MoneyType, u"所选币种不是该帐户的币种，请重新选择！"_s};
    }
    if (plan.balanceTypeId
        && !m_db.hasRow(u"SELECT 1 FROM BalanceType WHERE BalanceTypeID = ?"_s, *plan.balanceTypeId))
        return PlanCheckFailure{PlanField::BalanceType, u"消费类别不存在，请重新选择！"_s};
    if (const auto tooLong = InputChecks::textTooLong({{u"备注"_s, plan.remark, InputChecks::RemarkLength}}))
        return PlanCheckFailure{PlanField::Remark, *tooLong};
    return std::nullopt;
}

std::optional<PlanCheckFailure> InstallmentPlans::save(PlanRecord &plan)
{
    // A refusal returns before runCommand, so nothing is written.
    if (auto failure = check(plan))
        return failure;

    // The lambda's stored record is what runCommand returns here; the caller's plan is updated
    // only after it returns.
    const PlanRecord stored = runCommand(m_db, [&] {
        const bool isNew = plan.isNew();
        const Money charge = plan.charge.value_or(Money());
        // Postings in no currency would count in none of the card's statements.
        std::optional<qint64> moneyType = plan.moneyType;
        // A plan without a currency takes the card's first currency.
        if (!moneyType)
            moneyType = m_db.scalarInt(u"SELECT MoneyType1 FROM CreditCardInfo WHERE CardID = ?"_s, *plan.cardId);

        bool termsChanged = false;
        std::optional<qint64> previousCard;
        if (!isNew) {
            Statement old = m_db.prepare(
                    u"SELECT TotalMoney, Times, Charge, PlanDate, CardID FROM InstallmentPlan WHERE PlanID = ?"_s);
            old.bindAll(plan.planId);
            if (!old.step())
                throw NotFound(u"分期付款记录(编号 %1)不存在或已被删除。"_s.arg(plan.planId));
            // Amount, payments, the charge (missing taken as zero) and plan date make the terms;
            // moving to another card alone leaves termsChanged false.
            termsChanged = old.toMoney(u"TotalMoney"_s) != *plan.totalMoney || old.toInt(u"Times"_s) != *plan.times
                    || old.toMoney(u"Charge"_s) != charge || old.toDate(u"PlanDate"_s) != plan.planDate;
            previousCard = old.toOptionalInt<qint64>(u"CardID"_s);
        }
        QList<qint64> lockedCards{*plan.cardId};
        if (previousCard)
            lockedCards.append(*previousCard);
        // Both the new card and the plan's previous card are locked before any write.
        m_ledger.lockCards(lockedCards);

        PlanRecord stored = plan;
        stored.charge = charge;
        stored.moneyType = moneyType;
        const QDate endDate = InstallmentFee::endDate(plan.planDate, *plan.times);
        if (isNew) {
            // A plan with no valid AddDate is stamped with the current time.
            columns().insert(m_db, stored,
                             {{u"EndDate"_s, endDate}, {u"AddDate"_s, plan.addDate.isValid() ? plan.addDate : Clock::now()}});
        } else {
            columns().update(m_db, stored, {{u"EndDate"_s, endDate}});
        }

        QList<std::pair<qint64, QDate>> removed;
        if (termsChanged) {
            // Clears LastDate, records the card and date of each of the plan's posting rows, then
            // deletes them; the dates are needed afterwards to find the statements to refresh.
            m_db.prepare(u"UPDATE InstallmentPlan SET LastDate = NULL WHERE PlanID = ?"_s).bindAll(stored.planId).run();
            Statement postings = m_db.prepare(u"SELECT CardID, BalanceDate FROM Balance WHERE OperType = 101 AND PriKey = ?"_s);
            postings.bindAll(stored.planId);
            while (postings.step())
                removed.append({postings.toInt(0), postings.toDate(1)});
            m_db.prepare(u"DELETE FROM Balance WHERE OperType = 101 AND PriKey = ?"_s).bindAll(stored.planId).run();
        }
        // The removed postings leave the statements they were counted in.
        refreshAfterRemovedPostings(removed);
        // Runs after the plan is written and its old postings are deleted.
        m_ledger.PostInstallments();
        // What a card still owes on its plans is part of its available credit, also for the card a plan left.
        std::set<qint64> cards{*plan.cardId};
        if (previousCard)
            cards.insert(*previousCard);
        // The set counts a card only once; a card deleted meanwhile is skipped, and a closed one
        // is still updated.
        for (const qint64 cardId : cards) {
            if (cardExists(m_db, cardId))
                m_ledger.UpdateCardBalance(cardId);
        }

        return stored;
    });
    // The caller's plan takes the new key and the currency and charge as stored.
    plan.planId = stored.planId;
    plan.moneyType = stored.moneyType;
    plan.charge = stored.charge;
    return std::nullopt;
}

void InstallmentPlans::refreshAfterRemovedPostings(const QList<std::pair<qint64, QDate>> &removed)
{
    // Sets keep each card and each statement month once, however many postings fell in them.
    std::set<qint64> cards;
    std::set<std::tuple<qint64, int, int>> months;
    for (const auto &[cardId, date] : removed) {
        if (!cardExists(m_db, cardId))
            continue;
        cards.insert(cardId);
        // The statement month is worked out from the posting date at the start of its day.
        const BillMonth month = m_ledger.billMonthOf(cardId, date.startOfDay());
        months.insert({cardId, month.year, month.month});
    }
    // Only statements that exist are refreshed; none is built that the user has not asked for.
    for (const auto &[cardId, year, month] : months) {
        if (m_ledger.BillExists(cardId, year, month))
            m_ledger.CreateBill(cardId, year, month);
    }
    for (const qint64 cardId : cards) {
        // Each card's year count and points are recomputed once, after its statements.
        m_ledger.UpdateThisYearTimes(cardId);
        m_ledger.UpdateCardIntegral(cardId);
    }
}

void InstallmentPlans::remove(qint64 planId)
{
    runCommand(m_db, [&] {
        // The card is read before the delete, because the row holding it is gone afterwards.
        const std::optional<qint64> cardId = [&]() -> std::optional<qint64> {
            Statement row = m_db.prepare(u"SELECT CardID FROM InstallmentPlan WHERE PlanID = ?"_s);
            row.bindAll(planId);
            return row.step() ? row.toOptionalInt<qint64>(u"CardID"_s) : std::nullopt;
        }();
        if (cardId)
            m_ledger.lockCards({*cardId});
        // A plan id with no row deletes nothing and refreshes no card.
        m_db.prepare(u"DELETE FROM InstallmentPlan WHERE PlanID = ?"_s).bindAll(planId).run();
        // The plan's unposted rest no longer holds back the card's available credit.
        if (cardId && cardExists(m_db, *cardId))
            m_ledger.UpdateCardBalance(*cardId);
    });
}

QList<PlanProgress> InstallmentPlans::progress()
{
    QList<PlanProgress> plans;
    // PostedTimes counts the plan's posting rows; the LEFT JOIN keeps plans whose card is gone,
    // with a null name.
    Statement rows = m_db.prepare(
            u"SELECT A.PlanID, A.CardID, B.CardName, A.PlanDate, A.TotalMoney, A.Times, A.Charge, A.IsOnePay,"
            " A.EndDate, A.LastDate, A.Remark,"
            " (SELECT COUNT(*) FROM Balance P WHERE P.OperType = 101 AND P.PriKey = A.PlanID) AS PostedTimes"
            " FROM InstallmentPlan A LEFT JOIN CreditCardInfo B ON A.CardID = B.CardID ORDER BY A.PlanID"_s);
    while (rows.step()) {
        PlanProgress plan;
        plan.planId = rows.toInt(0);
        plan.cardId = rows.toInt(1);
        plan.cardName = rows.toText(2);
        plan.planDate = rows.toDate(3);
        plan.totalMoney = rows.toMoney(4);
        plan.times = int(rows.toInt(5));
        plan.charge = rows.toMoney(6);
        plan.isOnePay = int(rows.toInt(7));
        plan.endDate = rows.toDate(8);
        plan.lastDate = rows.toDate(9);
        plan.remark = rows.toText(10);
        plan.postedTimes = int(rows.toInt(11));
        plans.append(plan);
    }
    // The posted sums are asked of the ledger one plan at a time, after every row has been read.
    for (PlanProgress &plan : plans)
        plan.postedSum = m_ledger.GetPlanPostedSum(plan.planId);
    return plans;
}

QList<LookupEntry> InstallmentPlans::cardChoices(std::optional<qint64> keep)
{
    return cardsInUse(m_db, keep);
}

QList<LookupEntry> InstallmentPlans::currencyChoices(qint64 cardId)
{
    // Lists the card's first currency, and its second when set above 0; an unknown card gives an
    // empty list.
    Statement rows = m_db.prepare(
            u"SELECT M.MoneyTypeID, M.MoneyTypeName FROM MoneyType M, CreditCardInfo C WHERE C.CardID = ?"
            " AND (M.MoneyTypeID = C.MoneyType1 OR (C.MoneyType2 > 0 AND M.MoneyTypeID = C.MoneyType2))"
            " ORDER BY M.MoneyTypeID"_s);
    rows.bindAll(cardId);
    return choices(rows);
}

QList<LookupEntry> InstallmentPlans::categoryChoices()
{
    // Only categories with Type 2 are offered, by SortNum and then by id.
    Statement rows = m_db.prepare(
            u"SELECT BalanceTypeID, BalanceTypeName FROM BalanceType WHERE Type = 2 ORDER BY SortNum, BalanceTypeID"_s);
    return choices(rows);
}
