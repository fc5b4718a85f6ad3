/*
 * Reads and writes the Balance register of card transactions and its lookups. It builds list
 * queries from the quick and advanced filters, and it loads, checks, prices and stores a
 * TransactionRecord. save runs check first. It then works on a copy: it truncates the time to
 * whole seconds, computes fee and points, writes the row with one INSERT or UPDATE, and refreshes
 * the statement and card figures the row left and the one it joins. Only after the commit does it
 * copy the stored values back to the caller. Card, terminal, category and swiper lookups feed the
 * dialog's pickers.
 */
#include "transactions.h"

#include "store/inputchecks.h"

#include "ledger/figures.h"
#include "ledger/ledger.h"
#include "store/clock.h"
#include "store/dates.h"
#include "store/textorder.h"
#include "transactionrules.h"

using namespace Qt::StringLiterals;

namespace {

// The names are looked up per row rather than joined: a sum over a million rows then reads only
// the Balance rows, and the first page looks up its 256 names alone.
const QString LookedUpColumns
    = u" (SELECT B.CardName FROM CreditCardInfo B WHERE B.CardID = A.CardID) AS CardName,"
      " (SELECT C.BalanceTypeName FROM BalanceType C WHERE C.BalanceTypeID = A.BalanceTypeID) AS BalanceTypeName,"
      " (SELECT D.MoneyTypeName FROM MoneyType D WHERE D.MoneyTypeID = A.MoneyType) AS MoneyTypeName,"
      " (SELECT E.PosName FROM PosInfo E WHERE E.PosID = A.PosID) AS PosName,"
      " ROUND(A.Money - COALESCE(A.TotalRate, 0), 4) AS AccountMoney, ROUND(CAST(A.Rate * 100 AS NUMERIC), 6) AS RatePercent"_s;
const QString RegisterSelect = u"SELECT A.*,"_s + LookedUpColumns + u" FROM Balance A"_s;
// A description looked for in every row: a narrow index holding the titles, (BalanceDate, BalanceID,
// Title) in the register's date order or (BalanceID, Title) in key order, is walked and only the rows
// it finds are read, so the first page of a common text comes at once and a text no row holds reads
// none of the wide rows. CROSS JOIN keeps that walk the outer loop; the row's BalanceID and
// BalanceDate are the walk's, so that ordering by them is the walk's order. A's other columns are
// named one by one: a second BalanceID would be ambiguous in the list's query.
const QString TitleWalkSelect = u"SELECT K.BalanceID, K.BalanceDate, A.CardID, A.Type, A.RecordDate, A.AddDate,"
    " A.BalanceTypeID, A.Title, A.Money, A.MoneyType, A.Owner, A.CardOwner, A.BankName, A.CardNo, A.Rest,"
    " A.IntegralTimes, A.Integral, A.OperType, A.PriKey, A.Remark, A.AccountBalance, A.TotalBalance, A.SortNum,"
    " A.Flag, A.UserNum, A.RecordType, A.HasDetail, A.ProjectID, A.FlagColor, A.SwingCardMan, A.PosID, A.Remark2,"
    " A.Rate, A.TotalRate, A.ShouldReceive, A.RealReceive, A.Profits,"_s
    + LookedUpColumns + u" FROM Balance K CROSS JOIN Balance A"_s;

// Each use binds a pattern from likeContainsPattern, with backslash declared as the LIKE escape
// character.
const QString LikeCondition = u" LIKE ? ESCAPE '\\'"_s;

// Conditions joined with AND, their values in order.
struct Conditions
{
    // add appends one part and one value together, so the values stay in placeholder order. A part
    // added without a value must hold no placeholder.
    QStringList parts;
    QVariantList values;

