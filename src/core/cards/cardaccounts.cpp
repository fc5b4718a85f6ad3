#include "cardaccounts.h"

#include "ledger/duestate.h"
#include "ledger/ledger.h"
#include "masterdata/customers.h"
#include "store/clock.h"
#include "store/dates.h"
#include "store/inputchecks.h"
#include "store/textorder.h"

using namespace Qt::StringLiterals;

namespace {

// The debt counts the temporary limit up to and including its last day; an empty day never.
const QString ListSelect = u"SELECT c.CardID, c.CardName, c.CardNo, c.Owner, c.BankName,"
        " m1.MoneyTypeName AS MoneyTypeName1, m2.MoneyTypeName AS MoneyTypeName2, c.SendDate, c.UsefulLife,"
        " c.Overdraft, c.CashMoney, sd.DayName AS StatementDayName, pd.DayName AS PayDayName,"
        " sd.OrderNo AS StatementDayOrder, pd.OrderNo AS PayDayOrder,"
        " c.TempOverdraft, c.TempOverdraftDate, c.StartConsumeMoney,"
        " CASE WHEN c.Overdraft IS NULL OR c.Balance IS NULL THEN NULL"
        " ELSE ROUND(c.Overdraft + CASE WHEN c.TempOverdraftDate >= ? THEN IFNULL(c.TempOverdraft, 0) ELSE 0 END"
        " - c.Balance, 4) END AS ConsumeMoney,"
        // Days to the due date of the oldest unpaid statement issued by today; empty when none.
        " (SELECT CAST(ROUND(julianday(x.PayDate) - julianday(?)) AS INTEGER) FROM BillInfo x"
        " WHERE x.CardID = c.CardID AND x.BillDate < ? AND %1"
        " ORDER BY x.BillYear, x.BillMonth, x.BillDate, x.BillID LIMIT 1) AS DueDays,"
        " c.Balance, c.Integral, c.ThisYearTimes, c.IsLogout, c.Remark,"
        " c.BankID, c.MoneyType1, c.MoneyType2, c.StatementDay, c.PayDay"
        " FROM CreditCardInfo c"
        " LEFT JOIN MoneyType m1 ON m1.MoneyTypeID = c.MoneyType1"
        " LEFT JOIN MoneyType m2 ON m2.MoneyTypeID = c.MoneyType2"
        " LEFT JOIN DaysDic sd ON sd.DayID = c.StatementDay"
        " LEFT JOIN DaysDic pd ON pd.DayID = c.PayDay"_s;

bool isPositive(const std::optional<Money> &amount)
{
    return amount && *amount > Money();
}

} // namespace

ListQuery CardAccounts::listQuery(bool showClosed)
{
    const QDate today = Clock::today();
    const QString select = ListSelect.arg(StatementStanding::unpaidCondition(u"x"_s));
    return {showClosed ? select : select + u" WHERE IFNULL(c.IsLogout, 0) = 0"_s,
            {Dates::toDbText(today), Dates::toDbText(today), Dates::toDbText(today.addDays(1))}, u"CardID"_s};
}

ListFilter CardAccounts::searchFilter(const CardFilter &filter)
{
    return ListFilter::containing({u"CardName"_s}, filter.cardName)
            && ListFilter::containing({u"CardNo"_s}, filter.cardNo)
            && ListFilter::containing({u"Owner"_s}, filter.owner);
}

CardRecord CardAccounts::newCard()
{
    CardRecord card;
    card.isLogout = 0;
    card.startIntegral = 0;
    card.moneyType1 = 1;
    return card;
}

