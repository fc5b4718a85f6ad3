/*
 * Builds the repayment calendar in two stages: dues() reads the open cards and their statements
 * into a date-sorted list of RepaymentDue, and toICalendar() turns any such list into iCalendar
 * bytes. exportTo() joins the two and writes the result through QSaveFile. The file-local helpers
 * escape text values, fold long content lines and format all-day dates for the VEVENT blocks.
 */
#include "repaymentcalendar.h"

#include "ledger/billperiod.h"
#include "store/clock.h"

#include <QSaveFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// TEXT values escape backslash, semicolon, comma and line breaks.
QString escapeText(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\' || c == u';' || c == u',')
            escaped += u'\\';
        // A line break becomes the two characters backslash and n, and a carriage return is
        // dropped, so a CRLF pair ends up as one escaped \n.
        if (c == u'\n')
            escaped += u"\\n"_s;
        else if (c != u'\r')
            escaped += c;
    }
    return escaped;
}

// A content line folded after at most 75 octets, never inside a UTF-8 sequence; each continuation
// starts with one space, which counts towards its 75.
void appendLine(QByteArray &out, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    qsizetype start = 0;
    qsizetype room = 75;
    // Worked case: a 200-byte line gives 75 bytes, then a continuation of 74 bytes plus its
    // leading space, then the last 51 bytes, so each physical line stays within 75 octets.
    while (bytes.size() - start > room) {
        qsizetype end = start + room;
        // Backs up while the cut byte is a UTF-8 continuation byte (10xxxxxx), so the cut falls
        // before the lead byte of that sequence. The end > start guard stops the back-off at the
        // chunk start.
        while (end > start && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        out += bytes.mid(start, end - start);
        out += "\r\n ";
        start = end;
        room = 74;
    }
    out += bytes.mid(start);
    out += "\r\n";
}

QString dateValue(const QDate &date)
{
    // The basic DATE form without separators, as VALUE=DATE properties require.
    return date.toString(u"yyyyMMdd"_s);
}

} // namespace

QList<RepaymentDue> RepaymentCalendar::dues(int months)
{
    // The window is [today, until). With months = 12 it ends on the same day twelve months later,
    // and that day is excluded.
    const QDate today = Clock::today();
    const QDate until = today.addMonths(months);
    struct Card
    {
        qint64 id;
        QString name;
        QString no;
        BillPeriods::CardTerms terms;
    };
    QList<Card> cards;
    {
        // Only cards whose IsLogout is NULL or 0 take part. The CardID order, kept by the stable
        // sort below, breaks ties between dues on the same date.
        Statement rows = m_db.prepare(u"SELECT CardID, CardName, CardNo, StatementDay, IsMonthEnd, PayDay"
                                      " FROM CreditCardInfo WHERE COALESCE(IsLogout, 0) = 0 ORDER BY CardID"_s);
        while (rows.step()) {
            cards.append({rows.toInt(0), rows.toText(1), rows.toText(2),
                          BillPeriods::CardTerms::fromColumns(rows.toInt(3), rows.toInt(4), rows.toInt(5))});
        }
    }
    // Prepared once and reused for every card and month; reset() clears the previous step before
    // new values are bound. Only the newest BillInfo row for that month is read.
    Statement stated = m_db.prepare(u"SELECT PayDate, IsPub, IsPay, Retain, MinPayment FROM BillInfo"
                                    " WHERE CardID = ? AND BillYear = ? AND BillMonth = ? ORDER BY BillID DESC LIMIT 1"_s);
    QList<RepaymentDue> dues;
    for (const Card &card : std::as_const(cards)) {
        // A statement falls due at most a few months after its own month (pay day "帐单日后N天").
        BillMonth month = BillPeriods::previousMonth(BillPeriods::previousMonth(BillPeriods::monthOf(today)));
        const BillMonth last = BillPeriods::monthOf(until);
        for (; month <= last; month = BillPeriods::nextMonth(month)) {
            // The pay date that the card's terms give for the month. A stored statement with a
            // valid PayDate replaces it.
            RepaymentDue due{card.id, card.name, card.no, month, BillPeriods::billPeriod(card.terms, month).payDate,
                             std::nullopt, std::nullopt};
            stated.reset();
            stated.bindAll(card.id, month.year, month.month);
            if (stated.step()) {
                if (stated.toDate(0).isValid())
                    due.payDate = stated.toDate(0);
                // Only a published statement (IsPub = 1) fixes the amounts. An unpublished row can
                // move the date but leaves owed and minPayment empty.
                if (stated.toInt(1) == 1) {
                    const Money owed = stated.toMoney(3);
                    if (stated.toInt(2) == 1 || owed <= Money())
                        continue; // paid: nothing falls due
                    due.owed = owed;
                    // The minimum payment is capped at what is still owed. For example, a minimum
                    // of 500 against 320 owed shows 320.
                    due.minPayment = std::min(stated.toMoney(4), owed);
                }
            }
            // Months are visited generously, so any date before today or on/after until is dropped
            // here.
            if (due.payDate >= today && due.payDate < until)
                dues.append(due);
        }
    }
    std::stable_sort(dues.begin(), dues.end(),
                     [](const RepaymentDue &a, const RepaymentDue &b) { return a.payDate < b.payDate; });
    return dues;
}

