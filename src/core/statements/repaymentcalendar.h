#pragma once

#include "ledger/ledger.h"
#include "store/database.h"
#include "store/money.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One payment due date of a card.
struct RepaymentDue
{
    qint64 cardId = 0;
    QString cardName;
    QString cardNo;
    BillMonth month;
    QDate payDate;
    // Known only for a published statement still owing; empty for a month not yet stated.
    std::optional<Money> owed;
    std::optional<Money> minPayment;
};

// The repayment calendar: the due dates of the open cards over the coming months, as an iCalendar
// file (RFC 5545) that phone and desktop calendars import. A published statement still owing gives
// its stored due date and minimum payment; a paid one gives none; a month not yet stated gives the
// date the card's pay day makes, without an amount.
class RepaymentCalendar
{
public:
    static constexpr int DefaultMonths = 12;
    static constexpr int MaxMonths = 60;

    explicit RepaymentCalendar(Database &db) : m_db(db) {}

    // The due dates from today up to (not including) the same day `months` months on, by date.
    QList<RepaymentDue> dues(int months = DefaultMonths);
    static QByteArray toICalendar(const QList<RepaymentDue> &dues, const QDateTime &stamp);
    // Writes the calendar of `months` months to `path` (whole or not at all); returns the dues written.
    QList<RepaymentDue> exportTo(const QString &path, int months = DefaultMonths);

private:
    Database &m_db;
};