CardRecord CardAccounts::load(qint64 cardId)
{
    Statement row = m_db.prepare(u"SELECT * FROM CreditCardInfo WHERE CardID = ?"_s);
    row.bindAll(cardId);
    if (!row.step())
        throw DatabaseError(u"帐户不存在或已被删除。"_s);
    CardRecord card;
    card.cardId = cardId;
    card.cardName = row.toText(u"CardName"_s);
    card.cardNo = row.toText(u"CardNo"_s);
    card.owner = row.toText(u"Owner"_s);
    card.bankId = row.toOptionalInt<qint64>(u"BankID"_s);
    card.moneyType1 = row.toOptionalInt<qint64>(u"MoneyType1"_s);
    card.moneyType2 = row.toOptionalInt<qint64>(u"MoneyType2"_s);
    card.sendDate = row.toDate(u"SendDate"_s);
    card.usefulLife = row.toDate(u"UsefulLife"_s);
    card.overdraft = row.toOptionalMoney(u"Overdraft"_s);
    card.cashMoney = row.toOptionalMoney(u"CashMoney"_s);
    card.statementDay = row.toOptionalInt<int>(u"StatementDay"_s);
    card.payDay = row.toOptionalInt<int>(u"PayDay"_s);
    card.consumePass = row.toText(u"ConsumePass"_s);
    card.queryPass = row.toText(u"QueryPass"_s);
    card.tempOverdraft = row.toOptionalMoney(u"TempOverdraft"_s);
    card.tempOverdraftDate = row.toDate(u"TempOverdraftDate"_s);
    card.startConsumeMoney = row.toOptionalMoney(u"StartConsumeMoney"_s);
    card.remark = row.toText(u"Remark"_s);
    card.isLogout = static_cast<int>(row.toInt(u"IsLogout"_s));
    card.startIntegral = static_cast<int>(row.toInt(u"StartIntegral"_s));
    return card;
}

std::optional<CardCheckFailure> CardAccounts::check(const CardRecord &card)
{
    if (card.cardName.trimmed().isEmpty())
        return CardCheckFailure{CardField::CardName, u"帐户名称不能为空，请输入！"_s};
    if (card.cardNo.trimmed().isEmpty())
        return CardCheckFailure{CardField::CardNo, u"卡号不能为空，请输入！"_s};
    if (!card.sendDate.isValid())
        return CardCheckFailure{CardField::SendDate, u"开卡日期不能为空，请输入！"_s};
    if (!card.moneyType1)
        return CardCheckFailure{CardField::MoneyType1, u"币种1不能为空，请选择！"_s};
    if (!card.overdraft)
        return CardCheckFailure{CardField::Overdraft, u"卡片额度不能为空，请选择！"_s};
    if (!card.statementDay)
        return CardCheckFailure{CardField::StatementDay, u"帐单日不能为空，请选择！"_s};
    if (!card.payDay)
        return CardCheckFailure{CardField::PayDay, u"还款日不能为空，请选择！"_s};
    if (isPositive(card.tempOverdraft) && !card.tempOverdraftDate.isValid())
        return CardCheckFailure{CardField::TempOverdraftDate, u"临时额度不为空，请输入临时额度到期日！"_s};
    if (const auto tooLong = InputChecks::textTooLong({{u"帐户名称"_s, card.cardName, InputChecks::NameLength},
                                                       {u"卡号"_s, card.cardNo, CardNoLength},
                                                       {u"用卡人"_s, card.owner, InputChecks::NameLength},
                                                       {u"消费密码"_s, card.consumePass, PassLength},
                                                       {u"查询密码"_s, card.queryPass, PassLength},
                                                       {u"备注"_s, card.remark, InputChecks::RemarkLength}}))
        return CardCheckFailure{CardField::Text, *tooLong};
    return std::nullopt;
}