QByteArray RepaymentCalendar::toICalendar(const QList<RepaymentDue> &dues, const QDateTime &stamp)
{
    QByteArray out;
    appendLine(out, u"BEGIN:VCALENDAR"_s);
    appendLine(out, u"VERSION:2.0"_s);
    appendLine(out, u"PRODID:-//LumoCreditCard//Repayment Calendar//ZH"_s);
    appendLine(out, u"CALSCALE:GREGORIAN"_s);
    appendLine(out, u"METHOD:PUBLISH"_s);
    appendLine(out, u"X-WR-CALNAME:"_s + escapeText(u"信用卡还款日历"_s));
    // DTSTAMP is written in UTC with the Z suffix, whatever the zone of stamp.
    const QString stampText = stamp.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
    for (const RepaymentDue &due : dues) {
        const QString monthText = u"%1年%2月"_s.arg(due.month.year).arg(due.month.month);
        QString summary = due.cardName + u" 还款日"_s;
        QStringList description = {u"卡号：%1"_s.arg(due.cardNo), u"帐单：%1"_s.arg(monthText)};
        // Dereferences owed whenever minPayment is set, which dues() guarantees by setting both
        // together.
        if (due.minPayment) {
            summary += u"，最低还款 %1"_s.arg(due.minPayment->toString(2, true));
            description << u"剩余应还：%1"_s.arg(due.owed->toString(2, true))
                        << u"最低还款：%1"_s.arg(due.minPayment->toString(2, true));
        } else {
            description << u"帐单尚未出帐，金额待定"_s;
        }
        appendLine(out, u"BEGIN:VEVENT"_s);
        // Stable per card and statement, so importing again updates instead of doubling.
        appendLine(out, u"UID:bill-%1-%2@lumocard"_s.arg(due.cardId).arg(BillPeriods::yearMonth(due.month)));
        appendLine(out, u"DTSTAMP:"_s + stampText);
        appendLine(out, u"DTSTART;VALUE=DATE:"_s + dateValue(due.payDate));
        // DTEND is exclusive, so the next day makes a one-day all-day event.
        appendLine(out, u"DTEND;VALUE=DATE:"_s + dateValue(due.payDate.addDays(1)));
        appendLine(out, u"SUMMARY:"_s + escapeText(summary));
        appendLine(out, u"DESCRIPTION:"_s + escapeText(description.join(u'\n')));
        appendLine(out, u"TRANSP:TRANSPARENT"_s);
        appendLine(out, u"END:VEVENT"_s);
    }
    appendLine(out, u"END:VCALENDAR"_s);
    return out;
}

QList<RepaymentDue> RepaymentCalendar::exportTo(const QString &path, int months)
{
    const QList<RepaymentDue> found = dues(months);
    // QSaveFile writes to a temporary file, and only commit() replaces path, so a failure leaves
    // any earlier file untouched. Both failures throw DatabaseError with the file's error text.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DatabaseError(u"无法写入还款日历文件 %1：%2"_s.arg(path, file.errorString()));
    file.write(toICalendar(found, Clock::now()));
    if (!file.commit())
        throw DatabaseError(u"无法写入还款日历文件 %1：%2"_s.arg(path, file.errorString()));
    return found;
}
