/*
 * Sets up and tears down the LedgerTest fixture and gives its tests short ways to seed and read
 * the database. The constructor pins Clock to 2024-04-20 09:00 and the destructor resets it. In
 * between, helpers insert cards and Type 2 rows, have the Ledger member build statements with
 * CreateBill, and read stored BillInfo and CreditCardInfo figures back. All of them use db(), the
 * connection the Ledger member also works on.
 */
#include "ledgerfixture.h"

using namespace Qt::StringLiterals;

LedgerTest::LedgerTest()
{
    // A fixed clock keeps statement months and due dates the same on every run; tests move it with
    // Clock::setToday or Clock::setNow.
    Clock::setNow(QDateTime(QDate(2024, 4, 20), QTime(9, 0)));
}

LedgerTest::~LedgerTest()
{
    // Without the reset, the pinned time would carry over into whatever runs next in the process.
    Clock::reset();
}

Money LedgerTest::money(const char16_t *text)
{
    // The text must be an amount Money::fromString accepts, because its result is dereferenced
    // without a check.
    return *Money::fromString(QString::fromUtf16(text));
}

qint64 LedgerTest::addCard(const TestCard &card)
{
    Statement insert = db().prepare(
            u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1, MoneyType2, SendDate,"
            " Overdraft, StatementDay, IsMonthEnd, PayDay, IsLogout, StartIntegral)"
            " VALUES (?, ?, '张三', '工商银行', ?, ?, ?, ?, ?, ?, ?, ?, 0)"_s);
    const QDate sent = QDate::fromString(QString::fromUtf16(card.sendDate), u"yyyy-MM-dd"_s);
    // IsMonthEnd follows the statement day: 0 marks a month-end card, so the default day 15 stores
    // 0 and day 0 stores 1.
    insert.bindAll(QString::fromUtf16(card.name), u"6222000011112222"_s, card.moneyType1, card.moneyType2, sent,
                   money(card.overdraft), card.statementDay, card.statementDay == 0 ? 1 : 0, card.payDay,
                   card.isLogout);
    insert.run();
    return db().lastInsertId();
}

void LedgerTest::addTransaction(qint64 cardId, const QString &when, const char16_t *amount, qint64 moneyType,
                                int integral)
{
    Statement insert = db().prepare(u"INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType, Integral)"
                                    " VALUES (?, 2, ?, ?, ?, ?)"_s);
    insert.bindAll(cardId, when, money(amount), moneyType, integral);
    insert.run();
}

qint64 LedgerTest::addBill(qint64 cardId, int year, int month)
{
    // CreateBill returns no id, so the newest BillID for that card and month is read back.
    ledger.CreateBill(cardId, year, month);
    return db().scalarInt(u"SELECT MAX(BillID) FROM BillInfo WHERE CardID = ? AND BillYear = ? AND BillMonth = ?"_s,
                          cardId, year, month);
}

std::optional<StoredBill> LedgerTest::bill(qint64 cardId, int year, int month)
{
    // Newest row first, so a month holding two statements reads the one addBill returned.
    Statement row = db().prepare(u"SELECT StartDate, EndDate, BillDate, PayDate, Money1, Money2, LastArreras, Retain,"
                                 " IsPub, IsPay, Times FROM BillInfo WHERE CardID = ? AND BillYear = ? AND BillMonth = ?"
                                 " ORDER BY BillID DESC"_s);
    row.bindAll(cardId, year, month);
    if (!row.step())
        return std::nullopt;
    return StoredBill{row.toDate(0), row.toDate(1), row.toDate(2), row.toDate(3), row.toMoney(4), row.toMoney(5),
                      row.toMoney(6), row.toMoney(7), int(row.toInt(8)), int(row.toInt(9)), int(row.toInt(10))};
}

qint64 LedgerTest::cardInt(qint64 cardId, const QString &column)
{
    // The column name is pasted into the SQL text, so callers pass a fixed column name.
    return db().scalarInt(u"SELECT "_s + column + u" FROM CreditCardInfo WHERE CardID = ?"_s, cardId);
}

Money LedgerTest::cardMoney(qint64 cardId, const QString &column)
{
    Statement row = db().prepare(u"SELECT "_s + column + u" FROM CreditCardInfo WHERE CardID = ?"_s);
    row.bindAll(cardId);
    return row.step() ? row.toMoney(0) : Money();
}

qint64 LedgerTest::count(const QString &sql)
{
    return db().scalarInt(sql);
}