    void add(const QString &part, const QVariant &value)
    {
        parts << part;
        values << value;
    }
    // A day bound takes the whole day: a purchase at 23:59 on the to-date is listed.
    void addDays(const QDate &from, const QDate &to)
    {
        // The to-bound is exclusive and set one day later. For example, a to-date of the 31st
        // becomes BalanceDate < the 1st, so a purchase late on the 31st is still listed.
        if (from.isValid())
            add(u"A.BalanceDate >= ?"_s, Dates::toDbText(from));
        if (to.isValid())
            add(u"A.BalanceDate < ?"_s, Dates::toDbText(to.addDays(1)));
    }
    void addContaining(const QString &column, const QString &text)
    {
        // Empty text adds no condition. Callers trim the text first, except for the remark.
        if (!text.isEmpty())
            add(column + LikeCondition, likeContainsPattern(text));
    }
    ListQuery query(const QString &from = RegisterSelect) const
    {
        QString select = from;
        // With no conditions the query has no WHERE clause.
        if (!parts.isEmpty())
            select += u" WHERE "_s + parts.join(u" AND "_s);
        // The list is keyed by KeyField and uses DateOrder's field as its date column.
        return { select, values, Transactions::KeyField, Transactions::DateOrder.field };
    }
};

QVariant moneyValue(Money amount)
{
    // Money is bound as a double.
    return amount.toDouble();
}

CardChoice readCard(const Statement &row)
{
    // Columns are read by name, so CardColumns and any query passed here must name them the same
    // way. A nonzero IsLogout marks the card as closed.
    CardChoice card;
    card.cardId = row.toInt(u"CardID"_s);
    card.cardName = row.toText(u"CardName"_s);
    card.owner = row.toText(u"Owner"_s);
    card.bankName = row.toText(u"BankName"_s);
    card.cardNo = row.toText(u"CardNo"_s);
    card.balance = row.toOptionalMoney(u"Balance"_s);
    card.moneyType1 = row.toOptionalInt<qint64>(u"MoneyType1"_s);
    card.moneyType2 = row.toOptionalInt<qint64>(u"MoneyType2"_s);
    card.closed = row.toInt(u"IsLogout"_s) != 0;
    return card;
}

PosTerminal readTerminal(const Statement &row)
{
    // The values follow PosTerminal's member order: id, name, rate, top cost, remark.
    return { row.toInt(u"PosID"_s), row.toText(u"PosName"_s), row.toDouble(u"Rate"_s),
        row.toOptionalMoney(u"TopCost"_s), row.toText(u"Remark"_s) };
}

const QString CardColumns = u"SELECT CardID, CardName, Owner, BankName, CardNo, Balance, MoneyType1, MoneyType2,"
                            " IsLogout FROM CreditCardInfo"_s;
// readTerminal reads Rate. RatePercent is there for the picker that lists these columns.
const QString TerminalColumns
    = u"SELECT PosID, PosName, Rate, ROUND(CAST(Rate * 100 AS NUMERIC), 6) AS RatePercent, TopCost, Remark FROM PosInfo"_s;

} // namespace

bool AdvancedSearch::isEmpty() const
{
    // These rules match advancedQuery: a zero amount sets no bound, the owner is trimmed, and the
    // remark is not.
    const auto noAmount = [](const std::optional<Money> &amount) { return !amount || amount->isZero(); };
    return !from.isValid() && !to.isValid() && !balanceTypeId && !cardId && !posId && owner.trimmed().isEmpty()
        && remark.isEmpty() && noAmount(moneyAbove) && noAmount(moneyBelow);
}

ListQuery Transactions::registerQuery(const RegisterFilter &filter)
{
    Conditions where;
    // A card id of 0 or less means any card.
    if (filter.cardId > 0)
        where.add(u"A.CardID = ?"_s, filter.cardId);
    where.addDays(filter.from, filter.to);
    // With a card or a period their own index leaves fewer rows to look at than the walk.
    const bool walkTitles = filter.cardId <= 0 && !filter.from.isValid() && !filter.to.isValid();
    const QString title = filter.title.trimmed();
    where.addContaining(walkTitles ? u"K.Title"_s : u"A.Title"_s, title);
    where.addContaining(u"A.Owner"_s, filter.owner.trimmed());
    // Example: title "超市" with no card and no dates gives TitleWalkSelect WHERE A.BalanceID =
    // K.BalanceID AND K.Title LIKE ?. With card 3 it gives RegisterSelect WHERE A.CardID = ? AND
    // A.Title LIKE ?. The join part has no placeholder, so prepending it leaves the value order
    // intact.
    if (walkTitles && !title.isEmpty()) {
        where.parts.prepend(u"A.BalanceID = K.BalanceID"_s);
        return where.query(TitleWalkSelect);
    }
    return where.query(RegisterSelect);
}

