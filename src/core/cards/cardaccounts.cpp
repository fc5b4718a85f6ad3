/*
 * Serves the card screens over the CreditCardInfo table. listQuery builds the list SQL, including
 * each card's available credit and the days until the oldest unpaid statement falls due. check and
 * then checkChoices vet a record before save writes it inside one command. save locks an existing
 * card, compares its stored terms so changed terms rebuild all statements, writes the mapped
 * columns plus derived values, and then keeps the opening-debt Balance row in step while the
 * Ledger refreshes the bill, yearly count, points and balance. remove deletes every dependent row,
 * close and reopen flip IsLogout, and the same lookup lists are both offered to the dialog and
 * checked against.
 */
#include "cardaccounts.h"

#include "ledger/duestate.h"
#include "ledger/figures.h"
#include "ledger/ledger.h"
#include "store/command.h"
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
        " ELSE ROUND(c.Overdraft + CASE WHEN c.TempOverdraftDate >= ? THEN COALESCE(c.TempOverdraft, 0) ELSE 0 END"
        " - c.Balance, 4) END AS ConsumeMoney,"
        // Days to the due date of the oldest unpaid statement issued by today; empty when none.
        " (SELECT %2 FROM BillInfo x"
        " WHERE x.CardID = c.CardID AND x.BillDate < ? AND %1"
        " ORDER BY x.BillYear, x.BillMonth, x.BillDate, x.BillID LIMIT 1) AS DueDays,"
        " c.Balance, c.Integral, c.ThisYearTimes, c.IsLogout, c.Remark,"
        " c.BankID, c.MoneyType1, c.MoneyType2, c.StatementDay, c.PayDay"
        " FROM CreditCardInfo c"
        " LEFT JOIN MoneyType m1 ON m1.MoneyTypeID = c.MoneyType1"
        " LEFT JOIN MoneyType m2 ON m2.MoneyTypeID = c.MoneyType2"
        " LEFT JOIN DaysDic sd ON sd.DayID = c.StatementDay"
        " LEFT JOIN DaysDic pd ON pd.DayID = c.PayDay"_s;

// An empty optional counts as not positive, so an unset temporary limit or opening debt is treated
// like zero.
bool isPositive(const std::optional<Money> &amount)
{
    return amount && *amount > Money();
}

} // namespace

ListQuery CardAccounts::listQuery(const Dialect &dialect, bool showClosed)
{
    // Today is read once, so all three bound values come from the same day even if the clock
    // passes midnight between them.
    const QDate today = Clock::today();
    // arg fills %1 with the unpaid-statement condition on alias x and %2 with the dialect's day
    // difference between a bound today and the statement's PayDate.
    const QString select
            = ListSelect.arg(StatementStanding::unpaidCondition(u"x"_s), dialect.daysBetween(u"?"_s, u"x.PayDate"_s));
    // The three values bind in text order: the temporary-limit cutoff, the daysBetween
    // placeholder, then BillDate < tomorrow. With today 2024-05-10, that means 05-10, 05-10 and
    // 05-11, so a statement dated today still counts as issued. A NULL IsLogout lists the card as
    // open.
    return {showClosed ? select : select + u" WHERE COALESCE(c.IsLogout, 0) = 0"_s,
            {Dates::toDbText(today), Dates::toDbText(today), Dates::toDbText(today.addDays(1))}, u"CardID"_s};
}

ListFilter CardAccounts::searchFilter(const CardFilter &filter)
{
    // The three filters are joined with &&, so a card must match every non-empty text.
    return ListFilter::containing({u"CardName"_s}, filter.cardName)
            && ListFilter::containing({u"CardNo"_s}, filter.cardNo)
            && ListFilter::containing({u"Owner"_s}, filter.owner);
}

CardRecord CardAccounts::newCard()
{
    CardRecord card;
    card.isLogout = 0;
    card.startIntegral = 0;
    // Starting with currency 1 lets check pass its MoneyType1 test straight away, but checkChoices
    // still refuses it if 1 is not a stored MoneyTypeID.
    card.moneyType1 = 1;
    return card;
}