std::optional<CardCheckFailure> CardAccounts::save(CardRecord &card)
{
    if (auto failure = check(card))
        return failure;

    Transaction transaction(m_db);
    const bool isNew = card.isNew();

    QString bankName;
    if (card.bankId) {
        Statement bank = m_db.prepare(u"SELECT BankName FROM BankInfo WHERE BankID = ?"_s);
        bank.bindAll(*card.bankId);
        if (bank.step())
            bankName = bank.toText(0);
    }
    const int isMonthEnd = *card.statementDay == 0 ? 1 : 0;

    // Statements built with other terms are rebuilt, or they would keep the old periods and a
    // transaction could count in two of them.
    bool termsChanged = false;
    if (!isNew) {
        Statement old = m_db.prepare(u"SELECT StatementDay, IsMonthEnd, PayDay, MoneyType1, MoneyType2"
                                     " FROM CreditCardInfo WHERE CardID = ?"_s);
        old.bindAll(card.cardId);
        termsChanged = old.step()
                && (old.toOptionalInt<int>(u"StatementDay"_s) != card.statementDay
                    || old.toInt(u"IsMonthEnd"_s) != isMonthEnd || old.toOptionalInt<int>(u"PayDay"_s) != card.payDay
                    || old.toOptionalInt<qint64>(u"MoneyType1"_s) != card.moneyType1
                    || old.toOptionalInt<qint64>(u"MoneyType2"_s) != card.moneyType2);
    }

    // The columns the dialog owns; the engine's figures are left to the engine.
    QStringList columns = {u"CardName"_s, u"CardNo"_s, u"Owner"_s, u"BankID"_s, u"BankName"_s, u"MoneyType1"_s,
                           u"MoneyType2"_s, u"SendDate"_s, u"UsefulLife"_s, u"Overdraft"_s, u"CashMoney"_s,
                           u"StatementDay"_s, u"IsMonthEnd"_s, u"PayDay"_s, u"ConsumePass"_s, u"QueryPass"_s,
                           u"TempOverdraft"_s, u"TempOverdraftDate"_s, u"StartConsumeMoney"_s, u"Remark"_s,
                           u"IsLogout"_s, u"StartIntegral"_s};
    const int next = int(columns.size()) + 1;
    // A new card starts with no points and no transactions this year.
    if (isNew)
        columns << u"Integral"_s << u"ThisYearTimes"_s;
    Statement store = m_db.prepare(isNew ? insertSql(u"CreditCardInfo"_s, columns)
                                         : updateSql(u"CreditCardInfo"_s, columns, u"CardID"_s));
    store.bindAll(card.cardName, card.cardNo, card.owner, card.bankId, bankName, card.moneyType1,
                  card.moneyType2, card.sendDate, card.usefulLife, card.overdraft, card.cashMoney,
                  card.statementDay, isMonthEnd, card.payDay, card.consumePass, card.queryPass,
                  card.tempOverdraft, card.tempOverdraftDate, card.startConsumeMoney, card.remark,
                  card.isLogout, card.startIntegral);
    if (isNew)
        store.bind(next, 0).bind(next + 1, 0);
    else
        store.bind(next, card.cardId);
    store.run();
    const qint64 cardId = isNew ? m_db.lastInsertId() : card.cardId;

    if (termsChanged)
        m_ledger.refreshAllBills(cardId);

    CardRecord stored = card;
    stored.cardId = cardId;
    // The opening debt's rebuild ends with the available credit; without one it is computed here,
    // and a fresh card then shows its whole limit.
    if (!saveOpeningDebt(stored, bankName))
        m_ledger.UpdateCardBalance(cardId);

    transaction.commit();
    card.cardId = cardId;
    return std::nullopt;
}