ListQuery Transactions::advancedQuery(const AdvancedSearch &search)
{
    Conditions where;
    where.addDays(search.from, search.to);
    // Any set id adds a condition, even 0, which isEmpty also counts as a set filter.
    if (search.balanceTypeId)
        where.add(u"A.BalanceTypeID = ?"_s, *search.balanceTypeId);
    if (search.cardId)
        where.add(u"A.CardID = ?"_s, *search.cardId);
    if (search.posId)
        where.add(u"A.PosID = ?"_s, *search.posId);
    where.addContaining(u"A.Owner"_s, search.owner.trimmed());
    // The remark is looked for whole, whatever its length.
    where.addContaining(u"A.Remark"_s, search.remark);
    // Both bounds are strict, and a zero amount sets no bound.
    if (search.moneyAbove && !search.moneyAbove->isZero())
        where.add(u"A.Money > ?"_s, moneyValue(*search.moneyAbove));
    if (search.moneyBelow && !search.moneyBelow->isZero())
        where.add(u"A.Money < ?"_s, moneyValue(*search.moneyBelow));
    return where.query();
}

QVariant Transactions::lastRowUpTo(const ListQuery &query, const QDate &day)
{
    // Returns the key of the latest row on or before `day` under the query. It filters to dates
    // before the next day, sorts by date descending and reads one row. When no row qualifies it
    // returns a null QVariant.
    ListReader reader(m_db, query, { KeyField });
    reader.setFilter({ u"BalanceDate < ?"_s, { Dates::toDbText(day.addDays(1)) } });
    reader.setSort({ DateOrder.field, false });
    const std::vector<QVariantList> rows = reader.fetch(1);
    return rows.empty() ? QVariant() : rows.front().value(0);
}

ListQuery Transactions::cardPickerQuery()
{
    // COALESCE keeps a NULL owner, bank or number from turning the whole concatenated title into
    // NULL. The spacing matches cardTitle. Closed cards are left out.
    return { u"SELECT CardID, CardName, CardName || '  ' || COALESCE(Owner, '') || ' ' || COALESCE(BankName, '') || ' '"
             " || COALESCE(CardNo, '') AS CardTitle, CardNo, Owner, BankName, Balance FROM CreditCardInfo"
             " WHERE COALESCE(IsLogout, 0) = 0"_s,
        {}, u"CardID"_s };
}

ListQuery Transactions::terminalPickerQuery()
{
    // Retired terminals are left out of the picker. check still accepts a retired terminal the
    // stored row already has.
    return { TerminalColumns + u" WHERE COALESCE(IsRetired, 0) = 0"_s, {}, u"PosID"_s };
}

ListQuery Transactions::swiperPickerQuery()
{
    return { u"SELECT ManID, ManName FROM SwingCardMan"_s, {}, u"ManID"_s };
}

QString Transactions::cardTitle(const CardChoice &card)
{
    // Builds the same text as the CardTitle column of cardPickerQuery, two spaces after the name
    // and one after the owner and bank.
    return card.cardName + u"  "_s + card.owner + u' ' + card.bankName + u' ' + card.cardNo;
}

TransactionRecord Transactions::newTransaction(int type, qint64 cardId)
{
    TransactionRecord record;
    record.type = type;
    const QDateTime now = Clock::now();
    // Milliseconds are dropped, as save does before storing.
    record.balanceDate = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    record.recordDate = Clock::today();
    record.addDate = Clock::today();
    // New rows start at single points.
    record.integralTimes = 1;
    // With no card (0 or less) the card fields and currency stay empty.
    if (cardId > 0)
        applyCard(record, cardId);
    return record;
}

