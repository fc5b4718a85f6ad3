/*
 * Keeps savings cards and the POS terminals bound to them in the injected Database, and builds the
 * list queries and chooser entries the card screen reads. Each write (save, remove, bind, unbind)
 * opens a Transaction first and commits as its last database step, so an early return leaves it
 * uncommitted. columns() maps SavingsCardRecord fields to SavingsCard columns for load, insert and
 * update. titleExpression() supplies the SQL that cardChoices() selects as each entry's text.
 */
#include "savingscards.h"

#include "store/clock.h"
#include "store/inputchecks.h"
#include "store/textorder.h"

using namespace Qt::StringLiterals;

ListQuery SavingsCards::listQuery()
{
    return {u"SELECT * FROM SavingsCard"_s, {}, u"CardID"_s};
}

ListQuery SavingsCards::bindingQuery(qint64 cardId)
{
    // The key is the binding's own ID, not the terminal's, so a row picked in this list is what
    // unbind() takes.
    return {u"SELECT A.ID, B.PosID, B.PosName FROM SavingsCard_POS A INNER JOIN PosInfo B ON A.POSID = B.PosID"
            " WHERE A.CardID = ?"_s,
            {cardId}, u"ID"_s};
}

// Rate holds a fraction: a Rate of 0.0038 gives a RatePercent of 0.38, rounded to six decimals.
ListQuery SavingsCards::unboundTerminalsQuery(qint64 cardId)
{
    // A binding without a terminal must not hide every terminal, as NOT IN over a NULL would.
    return {u"SELECT p.*, ROUND(CAST(p.Rate * 100 AS NUMERIC), 6) AS RatePercent FROM PosInfo p WHERE p.PosID NOT IN"
            " (SELECT POSID FROM SavingsCard_POS WHERE CardID = ? AND POSID IS NOT NULL)"_s,
            {cardId}, u"PosID"_s};
}

const RecordMap<SavingsCardRecord> &SavingsCards::columns()
{
    // Built on the first call and shared by every instance. BankName and AddDate are not mapped,
    // so save() hands them over as extra columns.
    static const RecordMap<SavingsCardRecord> map{u"SavingsCard"_s, u"CardID"_s, &SavingsCardRecord::cardId,
                                                  {{u"CardNo"_s, &SavingsCardRecord::cardNo},
                                                   {u"Owner"_s, &SavingsCardRecord::owner},
                                                   {u"BankID"_s, &SavingsCardRecord::bankId},
                                                   {u"Remark"_s, &SavingsCardRecord::remark}}};
    return map;
}

SavingsCardRecord SavingsCards::load(qint64 cardId)
{
    return columns().load(m_db, cardId, u"储蓄卡不存在或已被删除。"_s);
}

std::optional<QString> SavingsCards::save(SavingsCardRecord &card)
{
    if (const auto tooLong = InputChecks::textTooLong({{u"卡号"_s, card.cardNo, CardNoLength},
                                                       {u"户主"_s, card.owner, InputChecks::NameLength},
                                                       {u"备注"_s, card.remark, InputChecks::RemarkLength}}))
        return tooLong;
    // A card without number or owner cannot be told apart from the others in any chooser.
    if (card.cardNo.trimmed().isEmpty())
        return u"卡号不能为空，请输入！"_s;
    if (card.owner.trimmed().isEmpty())
        return u"户主不能为空，请输入！"_s;
    // Opened only after the checks that need no database, so the bank's existence is tested in the
    // same transaction as the write.
    Transaction transaction(m_db);
    QString bankName;
    if (card.bankId) {
        Statement bank = m_db.prepare(u"SELECT BankName FROM BankInfo WHERE BankID = ?"_s);
        bank.bindAll(*card.bankId);
        if (!bank.step())
            return u"发卡银行不存在，请重新选择！"_s;
        bankName = bank.toText(0);
    }

    // The bank's name is kept beside its key; a new card carries the day it was added.
    SavingsCardRecord stored = card;
    if (stored.isNew())
        columns().insert(m_db, stored, {{u"BankName"_s, bankName}, {u"AddDate"_s, Clock::today()}});
    else
        columns().update(m_db, stored, {{u"BankName"_s, bankName}});
    transaction.commit();
    card.cardId = stored.cardId;
    return std::nullopt;
}