const RecordMap<CardRecord> &CardAccounts::columns()
{
    // The map is built once on first use and names only the columns that insert and update write.
    // Integral, ThisYearTimes, BankName and IsMonthEnd are not in it and reach the row only as
    // extra values from save.
    static const RecordMap<CardRecord> map{
            u"CreditCardInfo"_s, u"CardID"_s, &CardRecord::cardId,
            {{u"CardName"_s, &CardRecord::cardName},
             {u"CardNo"_s, &CardRecord::cardNo},
             {u"Owner"_s, &CardRecord::owner},
             {u"BankID"_s, &CardRecord::bankId},
             {u"MoneyType1"_s, &CardRecord::moneyType1},
             {u"MoneyType2"_s, &CardRecord::moneyType2},
             {u"SendDate"_s, &CardRecord::sendDate},
             {u"UsefulLife"_s, &CardRecord::usefulLife},
             {u"Overdraft"_s, &CardRecord::overdraft},
             {u"CashMoney"_s, &CardRecord::cashMoney},
             {u"StatementDay"_s, &CardRecord::statementDay},
             {u"PayDay"_s, &CardRecord::payDay},
             {u"ConsumePass"_s, &CardRecord::consumePass},
             {u"QueryPass"_s, &CardRecord::queryPass},
             {u"TempOverdraft"_s, &CardRecord::tempOverdraft},
             {u"TempOverdraftDate"_s, &CardRecord::tempOverdraftDate},
             {u"StartConsumeMoney"_s, &CardRecord::startConsumeMoney},
             {u"Remark"_s, &CardRecord::remark},
             {u"IsLogout"_s, &CardRecord::isLogout},
             {u"StartIntegral"_s, &CardRecord::startIntegral}}};
    return map;
}

CardRecord CardAccounts::load(qint64 cardId)
{
    return columns().load(m_db, cardId, u"帐户不存在或已被删除。"_s);
}

QString CardAccounts::columnOf(CardField field)
{
    // CardField::Text and any value outside the enum have no single column, so they fall back to
    // CardName.
    switch (field) {
    case CardField::CardName:
        return u"CardName"_s;
    case CardField::CardNo:
        return u"CardNo"_s;
    case CardField::Bank:
        return u"BankID"_s;
    case CardField::SendDate:
        return u"SendDate"_s;
    case CardField::MoneyType1:
        return u"MoneyType1"_s;
    case CardField::MoneyType2:
        return u"MoneyType2"_s;
    case CardField::Overdraft:
        return u"Overdraft"_s;
    case CardField::StatementDay:
        return u"StatementDay"_s;
    case CardField::PayDay:
        return u"PayDay"_s;
    case CardField::TempOverdraftDate:
        return u"TempOverdraftDate"_s;
    case CardField::Text:
        break;
    }
    return u"CardName"_s;
}

std::optional<CardCheckFailure> CardAccounts::check(const CardRecord &card)
{
    // The first failing rule is returned, so required fields are reported in dialog order. A name
    // or number made only of spaces counts as empty.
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
    // Only a temporary limit above zero needs an end date. A zero or empty one is accepted without
    // a date.
    if (isPositive(card.tempOverdraft) && !card.tempOverdraftDate.isValid())
        return CardCheckFailure{CardField::TempOverdraftDate, u"临时额度不为空，请输入临时额度到期日！"_s};
    // Length limits are checked last and reported as CardField::Text, because the failure can
    // concern any of the six texts.
    if (const auto tooLong = InputChecks::textTooLong({{u"帐户名称"_s, card.cardName, InputChecks::NameLength},
                                                       {u"卡号"_s, card.cardNo, CardNoLength},
                                                       {u"用卡人"_s, card.owner, InputChecks::NameLength},
                                                       {u"消费密码"_s, card.consumePass, PassLength},
                                                       {u"查询密码"_s, card.queryPass, PassLength},
                                                       {u"备注"_s, card.remark, InputChecks::RemarkLength}}))
        return CardCheckFailure{CardField::Text, *tooLong};
    return std::nullopt;
}