TransactionRecord Transactions::load(qint64 balanceId)
{
    Statement row = m_db.prepare(u"SELECT * FROM Balance WHERE BalanceID = ?"_s);
    row.bindAll(balanceId);
    if (!row.step())
        throw NotFound(u"消费记录不存在或已被删除。"_s);
    TransactionRecord record;
    record.balanceId = balanceId;
    record.type = int(row.toInt(u"Type"_s));
    record.balanceDate = row.toDateTime(u"BalanceDate"_s);
    record.recordDate = row.toDate(u"RecordDate"_s);
    record.addDate = row.toDate(u"AddDate"_s);
    record.cardId = row.toInt(u"CardID"_s);
    record.cardOwner = row.toText(u"CardOwner"_s);
    record.bankName = row.toText(u"BankName"_s);
    record.cardNo = row.toText(u"CardNo"_s);
    record.rest = row.toOptionalMoney(u"Rest"_s);
    record.balanceTypeId = row.toOptionalInt<qint64>(u"BalanceTypeID"_s);
    record.money = row.toOptionalMoney(u"Money"_s);
    // A negative stored amount marks the record as a refund; check then requires it to stay
    // negative.
    record.refund = record.money && record.money->isNegative();
    record.moneyType = row.toOptionalInt<qint64>(u"MoneyType"_s);
    record.owner = row.toText(u"Owner"_s);
    record.posId = row.toOptionalInt<qint64>(u"PosID"_s);
    record.shouldReceive = row.toOptionalMoney(u"ShouldReceive"_s);
    record.realReceive = row.toOptionalMoney(u"RealReceive"_s);
    record.title = row.toText(u"Title"_s);
    record.remark = row.toText(u"Remark"_s);
    record.remark2 = row.toText(u"Remark2"_s);
    // A NULL rate stays empty, while a NULL IntegralTimes reads as 1.
    record.rate = row.isNull(u"Rate"_s) ? std::nullopt : std::optional<double>(row.toDouble(u"Rate"_s));
    record.totalRate = row.toOptionalMoney(u"TotalRate"_s);
    record.integralTimes = row.isNull(u"IntegralTimes"_s) ? 1 : int(row.toInt(u"IntegralTimes"_s));
    record.integral = row.toOptionalInt<qint64>(u"Integral"_s);
    return record;
}

void Transactions::applyCard(TransactionRecord &record, qint64 cardId)
{
    // The id is set even for an unknown card, and then the other card fields keep their previous
    // values.
    record.cardId = cardId;
    const std::optional<CardChoice> chosen = card(cardId);
    if (!chosen)
        return;
    record.cardOwner = chosen->owner;
    record.bankName = chosen->bankName;
    record.cardNo = chosen->cardNo;
    record.rest = chosen->balance;
    const QList<LookupEntry> offered = currencies(cardId);
    // currencies lists in key order, so this takes the smaller key of the card's two currencies,
    // whichever slot it sits in. When the card has none, the previous money type stays.
    if (!offered.isEmpty())
        record.moneyType = offered.constFirst().key.toLongLong();
}

QString Transactions::columnOf(TransactionField field)
{
    // Text covers several fields, so it has no single column and maps to Title.
    switch (field) {
    case TransactionField::BalanceDate:
        return u"BalanceDate"_s;
    case TransactionField::Money:
        return u"Money"_s;
    case TransactionField::Card:
        return u"CardID"_s;
    case TransactionField::Pos:
        return u"PosID"_s;
    case TransactionField::Category:
        return u"BalanceTypeID"_s;
    case TransactionField::Text:
        break;
    }
    return u"Title"_s;
}

void Transactions::computeFee(TransactionRecord &record)
{
    // Without a terminal the row has no fee: a terminal taken off takes its fee with it.
    if (!record.posId || *record.posId <= 0) {
        record.rate.reset();
        record.totalRate.reset();
        return;
    }
    const std::optional<PosTerminal> pos = terminal(*record.posId);
    // A terminal id with no PosInfo row leaves the record's rate and fee unchanged.
    if (!pos)
        return;
    record.rate = pos->rate;
    // A missing amount is priced as zero, and the terminal's top cost is passed through.
    record.totalRate = Figures::posFee(record.money.value_or(Money()), pos->rate, pos->topCost);
}

void Transactions::computePoints(TransactionRecord &record)
{
    // Only a positive amount earns points, scaled by integralTimes.
    if (record.money && *record.money > Money())
        record.integral = Figures::rewardPoints(*record.money, record.integralTimes);
    else
        record.integral.reset(); // money back earns no points
}