void SavingsCards::remove(qint64 cardId)
{
    Transaction transaction(m_db);
    // Bindings left behind would be shown nowhere, yet still count for their terminals.
    m_db.prepare(u"DELETE FROM SavingsCard_POS WHERE CardID = ?"_s).bindAll(cardId).run();
    m_db.prepare(u"DELETE FROM SavingsCard WHERE CardID = ?"_s).bindAll(cardId).run();
    transaction.commit();
}

std::variant<qint64, QString> SavingsCards::bind(qint64 cardId, qint64 posId)
{
    Transaction transaction(m_db);
    if (!m_db.hasRow(u"SELECT 1 FROM SavingsCard WHERE CardID = ?"_s, cardId))
        return u"储蓄卡不存在或已被删除。"_s;
    if (!m_db.hasRow(u"SELECT 1 FROM PosInfo WHERE PosID = ?"_s, posId))
        return u"POS机不存在或已被删除。"_s;
    // One binding per card and terminal pair: binding the same terminal a second time returns
    // AlreadyBoundMessage instead of adding a second row.
    if (m_db.hasRow(u"SELECT 1 FROM SavingsCard_POS WHERE CardID = ? AND POSID = ?"_s, cardId, posId))
        return AlreadyBoundMessage;
    m_db.prepare(u"INSERT INTO SavingsCard_POS (CardID, POSID, AddDate) VALUES (?, ?, ?)"_s)
            .bindAll(cardId, posId, Clock::today())
            .run();
    const qint64 bindingId = m_db.lastInsertId();
    transaction.commit();
    return bindingId;
}

bool SavingsCards::unbind(qint64 bindingId)
{
    Transaction transaction(m_db);
    m_db.prepare(u"DELETE FROM SavingsCard_POS WHERE ID = ?"_s).bindAll(bindingId).run();
    // An unknown ID deletes no row, so changes() is 0 and false is returned.
    const bool removed = m_db.changes() > 0;
    transaction.commit();
    return removed;
}

QList<LookupEntry> SavingsCards::bankChoices()
{
    return lookupEntries(m_db, u"BankInfo"_s, false, {}, u"BankName"_s, u"BankID"_s, LookupOrder::TextInPinyin);
}

QList<LookupEntry> SavingsCards::cardChoices()
{
    // Ties among one owner's cards are settled by card number, then CardID, so they keep a fixed
    // order. Each entry pairs the CardID as text with its title.
    Statement rows = m_db.prepare(u"SELECT H.CardID, %1 FROM SavingsCard H ORDER BY H.Owner%2, H.CardNo, H.CardID"_s.arg(
            titleExpression(u"H"_s), m_db.dialect().pinyinOrder()));
    QList<LookupEntry> entries;
    while (rows.step())
        entries.append({rows.toText(0), rows.toText(1)});
    return entries;
}

QString SavingsCards::titleExpression(const QString &alias)
{
    // COALESCE and TRIM turn a NULL or blank column into '', which the CASE tests below leave out.
    const QString owner = u"TRIM(COALESCE(%1.Owner, ''))"_s.arg(alias);
    const QString bank = u"TRIM(COALESCE(%1.BankName, ''))"_s.arg(alias);
    const QString number = u"TRIM(COALESCE(%1.CardNo, ''))"_s.arg(alias);
    // For CardNo '1234567890' (length 10), SUBSTR from 7 gives '7890'; four characters or fewer
    // show whole. With Owner empty and BankName 'B', the parts join to ' · B · 7890', and LTRIM
    // strips the leading spaces and dots to 'B · 7890'.
    const QString lastFour = u"CASE WHEN LENGTH(%1) > 4 THEN SUBSTR(%1, LENGTH(%1) - 3) ELSE %1 END"_s.arg(number);
    // Each part after the first brings its separator; a leading one is trimmed off.
    return u"LTRIM(%1 || CASE WHEN %2 <> '' THEN ' · ' || %2 ELSE '' END"
           " || CASE WHEN %3 <> '' THEN ' · ' || %4 ELSE '' END, ' ·')"_s.arg(owner, bank, number, lastFour);
}