bool CardAccounts::saveOpeningDebt(const CardRecord &card, const QString &bankName)
{
    Statement existing = m_db.prepare(
            u"SELECT BalanceID, BalanceDate FROM Balance WHERE CardID = ? AND Title = ? ORDER BY BalanceID LIMIT 1"_s);
    existing.bindAll(card.cardId, OpeningDebtTitle);
    const bool hasRow = existing.step();
    QDateTime debtDate;
    if (!isPositive(card.startConsumeMoney)) {
        if (!hasRow)
            return false;
        // A debt set back to 0 leaves the figures it was counted in.
        debtDate = existing.toDateTime(1);
        m_db.prepare(u"DELETE FROM Balance WHERE BalanceID = ?"_s).bindAll(existing.toInt(0)).run();
    } else if (hasRow) {
        const Money debt = *card.startConsumeMoney;
        debtDate = existing.toDateTime(1);
        // The row is the card's own: it follows the card's first currency, or a new currency
        // would leave the debt out of every statement.
        Statement update =
                m_db.prepare(u"UPDATE Balance SET Integral = ?, Money = ?, MoneyType = ? WHERE BalanceID = ?"_s);
        update.bindAll(debt.rounded(0).units() / Money::Scale, debt, card.moneyType1, existing.toInt(0)).run();
    } else {
        const Money debt = *card.startConsumeMoney;
        debtDate = Clock::now();
        Statement insert = m_db.prepare(
                u"INSERT INTO Balance (Type, AddDate, BalanceDate, RecordDate, IntegralTimes, CardID, CardOwner,"
                " BankName, CardNo, Money, MoneyType, Owner, Title) VALUES (2, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
        insert.bindAll(Clock::today(), debtDate, debtDate.date(), card.cardId, card.owner, bankName, card.cardNo,
                       debt, card.moneyType1, card.owner, OpeningDebtTitle)
                .run();
    }

    // The statement the debt belongs to by the engine's own period rule, so it is never left
    // between two statements (the statement day itself, month-end cards).
    const BillMonth month = m_ledger.billMonthOf(card.cardId, debtDate);
    m_ledger.CreateBill(card.cardId, month.year, month.month);
    m_ledger.UpdateThisYearTimes(card.cardId);
    m_ledger.UpdateCardIntegral(card.cardId);
    m_ledger.UpdateCardBalance(card.cardId);
    return true;
}

void CardAccounts::remove(qint64 cardId)
{
    Transaction transaction(m_db);
    // Everything recorded for the card goes with it: left behind, its installment plans would go
    // on posting into a card that no longer exists.
    const QStringList statements = {
        u"DELETE FROM RepaymentDetail WHERE BillID IN (SELECT BillID FROM BillInfo WHERE CardID = ?)"_s,
        u"DELETE FROM BillInstallmentDetail WHERE CardID = ?"_s,
        u"DELETE FROM InstallmentPlan WHERE CardID = ?"_s,
        u"DELETE FROM IntegralChange WHERE CardID = ?"_s,
        u"DELETE FROM Balance WHERE CardID = ?"_s,
        u"DELETE FROM BillInfo WHERE CardID = ?"_s,
        u"DELETE FROM CreditCardInfo WHERE CardID = ?"_s,
    };
    for (const QString &sql : statements)
        m_db.prepare(sql).bindAll(cardId).run();
    transaction.commit();
}

void CardAccounts::close(qint64 cardId)
{
    Transaction transaction(m_db);
    m_db.prepare(u"UPDATE CreditCardInfo SET IsLogout = 1 WHERE CardID = ?"_s).bindAll(cardId).run();
    transaction.commit();
}

void CardAccounts::reopen(qint64 cardId)
{
    Transaction transaction(m_db);
    m_db.prepare(u"UPDATE CreditCardInfo SET IsLogout = 0 WHERE CardID = ?"_s).bindAll(cardId).run();
    transaction.commit();
}

QList<LookupEntry> CardAccounts::choices(const QString &sql)
{
    QList<LookupEntry> entries;
    Statement rows = m_db.prepare(sql);
    while (rows.step())
        entries.append({rows.toText(0), rows.toText(1)});
    return entries;
}

QList<LookupEntry> CardAccounts::statementDayChoices()
{
    return choices(u"SELECT DayID, DayName FROM DaysDic WHERE DayID < 100 ORDER BY OrderNo"_s);
}

QList<LookupEntry> CardAccounts::payDayChoices()
{
    return choices(u"SELECT DayID, DayName FROM DaysDic ORDER BY OrderNo"_s);
}

QList<LookupEntry> CardAccounts::bankChoices()
{
    return choices(u"SELECT BankID, BankName FROM BankInfo ORDER BY BankName"_s + TextOrder::collateClause()
                   + u", BankID"_s);
}

QList<LookupEntry> CardAccounts::currencyChoices()
{
    return choices(u"SELECT MoneyTypeID, MoneyTypeName FROM MoneyType ORDER BY MoneyTypeID"_s);
}

void CardAccounts::applyHolder(CardRecord &card, const CustomerRecord &holder)
{
    if (!holder.customerName.trimmed().isEmpty())
        card.owner = holder.customerName;
    if (!holder.cardNo.trimmed().isEmpty())
        card.cardNo = holder.cardNo;
    if (holder.cardDate.isValid())
        card.sendDate = holder.cardDate;
    if (holder.cardExpirationDate.isValid())
        card.usefulLife = holder.cardExpirationDate;
    if (holder.amountOfCard)
        card.overdraft = holder.amountOfCard;
    // A statement day must be one of the statement-day choices.
    if (holder.billDate && *holder.billDate < 100)
        card.statementDay = holder.billDate;
    if (holder.payDate)
        card.payDay = holder.payDate;
}