std::optional<TransactionCheckFailure> Transactions::check(const TransactionRecord &record)
{
    // Checks run in a fixed order and the first failure is returned: date, amount, card, sign,
    // date range, card row, closed card, terminal, retired terminal, category, text lengths.
    if (!record.balanceDate.isValid())
        return TransactionCheckFailure { TransactionField::BalanceDate, u"请输入交易日期!"_s };
    if (!record.money)
        return TransactionCheckFailure { TransactionField::Money, u"请输入金额!"_s };
    if (record.cardId <= 0)
        return TransactionCheckFailure { TransactionField::Card, u"请选择交易帐户!"_s };
    // Example: a refund of -50 passes, while a refund of 50 fails. A normal amount of 0 fails.
    if (record.refund ? !record.money->isNegative() : *record.money <= Money())
        return TransactionCheckFailure { TransactionField::Money,
            record.refund ? u"退款金额必须大于零，请重新输入!"_s : u"金额必须大于零，请重新输入!"_s };
    if (const auto outOfRange = InputChecks::dateOutOfRange(u"交易日期"_s, record.balanceDate.date()))
        return TransactionCheckFailure { TransactionField::BalanceDate, *outOfRange };
    const std::optional<CardChoice> chosen = card(record.cardId);
    if (!chosen)
        return TransactionCheckFailure { TransactionField::Card, u"交易帐户不存在，请选择交易帐户!"_s };
    if (chosen->closed)
        return TransactionCheckFailure { TransactionField::Card, u"交易帐户已注销，请选择使用中的交易帐户!"_s };
    // For a record whose balanceId matches no stored row, the next check refuses any retired
    // terminal.
    if (record.posId && *record.posId > 0 && !terminal(*record.posId))
        return TransactionCheckFailure { TransactionField::Pos, u"POS机不存在，请重新选择!"_s };
    // A row may keep the retired terminal it was swiped on, but none is put on one.
    if (record.posId && *record.posId > 0
        && m_db.hasRow(u"SELECT 1 FROM PosInfo WHERE PosID = ? AND IsRetired = 1"_s, *record.posId)
        && !m_db.hasRow(u"SELECT 1 FROM Balance WHERE BalanceID = ? AND PosID = ?"_s, record.balanceId, *record.posId))
        return TransactionCheckFailure { TransactionField::Pos, u"POS机已停用，请选择使用中的POS机!"_s };
    // A category of 0 or none is allowed; only a positive id must exist.
    if (record.balanceTypeId && *record.balanceTypeId > 0
        && !m_db.hasRow(u"SELECT 1 FROM BalanceType WHERE BalanceTypeID = ?"_s, *record.balanceTypeId))
        return TransactionCheckFailure { TransactionField::Category, u"消费类别不存在，请重新选择!"_s };
    if (const auto tooLong = InputChecks::textTooLong({ { u"刷卡人"_s, record.owner, OwnerLength },
            { u"交易描述"_s, record.title, InputChecks::TitleLength },
            { u"备注"_s, record.remark, InputChecks::RemarkLength },
            { u"备注2"_s, record.remark2, InputChecks::RemarkLength } }))
        return TransactionCheckFailure { TransactionField::Text, *tooLong };
    return std::nullopt;
}

