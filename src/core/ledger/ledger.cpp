#include "ledger.h"

// Placeholder bodies until the engine lands; each throws so nothing silently does nothing.

using namespace Qt::StringLiterals;

Ledger::Ledger(Database &db, QObject *parent)
    : QObject(parent)
    , m_db(db)
{
}

void Ledger::CreateBill(qint64 /*cardId*/, int /*year*/, int /*month*/)
{
    throw DatabaseError(u"未实现: CreateBill"_s);
}

Money Ledger::GetPrevBillRetain(qint64 /*cardId*/, int /*year*/, int /*month*/)
{
    throw DatabaseError(u"未实现: GetPrevBillRetain"_s);
}

bool Ledger::BillExists(qint64 /*cardId*/, int /*year*/, int /*month*/)
{
    throw DatabaseError(u"未实现: BillExists"_s);
}

BillMonth Ledger::billMonthOf(qint64 /*cardId*/, const QDateTime &/*date*/)
{
    throw DatabaseError(u"未实现: billMonthOf"_s);
}

void Ledger::UpdateCardBalance(qint64 /*cardId*/)
{
    throw DatabaseError(u"未实现: UpdateCardBalance"_s);
}

Money Ledger::GetUnpaidInstalments(qint64 /*cardId*/)
{
    throw DatabaseError(u"未实现: GetUnpaidInstalments"_s);
}

Money Ledger::GetPlanPostedSum(qint64 /*planId*/)
{
    throw DatabaseError(u"未实现: GetPlanPostedSum"_s);
}

void Ledger::UpdateThisYearTimes(qint64 /*cardId*/)
{
    throw DatabaseError(u"未实现: UpdateThisYearTimes"_s);
}

void Ledger::UpdateCardIntegral(qint64 /*cardId*/)
{
    throw DatabaseError(u"未实现: UpdateCardIntegral"_s);
}

void Ledger::recountYear()
{
    throw DatabaseError(u"未实现: recountYear"_s);
}

void Ledger::PostInstallments()
{
    throw DatabaseError(u"未实现: PostInstallments"_s);
}

QList<PendingBill> Ledger::scanPendingBills(const ProgressCallback &/*progress*/)
{
    throw DatabaseError(u"未实现: scanPendingBills"_s);
}

void Ledger::buildPendingBills(const QList<PendingBill> &/*bills*/, const ProgressCallback &/*progress*/)
{
    throw DatabaseError(u"未实现: buildPendingBills"_s);
}

QList<StatementDayReminder> Ledger::statementDayReminders()
{
    throw DatabaseError(u"未实现: statementDayReminders"_s);
}

QList<PaymentReminder> Ledger::paymentDayReminders(int /*preAlertDays*/)
{
    throw DatabaseError(u"未实现: paymentDayReminders"_s);
}

void Ledger::cardFiguresChanged(qint64 /*cardId*/)
{
    throw DatabaseError(u"未实现: cardFiguresChanged"_s);
}