std::optional<CardCheckFailure> CardAccounts::checkChoices(const CardRecord &card)
{
    // An empty key passes here, since requiredness is check's job. Keys are compared as decimal
    // text against the entry key read from column 0, so bankId 7 matches the key "7".
    const auto offers = [](const QList<LookupEntry> &choices, const std::optional<qint64> &key) {
        return !key || std::any_of(choices.cbegin(), choices.cend(), [&](const LookupEntry &choice) {
                   return choice.key == QString::number(*key);
               });
    };
    // Each call queries the lookup table again, so a bank deleted since the dialog opened is
    // caught at save time.
    if (!offers(bankChoices(), card.bankId))
        return CardCheckFailure{CardField::Bank, u"发卡银行不在银行列表中，请重新选择！"_s};
    if (!offers(currencyChoices(), card.moneyType1))
        return CardCheckFailure{CardField::MoneyType1, u"币种1不在币种列表中，请重新选择！"_s};
    if (!offers(currencyChoices(), card.moneyType2))
        return CardCheckFailure{CardField::MoneyType2, u"币种2不在币种列表中，请重新选择！"_s};
    if (!offers(statementDayChoices(), card.statementDay))
        return CardCheckFailure{CardField::StatementDay, u"帐单日不在可选的帐单日中，请重新选择！"_s};
    if (!offers(payDayChoices(), card.payDay))
        return CardCheckFailure{CardField::PayDay, u"还款日不在可选的还款日中，请重新选择！"_s};
    return std::nullopt;
}

std::optional<CardCheckFailure> CardAccounts::save(CardRecord &card)
{
    // Both checks run before runCommand, so a refused record leaves the database untouched and
    // card.cardId unchanged.
    if (auto failure = check(card))
        return failure;
    if (auto failure = checkChoices(card))
        return failure;

    // card.cardId takes the key only when the lambda returns, which for a new card is the key
    // produced by insert.
    card.cardId = runCommand(m_db, [&] {
        const bool isNew = card.isNew();
        // The existing card is locked through the ledger before its old terms are read and its row
        // is rewritten.
        if (!isNew)
            m_ledger.lockCards({card.cardId});

        QString bankName;
        // An unknown bank key leaves bankName empty. checkChoices has already refused that case.
        if (card.bankId) {
            Statement bank = m_db.prepare(u"SELECT BankName FROM BankInfo WHERE BankID = ?"_s);
            bank.bindAll(*card.bankId);
            if (bank.step())
                bankName = bank.toText(0);
        }
        // check guarantees statementDay is set, so the dereference is sound. A statement day of 0
        // marks a month-end card: 0 gives IsMonthEnd 1, and 15 gives 0.
        const int isMonthEnd = *card.statementDay == 0 ? 1 : 0;

        // Statements built with other terms are rebuilt, or they would keep the old periods and a
        // transaction could count in two of them.
        bool termsChanged = false;
        if (!isNew) {
            Statement old = m_db.prepare(u"SELECT StatementDay, IsMonthEnd, PayDay, MoneyType1, MoneyType2"
                                         " FROM CreditCardInfo WHERE CardID = ?"_s);
            old.bindAll(card.cardId);
            // If the old row cannot be read, termsChanged stays false and no rebuild is asked for.
            termsChanged = old.step()
                    && (old.toOptionalInt<int>(u"StatementDay"_s) != card.statementDay
                        || old.toInt(u"IsMonthEnd"_s) != isMonthEnd || old.toOptionalInt<int>(u"PayDay"_s) != card.payDay
                        || old.toOptionalInt<qint64>(u"MoneyType1"_s) != card.moneyType1
                        || old.toOptionalInt<qint64>(u"MoneyType2"_s) != card.moneyType2);
        }

        // The bank's name is kept beside its key; a new card starts with no points and no transactions
        // this year.
        ExtraValues derived{{u"BankName"_s, bankName}, {u"IsMonthEnd"_s, isMonthEnd}};
        // The copy receives the inserted key, so card itself is changed only through the returned
        // cardId.
        CardRecord stored = card;
        if (isNew) {
            // Only a new card gets zero Integral and ThisYearTimes. An update leaves the engine's
            // stored figures as they are.
            derived << std::pair{u"Integral"_s, QVariant(0)} << std::pair{u"ThisYearTimes"_s, QVariant(0)};
            columns().insert(m_db, stored, derived);
        } else {
            columns().update(m_db, stored, derived);
        }
        const qint64 cardId = stored.cardId;

        if (termsChanged)
            m_ledger.refreshAllBills(cardId);

        // The opening debt's rebuild ends with the available credit; without one it is computed here,
        // and a fresh card then shows its whole limit.
        if (!saveOpeningDebt(stored, bankName))
            m_ledger.UpdateCardBalance(cardId);

        return cardId;
    });
    return std::nullopt;
}