std::optional<TransactionCheckFailure> Transactions::save(TransactionRecord &record, LedgerRefresh refresh)
{
    // On failure nothing is written and the record is left as it was.
    if (auto failure = check(record))
        return failure;

    Transaction transaction(m_db);
    // Work happens on a copy. The caller's record is only replaced after the commit, so a throw
    // leaves it untouched.
    TransactionRecord stored = record;
    // Whole seconds, as the column holds them, so the statement month is taken from what is stored.
    stored.balanceDate = QDateTime(stored.balanceDate.date(),
        QTime(
            stored.balanceDate.time().hour(), stored.balanceDate.time().minute(), stored.balanceDate.time().second()));
    // Fee and points are always recomputed from the stored values, replacing whatever the record
    // held.
    computeFee(stored);
    computePoints(stored);

    // For an update, this holds the card and date the row had before the write, to find the
    // statement it leaves.
    std::optional<std::pair<qint64, QDateTime>> before;
    if (!stored.isNew()) {
        Statement old = m_db.prepare(u"SELECT CardID, BalanceDate FROM Balance WHERE BalanceID = ?"_s);
        old.bindAll(stored.balanceId);
        if (!old.step())
            throw NotFound(u"消费记录不存在或已被删除。"_s);
        before = std::pair(old.toInt(0), old.toDateTime(1));
    }

    // bindAll must follow this column order. For an update, the key is bound as the 24th value,
    // after the 23 columns.
    const QStringList columns = { u"Type"_s, u"BalanceDate"_s, u"RecordDate"_s, u"AddDate"_s, u"CardID"_s,
        u"CardOwner"_s, u"BankName"_s, u"CardNo"_s, u"Rest"_s, u"BalanceTypeID"_s, u"Money"_s, u"MoneyType"_s,
        u"Owner"_s, u"PosID"_s, u"ShouldReceive"_s, u"RealReceive"_s, u"Title"_s, u"Remark"_s, u"Remark2"_s, u"Rate"_s,
        u"TotalRate"_s, u"IntegralTimes"_s, u"Integral"_s };
    Statement store = m_db.prepare(
        stored.isNew() ? insertSql(u"Balance"_s, columns) : updateSql(u"Balance"_s, columns, u"BalanceID"_s));
    store.bindAll(stored.type, stored.balanceDate, stored.recordDate, stored.addDate, stored.cardId, stored.cardOwner,
        stored.bankName, stored.cardNo, stored.rest, stored.balanceTypeId, stored.money, stored.moneyType, stored.owner,
        stored.posId, stored.shouldReceive, stored.realReceive, stored.title, stored.remark, stored.remark2,
        stored.rate, stored.totalRate, stored.integralTimes, stored.integral);
    if (!stored.isNew())
        store.bind(int(columns.size()) + 1, stored.balanceId);
    store.run();
    // A new row's key is read right after the insert, inside the same transaction.
    if (stored.isNew())
        stored.balanceId = m_db.lastInsertId();

    // A row moved to another card or statement leaves a statement behind that still counts it.
    if (before) {
        // Example: a row moved from card 1 to card 2. Card 1's old statement is rebuilt only if it
        // exists, so it stops counting the row. The same card in the same month is not a move.
        const auto [oldCard, oldDate] = *before;
        const bool cardExists = m_db.hasRow(u"SELECT 1 FROM CreditCardInfo WHERE CardID = ?"_s, oldCard);
        if (cardExists && oldDate.isValid()) {
            const BillMonth oldMonth = m_ledger.billMonthOf(oldCard, oldDate);
            const bool moved
                = oldCard != stored.cardId || oldMonth != m_ledger.billMonthOf(stored.cardId, stored.balanceDate);
            if (moved && m_ledger.BillExists(oldCard, oldMonth.year, oldMonth.month))
                m_ledger.CreateBill(oldCard, oldMonth.year, oldMonth.month);
        }
        // The card that lost the row has its yearly count, points and balance recomputed.
        if (cardExists && oldCard != stored.cardId) {
            m_ledger.UpdateThisYearTimes(oldCard);
            m_ledger.UpdateCardIntegral(oldCard);
            m_ledger.UpdateCardBalance(oldCard);
        }
    }
    // With any other refresh value, the new card's statement and figures are left as they were.
    if (refresh == LedgerRefresh::Now)
        refreshAfterChange(stored.cardId, stored.balanceDate);

    transaction.commit();
    record = stored;
    return std::nullopt;
}

void Transactions::refreshAfterChange(qint64 cardId, const QDateTime &date)
{
    // The statement whose period holds the date by the engine's own rule, so the statement day
    // itself and month-end cards land in the statement that counts the row.
    if (date.isValid()) {
        // With an invalid date no statement is rebuilt; only the card balance is updated.
        const BillMonth month = m_ledger.billMonthOf(cardId, date);
        m_ledger.CreateBill(cardId, month.year, month.month);
    } else {
        m_ledger.UpdateCardBalance(cardId);
    }
    // The yearly count and points are recomputed on every call, whichever branch ran.
    m_ledger.UpdateThisYearTimes(cardId);
    m_ledger.UpdateCardIntegral(cardId);
}

void Transactions::remove(qint64 balanceId)
{
    Statement row = m_db.prepare(u"SELECT CardID, BalanceDate FROM Balance WHERE BalanceID = ?"_s);
    row.bindAll(balanceId);
    if (!row.step())
        throw NotFound(u"消费记录不存在或已被删除。"_s);
    // The card and date are read before the delete, because the row is gone afterwards.
    const qint64 cardId = row.toInt(0);
    const QDateTime date = row.toDateTime(1);

    Transaction transaction(m_db);
    m_db.prepare(u"DELETE FROM Balance WHERE BalanceID = ?"_s).bindAll(balanceId).run();
    // A row left behind by a deleted card has no figures to refresh.
    if (m_db.hasRow(u"SELECT 1 FROM CreditCardInfo WHERE CardID = ?"_s, cardId))
        refreshAfterChange(cardId, date);
    transaction.commit();
}

