/*
 * Checks that Ledger::rebuildDifferences only reports. Once two cards' March statements and card
 * figures are built, it finds nothing. After one statement field and one card field are
 * overwritten by SQL, it returns exactly two messages, the statement's first and then the card's.
 * The overwritten values stay as they were, and no cardFiguresChanged is emitted.
 */
#include "ledgerfixture.h"

using namespace Qt::StringLiterals;

namespace {

// The check concurrency tests and the seats bench trust: it must see a stored figure that is off,
// name it, and leave everything as it found it.
TEST_F(LedgerTest, RebuildDifferencesNameTheFiguresAStoredStatementOrCardGotWrong)
{
    const qint64 first = addCard();
    const qint64 second = addCard({.name = u"建行卡"});
    addTransaction(first, u"2024-02-20 10:00:00"_s, u"120.50");
    addTransaction(first, u"2024-03-20 10:00:00"_s, u"80");
    addTransaction(second, u"2024-03-01 10:00:00"_s, u"33.33");
    for (const qint64 card : {first, second}) {
        ledger.CreateBill(card, 2024, 3);
        ledger.UpdateThisYearTimes(card);
        ledger.UpdateCardIntegral(card);
    }
    // An empty baseline means the two differences found later come only from the overwrites.
    EXPECT_EQ(ledger.rebuildDifferences(), QStringList());

    db().prepare(u"UPDATE BillInfo SET Retain = 1 WHERE CardID = ? AND BillYear = 2024 AND BillMonth = 3"_s)
            .bindAll(first)
            .run();
    db().prepare(u"UPDATE CreditCardInfo SET Integral = 999 WHERE CardID = ?"_s).bindAll(second).run();
    // Read after the overwrite, so the later check proves the run rewrote nothing.
    const Money tamperedRetain = bill(first, 2024, 3)->retain;
    int announced = 0;
    QObject::connect(&ledger, &Ledger::cardFiguresChanged, &ledger, [&] { ++announced; });

    const QStringList differences = ledger.rebuildDifferences();
    ASSERT_EQ(differences.size(), 2) << differences.join(u'\n').toStdString();
    EXPECT_TRUE(differences.at(0).contains(u"帐户 %1 2024年3月的帐单"_s.arg(first))) << differences.at(0).toStdString();
    EXPECT_TRUE(differences.at(1).contains(u"帐户 %1 的可用余额"_s.arg(second))) << differences.at(1).toStdString();
    EXPECT_EQ(bill(first, 2024, 3)->retain, tamperedRetain);
    EXPECT_EQ(cardInt(second, u"Integral"_s), 999);
    // No signal: the check stored no figures.
    EXPECT_EQ(announced, 0);
}

} // namespace
