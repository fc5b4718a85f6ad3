/*
 * Tests RepaymentCalendar. toICalendar must produce CRLF lines folded at 75 octets, escaped texts
 * and date-only events. dues lists an open card's coming pay dates, taking the figures from unpaid
 * statements, and exportTo writes those dues to a file. The ledger fixture supplies the cards,
 * transactions and statements.
 */
#include "ledgerfixture.h"

#include "statements/repaymentcalendar.h"
#include "statements/statementbook.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

class RepaymentCalendarTest : public LedgerTest
{
protected:
    // Built on the fixture's database, so it sees the cards and bills each test adds.
    RepaymentCalendar calendar{db()};
};

// Content lines of a calendar, unfolded: a line starting with a space continues the one before.
QStringList unfolded(const QByteArray &ics)
{
    // Splitting on LF leaves each line with its trailing CR, which chopped(1) removes below.
    QList<QByteArray> lines = ics.split('\n');
    // Drops the empty piece after the final newline.
    lines.removeLast(); // after the final CRLF
    QByteArray joined;
    QStringList result;
    for (const QByteArray &line : lines) {
        const QByteArray content = line.chopped(1);
        // A leading space marks a folded continuation; the space is removed and the rest is
        // appended.
        if (content.startsWith(' ')) {
            joined += content.mid(1);
            continue;
        }
        // Nothing has been joined before the first line, so nothing is pushed at that point.
        if (!joined.isEmpty())
            result << QString::fromUtf8(joined);
        joined = content;
    }
    // The last logical line is pushed after the loop ends.
    result << QString::fromUtf8(joined);
    return result;
}

TEST(RepaymentCalendarText, LinesEndInCrLfAreFoldedAt75OctetsAndTextsEscaped)
{
    RepaymentDue due;
    due.cardId = 7;
    // The card name contains a comma, a semicolon and a backslash, and is long enough that it has
    // to be folded.
    due.cardName = u"招商银行经典白金卡,主卡;备用\\旧卡 用于全家日常消费与出差报销的那一张非常长的信用卡"_s;
    due.cardNo = u"6225"_s;
    due.month = {2024, 4};
    due.payDate = QDate(2024, 5, 5);
    due.owed = *Money::fromString(u"1234.5");
    due.minPayment = *Money::fromString(u"123.45");
    // DTSTAMP is taken from this UTC time.
    const QByteArray ics = RepaymentCalendar::toICalendar({due}, QDateTime(QDate(2024, 4, 20), QTime(9, 0), Qt::UTC));

    // mid(0, count) leaves out the piece after the last newline. Each line keeps its CR and may
    // hold up to 75 octets besides it.
    for (const QByteArray &line : ics.split('\n').mid(0, ics.count('\n'))) {
        EXPECT_TRUE(line.endsWith('\r')) << line.toStdString();
        EXPECT_LE(line.size() - 1, 75) << line.toStdString();
        // A line cut inside a multibyte character would not survive a UTF-8 round trip unchanged.
        EXPECT_TRUE(QString::fromUtf8(line).toUtf8() == line) << "folded inside a character: " << line.toStdString();
    }
    // Every newline belongs to a CRLF, so there is no bare LF.
    EXPECT_EQ(ics.count("\r\n"), ics.count('\n'));
    EXPECT_TRUE(ics.endsWith("END:VCALENDAR\r\n"));

    const QStringList lines = unfolded(ics);
    EXPECT_EQ(lines.constFirst(), u"BEGIN:VCALENDAR"_s);
    EXPECT_TRUE(lines.contains(u"VERSION:2.0"_s));
    EXPECT_TRUE(lines.contains(u"UID:bill-7-202404@lumocard"_s));
    EXPECT_TRUE(lines.contains(u"DTSTAMP:20240420T090000Z"_s));
    EXPECT_TRUE(lines.contains(u"DTSTART;VALUE=DATE:20240505"_s));
    // The all-day event ends on the day after the pay date.
    EXPECT_TRUE(lines.contains(u"DTEND;VALUE=DATE:20240506"_s));
    // Comma, semicolon and backslash each gain a leading backslash, and the summary appends the
    // minimum payment.
    EXPECT_TRUE(lines.contains(u"SUMMARY:招商银行经典白金卡\\,主卡\\;备用\\\\旧卡 用于全家日常消费与出差报销的那一张非常长的信用卡"
                               " 还款日，最低还款 123.45"_s))
            << lines.join(u'|').toStdString();
    // Line breaks in the description become backslash-n, and the thousands comma in 1,234.50 is
    // escaped as well.
    EXPECT_TRUE(lines.contains(u"DESCRIPTION:卡号：6225\\n帐单：2024年4月\\n剩余应还：1\\,234.50\\n最低还款：123.45"_s))
            << lines.join(u'|').toStdString();
    EXPECT_GT(ics.count("\r\n "), 0) << "the long summary is folded";
}

// Today is 2024-04-20. The card (statement day 15, due on the 5th) has March paid, April published
// and owing, May not yet stated; a closed card has nothing in the calendar.
TEST_F(RepaymentCalendarTest, UnpaidStatementsGiveTheirFiguresLaterMonthsTheCardsPayDay)
{
    const qint64 card = addCard();
    addTransaction(card, u"2024-02-20 10:00:00"_s, u"300");
    addTransaction(card, u"2024-03-20 10:00:00"_s, u"1000");
    addBill(card, 2024, 3);
    // The UPDATE has no WHERE clause, which is enough because only March's statement exists at
    // this point.
    db().exec(u"UPDATE BillInfo SET AlreadyPay = 300"_s);
    addBill(card, 2024, 3);
    addBill(card, 2024, 4);
    const qint64 closed = addCard({.isLogout = 1});
    addTransaction(closed, u"2024-03-20 10:00:00"_s, u"50");
    addBill(closed, 2024, 4);

    // Twelve dues, all for the open card; the closed card's April statement gives none.
    const QList<RepaymentDue> dues = calendar.dues(12);
    ASSERT_EQ(dues.size(), 12);
    for (const RepaymentDue &due : dues)
        EXPECT_EQ(due.cardId, card);
    EXPECT_EQ(dues.at(0).payDate, QDate(2024, 5, 5));
    // April's statement owes the 1,000 spent on March 20, with a minimum payment of 100.
    EXPECT_EQ(dues.at(0).owed, money(u"1000"));
    EXPECT_EQ(dues.at(0).minPayment, money(u"100"));
    EXPECT_EQ(dues.at(1).payDate, QDate(2024, 6, 5));
    // A month without a statement still has a pay date but no minimum payment.
    EXPECT_FALSE(dues.at(1).minPayment) << "not stated yet: no amount";
    // The twelfth due falls eleven months after the first, on the card's 5th.
    EXPECT_EQ(dues.constLast().payDate, QDate(2025, 4, 5));
    EXPECT_EQ(calendar.dues(1).size(), 1);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"还款日历.ics"_s);
    // exportTo returns the dues it wrote, so three dues give three events in the file.
    EXPECT_EQ(calendar.exportTo(path, 3).size(), 3);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("BEGIN:VEVENT"), 3);
}

} // namespace