QList<CardChoice> Transactions::cards(const QString &search)
{
    // Closed cards are never offered. A search matches the name, number or owner with the same
    // pattern bound three times.
    QString sql = CardColumns + u" WHERE COALESCE(IsLogout, 0) = 0"_s;
    const QString text = search.trimmed();
    if (!text.isEmpty())
        sql += u" AND (CardName"_s + LikeCondition + u" OR CardNo"_s + LikeCondition + u" OR Owner"_s + LikeCondition
            + u')';
    // Names sort by the dialect's pinyin order, with the key breaking ties.
    sql += u" ORDER BY CardName"_s + m_db.dialect().pinyinOrder() + u", CardID"_s;
    Statement rows = m_db.prepare(sql);
    if (!text.isEmpty()) {
        const QString pattern = likeContainsPattern(text);
        rows.bindAll(pattern, pattern, pattern);
    }
    QList<CardChoice> result;
    while (rows.step())
        result.append(readCard(rows));
    return result;
}

std::optional<CardChoice> Transactions::card(qint64 cardId)
{
    Statement row = m_db.prepare(CardColumns + u" WHERE CardID = ?"_s);
    row.bindAll(cardId);
    if (!row.step())
        return std::nullopt;
    return readCard(row);
}

QList<LookupEntry> Transactions::currencies(qint64 cardId)
{
    const std::optional<CardChoice> chosen = card(cardId);
    QList<LookupEntry> entries;
    if (!chosen)
        return entries;
    Statement rows = m_db.prepare(
        u"SELECT MoneyTypeID, MoneyTypeName FROM MoneyType WHERE MoneyTypeID IN (?, ?) ORDER BY MoneyTypeID"_s);
    // A missing second currency binds 0, so only a MoneyType keyed 0 could match it.
    rows.bindAll(chosen->moneyType1, chosen->moneyType2.value_or(0));
    while (rows.step())
        entries.append({ rows.toText(0), rows.toText(1) });
    return entries;
}

QList<PosTerminal> Transactions::terminals(const QString &search)
{
    const QString text = search.trimmed();
    // Unlike terminalPickerQuery, there is no IsRetired condition here, so retired terminals are
    // listed too.
    Statement rows = m_db.prepare(
        TerminalColumns + (text.isEmpty() ? QString() : u" WHERE PosName"_s + LikeCondition) + u" ORDER BY PosName"_s
        + m_db.dialect().pinyinOrder() + u", PosID"_s);
    if (!text.isEmpty())
        rows.bindAll(likeContainsPattern(text));
    QList<PosTerminal> result;
    while (rows.step())
        result.append(readTerminal(rows));
    return result;
}

std::optional<PosTerminal> Transactions::terminal(qint64 posId)
{
    // Finds retired terminals as well. check relies on this to tell a missing terminal from a
    // retired one.
    Statement row = m_db.prepare(TerminalColumns + u" WHERE PosID = ?"_s);
    row.bindAll(posId);
    if (!row.step())
        return std::nullopt;
    return readTerminal(row);
}

QList<LookupEntry> Transactions::categories()
{
    QList<LookupEntry> entries;
    // Lists only expense categories, in the same order as the category tree's siblings.
    Statement rows = m_db.prepare(u"SELECT BalanceTypeID, BalanceTypeName FROM BalanceType WHERE Type = 2"
                                  " ORDER BY SortNum, BalanceTypeID"_s);
    while (rows.step())
        entries.append({ rows.toText(0), rows.toText(1) });
    return entries;
}

QStringList Transactions::swipers(const QString &search)
{
    const QString text = search.trimmed();
    // Names are sorted in pinyin order, with the key breaking ties between equal names.
    Statement rows = m_db.prepare(u"SELECT ManName FROM SwingCardMan"_s
        + (text.isEmpty() ? QString() : u" WHERE ManName"_s + LikeCondition) + u" ORDER BY ManName"_s
        + m_db.dialect().pinyinOrder() + u", ManID"_s);
    if (!text.isEmpty())
        rows.bindAll(likeContainsPattern(text));
    QStringList names;
    while (rows.step())
        names << rows.toText(0);
    return names;
}