bool CardAccounts::saveOpeningDebt(const CardRecord &card, const QString &bankName)
{
    // Only the lowest-BalanceID row with the opening-debt title is handled. Any later row with
    // that title is left alone.
    Statement existing = m_db.prepare(
            u"SELECT BalanceID, BalanceDate FROM Balance WHERE CardID = ? AND Title = ? ORDER BY BalanceID LIMIT 1"_s);
    existing.bindAll(card.cardId, OpeningDebtTitle);
    const bool hasRow = existing.step();
    QDateTime debtDate;
    // There are three cases. No positive debt with a row deletes it, a positive debt with a row
    // updates it in place, and a positive debt with no row inserts one. No positive debt and no
    // row returns false, so save updates the balance itself.
    if (!isPositive(card.startConsumeMoney)) {
        if (!hasRow)
            return false;
        // A debt set back to 0 leaves the figures it was counted in.
        debtDate = existing.toDateTime(1);
        // The row's date is taken before the delete because it still decides which statement must
        // be rebuilt below.
        m_db.prepare(u"DELETE FROM Balance WHERE BalanceID = ?"_s).bindAll(existing.toInt(0)).run();
    } else if (hasRow) {
        const Money debt = *card.startConsumeMoney;
        debtDate = existing.toDateTime(1);
        // The row is the card's own: it follows the card's first currency, or a new currency
        // would leave the debt out of every statement.
        Statement update =
                m_db.prepare(u"UPDATE Balance SET Integral = ?, Money = ?, MoneyType = ? WHERE BalanceID = ?"_s);
        // Points are computed with multiplier 1, matching the IntegralTimes of 1 that insert
        // writes. BalanceDate is left alone, so the debt stays in its original statement.
        update.bindAll(Figures::rewardPoints(debt, 1), debt, card.moneyType1, existing.toInt(0)).run();
    } else {
        const Money debt = *card.startConsumeMoney;
        // A new opening debt is dated now. BalanceDate keeps the full time, RecordDate its date,
        // and AddDate the clock's today.
        debtDate = Clock::now();
        Statement insert = m_db.prepare(
                u"INSERT INTO Balance (Type, AddDate, BalanceDate, RecordDate, IntegralTimes, CardID, CardOwner,"
                " BankName, CardNo, Money, MoneyType, Owner, Title) VALUES (2, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
        // card.owner is bound twice, for CardOwner and for Owner, and Type is fixed at 2 in the
        // SQL.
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
    // The balance is refreshed last here, which is why save skips its own UpdateCardBalance when
    // this returns true.
    m_ledger.UpdateCardBalance(card.cardId);
    return true;
}

void CardAccounts::remove(qint64 cardId)
{
    runCommand(m_db, [&] {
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
        // The statements run in list order. RepaymentDetail finds its rows through BillInfo, so it
        // must go before BillInfo is emptied or those rows would be left behind. CreditCardInfo
        // goes last.
        m_ledger.lockCards({cardId});
        for (const QString &sql : statements)
            m_db.prepare(sql).bindAll(cardId).run();
    });
}

void CardAccounts::close(qint64 cardId)
{
    // Closing only sets IsLogout, and every row of the card stays. An unknown cardId updates
    // nothing and still commits.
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
    // Column 0 becomes the key and column 1 the shown name, both as text. An empty table gives an
    // empty list.
    while (rows.step())
        entries.append({rows.toText(0), rows.toText(1)});
    return entries;
}

QList<LookupEntry> CardAccounts::statementDayChoices()
{
    // Statement days are limited to DayIDs below 100, while pay days take every DaysDic row.
    // applyHolder applies the same limit.
    return choices(u"SELECT DayID, DayName FROM DaysDic WHERE DayID < 100 ORDER BY OrderNo"_s);
}

QList<LookupEntry> CardAccounts::payDayChoices()
{
    return choices(u"SELECT DayID, DayName FROM DaysDic ORDER BY OrderNo"_s);
}

QList<LookupEntry> CardAccounts::bankChoices()
{
    // The dialect's pinyin ordering text is appended right after BankName, and BankID breaks ties
    // so equal names keep a fixed order.
    return choices(u"SELECT BankID, BankName FROM BankInfo ORDER BY BankName"_s + m_db.dialect().pinyinOrder()
                   + u", BankID"_s);
}

QList<LookupEntry> CardAccounts::currencyChoices()
{
    return choices(u"SELECT MoneyTypeID, MoneyTypeName FROM MoneyType ORDER BY MoneyTypeID"_s);
}

void CardAccounts::applyHolder(CardRecord &card, const CustomerRecord &holder)
{
    // A blank or whitespace-only holder value never overwrites the card. Unset dates and empty
    // optionals are skipped the same way.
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
