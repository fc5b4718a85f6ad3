/*
 * Serves the statement screens of the credit-card ledger through m_db and m_ledger. List queries
 * return SQL, bound values and a key column for cards, statements, repayments, installment
 * schedules and a statement's detail lines. Repayments and statement installments are loaded,
 * checked and saved here. Each write runs inside runCommand: it first calls lockBill or lockCards
 * and usually ends with m_ledger.CreateBill for the card, year and month concerned.
 * BillInfo.AlreadyPay is kept equal to the sum of the statement's RepaymentDetail rows by calling
 * refreshAlreadyPay after each repayment change.
 */
#include "statementbook.h"

#include "ledger/billperiod.h"
#include "ledger/ledger.h"
#include "store/clock.h"
#include "store/command.h"
#include "store/dates.h"
#include "store/inputchecks.h"
#include "store/textorder.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString dayText(const QDate &date)
{
    // The text form bound against BalanceDate in detailQuery's date comparisons.
    return date.toString(Dates::DateFormat);
}

} // namespace

// The key is CardID as text, and the label joins the trimmed Owner, BankName and CardNo that are
// not empty. For example, a card with no bank name shows as "owner cardno".
QList<LookupEntry> StatementBook::openCardChoices()
{
    QList<LookupEntry> entries;
    const Dialect &dialect = m_db.dialect();
    // sortTerm: a card without an owner or bank comes first on every engine.
    Statement rows = m_db.prepare(u"SELECT CardID, Owner, BankName, CardNo FROM CreditCardInfo"
                                  " WHERE COALESCE(IsLogout, 0) = 0 ORDER BY "_s
                                  + dialect.sortTerm(u"Owner"_s + dialect.pinyinOrder(), true) + u", "_s
                                  + dialect.sortTerm(u"BankName"_s + dialect.pinyinOrder(), true) + u", CardID"_s);
    while (rows.step()) {
        // A card lacking a part still shows the parts it has.
        QStringList parts;
        for (int column = 1; column <= 3; ++column) {
            const QString part = rows.toText(column).trimmed();
            if (!part.isEmpty())
                parts << part;
        }
        entries.append({rows.toText(0), parts.join(u' ')});
    }
    return entries;
}

ListQuery StatementBook::cardPickerQuery()
{
    // Unlike the other card lists, this one has no IsLogout filter, so cancelled cards appear and
    // show their IsLogout column. The LEFT JOINs keep cards whose currency types are unset.
    return {u"SELECT CardID, CardName, CardNo, Owner, BankName, Overdraft, Balance, Integral,"
            " m1.MoneyTypeName AS MoneyTypeName1, m2.MoneyTypeName AS MoneyTypeName2, SendDate, UsefulLife,"
            " CashMoney, ThisYearTimes, IsLogout FROM CreditCardInfo c"
            " LEFT JOIN MoneyType m1 ON m1.MoneyTypeID = c.MoneyType1"
            " LEFT JOIN MoneyType m2 ON m2.MoneyTypeID = c.MoneyType2"_s,
            {}, u"CardID"_s};
}

ListFilter StatementBook::cardPickerFilter(const QString &text)
{
    // Matches the typed text within card name, card number or owner.
    return ListFilter::containing({u"CardName"_s, u"CardNo"_s, u"Owner"_s}, text);
}

ListQuery StatementBook::statementsQuery(qint64 cardId)
{
    return {u"SELECT A.*, B.CardName FROM BillInfo A JOIN CreditCardInfo B ON A.CardID = B.CardID"
            " WHERE A.CardID = ?"_s,
            {cardId}, u"BillID"_s};
}

ListQuery StatementBook::repaymentsQuery(qint64 billId)
{
    return {u"SELECT ID, BillID, ReplyDate, ReplyMoney, ReplyMan, Remark, UserNum FROM RepaymentDetail"
            " WHERE BillID = ?"_s,
            {billId}, u"ID"_s};
}

ListQuery StatementBook::scheduleQuery(qint64 billId)
{
    return {u"SELECT DetailID, CardID, BillID, InstallmentNo, PayAmount, PayDate, IsPay, RealPayDate, Remark"
            " FROM BillInstallmentDetail WHERE BillID = ?"_s,
            {billId}, u"DetailID"_s};
}

ListQuery StatementBook::detailQuery(qint64 billId)
{
    // When no BillInfo row matches, the query is still returned, with cardId -1 and unset dates.
    qint64 cardId = -1;
    QDate start;
    QDate billDate;
    BillMonth month;
    Statement bill = m_db.prepare(u"SELECT b.CardID, b.StartDate, b.EndDate, b.BillYear, b.BillMonth,"
                                  " c.StatementDay, c.IsMonthEnd, c.PayDay"
                                  " FROM BillInfo b LEFT JOIN CreditCardInfo c ON c.CardID = b.CardID"
                                  " WHERE b.BillID = ?"_s);
    bill.bindAll(billId);
    if (bill.step()) {
        cardId = bill.toInt(0);
        month = {int(bill.toInt(3)), int(bill.toInt(4))};
        start = bill.toDate(1);
        const QDate end = bill.toDate(2);
        // EndDate is the period's last day, so the exclusive bound is the next day. A period
        // ending on day D covers BalanceDate values from StartDate up to and including D.
        billDate = end.isValid() ? end.addDays(1) : QDate();
        if (!start.isValid() || !billDate.isValid()) {
            // A row without its period: the period the engine gives that month.
            const auto terms = BillPeriods::CardTerms::fromColumns(bill.toInt(5), bill.toInt(6), bill.toInt(7));
            const BillPeriods::BillPeriod period =
                    BillPeriods::billPeriod(terms, month);
            start = period.startDate;
            billDate = period.billDate;
        }
    }
    // The statement-installment rows billed into this statement follow as lines of their own, dated
    // on the period's last day and keyed apart from the transactions.
    return {u"SELECT A.BalanceID, A.BalanceDate, A.RecordDate, A.Money, A.Integral, A.Title, A.Remark,"
            " B.CardName, C.BalanceTypeName, D.MoneyTypeName, E.PosName FROM Balance A"
            " LEFT JOIN CreditCardInfo B ON A.CardID = B.CardID"
            " LEFT JOIN BalanceType C ON A.BalanceTypeID = C.BalanceTypeID"
            " LEFT JOIN MoneyType D ON A.MoneyType = D.MoneyTypeID"
            " LEFT JOIN PosInfo E ON A.PosID = E.PosID"
            " WHERE A.CardID = ? AND A.BalanceDate >= ? AND A.BalanceDate < ?"
            " UNION ALL SELECT -d.DetailID, ?, NULL, d.PayAmount, NULL,"
            " '帐单分期 第' || d.InstallmentNo || '/' || (SELECT COUNT(*) FROM BillInstallmentDetail n"
            " WHERE n.BillID = d.BillID) || '期', d.Remark, B.CardName, NULL, NULL, NULL"_s
                    + billedScheduleRows(u"LEFT JOIN CreditCardInfo B ON B.CardID = o.CardID"_s),
            {cardId, dayText(start), dayText(billDate), dayText(billDate.addDays(-1)), cardId, billingMonth(month)},
            u"BalanceID"_s};
}

StatementBook::BillKey StatementBook::requireBill(qint64 billId)
{
    // Reads the statement's identity and its PayDate, and throws NotFound when the row is absent.
    Statement bill = m_db.prepare(u"SELECT CardID, BillYear, BillMonth, PayDate FROM BillInfo WHERE BillID = ?"_s);
    bill.bindAll(billId);
    if (!bill.step())
        throw NotFound(u"帐单(编号 %1)不存在或已被删除。"_s.arg(billId));
    return {bill.toInt(0), int(bill.toInt(1)), int(bill.toInt(2)), bill.toDate(3)};
}

StatementBook::BillKey StatementBook::lockBill(qint64 billId)
{
    // The statement is read before its card is locked. Callers run this inside runCommand before
    // changing anything.
    const BillKey bill = requireBill(billId);
    m_ledger.lockCards({bill.cardId});
    return bill;
}

StatementSummary StatementBook::summary(qint64 billId)
{
    Statement bill = m_db.prepare(u"SELECT b.BillYear, b.BillMonth, b.PayDate, b.Retain, b.MinPayment, c.CardName,"
                                  " c.CardNo FROM BillInfo b LEFT JOIN CreditCardInfo c ON c.CardID = b.CardID"
                                  " WHERE b.BillID = ?"_s);
    bill.bindAll(billId);
    if (!bill.step())
        throw NotFound(u"帐单(编号 %1)不存在或已被删除。"_s.arg(billId));
    // Fields in order: id, card name, card number, year, month, pay date, Retain, MinPayment. A
    // statement whose card row is gone still loads, with empty name and number.
    return {billId,        bill.toText(5),  bill.toText(6),  int(bill.toInt(0)), int(bill.toInt(1)),
            bill.toDate(2), bill.toMoney(3), bill.toMoney(4)};
}

void StatementBook::rebuild(qint64 billId)
{
    runCommand(m_db, [&] {
        const BillKey bill = lockBill(billId);
        // Recomputes the statement from what is stored, with the card locked first.
        m_ledger.CreateBill(bill.cardId, bill.year, bill.month);
    });
}

RepaymentRecord StatementBook::newRepayment(qint64 billId, qint64 userNum)
{
    const Money owed = summary(billId).owed;
    RepaymentRecord repayment;
    repayment.billId = billId;
    repayment.userNum = userNum;
    repayment.replyDate = Clock::today();
    // Prefills the amount only when something is owed; otherwise replyMoney stays at its default.
    // Nothing is written to the database.
    if (owed > Money())
        repayment.replyMoney = owed;
    return repayment;
}

RepaymentRecord StatementBook::loadRepayment(qint64 id)
{
    Statement row = m_db.prepare(u"SELECT BillID, ReplyDate, ReplyMoney, ReplyMan, Remark, UserNum"
                                 " FROM RepaymentDetail WHERE ID = ?"_s);
    row.bindAll(id);
    if (!row.step())
        throw NotFound(u"还款记录(编号 %1)不存在或已被删除。"_s.arg(id));
    RepaymentRecord repayment;
    repayment.id = id;
    repayment.billId = row.toInt(0);
    repayment.replyDate = row.toDate(1);
    // Read by column name as an optional, so a NULL amount loads as empty and check() then reports
    // it.
    repayment.replyMoney = row.toOptionalMoney(u"ReplyMoney"_s);
    repayment.replyMan = row.toText(3);
    repayment.remark = row.toText(4);
    repayment.userNum = row.toInt(5);
    return repayment;
}

QString StatementBook::columnOf(StatementField field)
{
    switch (field) {
    case StatementField::ReplyDate:
        return u"ReplyDate"_s;
    case StatementField::ReplyMoney:
        return u"ReplyMoney"_s;
    case StatementField::ReplyMan:
        return u"ReplyMan"_s;
    case StatementField::InstalmentAmount:
        return u"InstalmentAmount"_s;
    case StatementField::Charge:
        return u"Charge"_s;
    case StatementField::InstalmentTimes:
        return u"InstalmentTimes"_s;
    case StatementField::Remark:
        break;
    }
    // StatementField::Remark, and any value outside the listed ones, maps to the Remark column.
    return u"Remark"_s;
}

// Checks run in field order and the first failure wins. A zero amount passes; only an empty or
// negative one is refused.
std::optional<StatementCheckFailure> StatementBook::check(const RepaymentRecord &repayment)
{
    if (!repayment.replyDate.isValid())
        return StatementCheckFailure{StatementField::ReplyDate, u"请选择还款时间!"_s};
    if (!repayment.replyMoney)
        return StatementCheckFailure{StatementField::ReplyMoney, u"请输入还款金额"_s};
    if (repayment.replyMoney->isNegative())
        return StatementCheckFailure{StatementField::ReplyMoney, u"还款金额不能为负数!"_s};
    if (const auto tooLong = InputChecks::textTooLong({{u"还款人"_s, repayment.replyMan, InputChecks::NameLength}}))
        return StatementCheckFailure{StatementField::ReplyMan, *tooLong};
    if (const auto tooLong = InputChecks::textTooLong({{u"备注"_s, repayment.remark, InputChecks::RemarkLength}}))
        return StatementCheckFailure{StatementField::Remark, *tooLong};
    return std::nullopt;
}

std::optional<StatementCheckFailure> StatementBook::saveRepayment(RepaymentRecord &repayment, LedgerRefresh refresh)
{
    // Validation needs no database access, so it runs before the command is entered.
    if (auto failure = check(repayment))
        return failure;
    repayment.id = runCommand(m_db, [&] {
        const BillKey bill = lockBill(repayment.billId);
        const QStringList columns = {u"BillID"_s, u"ReplyDate"_s, u"ReplyMoney"_s, u"ReplyMan"_s, u"Remark"_s,
                                     u"UserNum"_s};
        Statement store = m_db.prepare(repayment.isNew() ? insertSql(u"RepaymentDetail"_s, columns)
                                                         : updateSql(u"RepaymentDetail"_s, columns, u"ID"_s));
        store.bindAll(repayment.billId, repayment.replyDate, *repayment.replyMoney, repayment.replyMan,
                      repayment.remark, repayment.userNum);
        // An update binds the key after the six column values, as parameter 7.
        if (!repayment.isNew())
            store.bind(int(columns.size()) + 1, repayment.id);
        store.run();
        const qint64 id = repayment.isNew() ? m_db.lastInsertId() : repayment.id;
        // Runs for every save, so AlreadyPay follows the repayment rows. With LedgerRefresh other
        // than Now, the statement itself is not rebuilt here.
        refreshAlreadyPay(repayment.billId);
        if (refresh == LedgerRefresh::Now)
            m_ledger.CreateBill(bill.cardId, bill.year, bill.month);
        return id;
    });
    return std::nullopt;
}

void StatementBook::removeRepayment(qint64 id)
{
    runCommand(m_db, [&] {
        // Loading first gives the statement id and throws NotFound for an unknown repayment before
        // anything is deleted.
        const RepaymentRecord repayment = loadRepayment(id);
        m_db.prepare(u"DELETE FROM RepaymentDetail WHERE ID = ?"_s).bindAll(id).run();
        // The statement may be gone already; then there is nothing to refresh.
        if (m_db.hasRow(u"SELECT 1 FROM BillInfo WHERE BillID = ?"_s, repayment.billId)) {
            const BillKey bill = lockBill(repayment.billId);
            refreshAlreadyPay(repayment.billId);
            m_ledger.CreateBill(bill.cardId, bill.year, bill.month);
        }
    });
}

void StatementBook::refreshAlreadyPay(qint64 billId)
{
    // exactSum yields integer units, which Money::fromUnits turns back into an amount. When step()
    // finds no row the total is zero. The reset() frees the sum statement before the update runs.
    Statement sum = m_db.prepare(u"SELECT "_s + m_db.dialect().exactSum(u"ReplyMoney"_s)
                                 + u" FROM RepaymentDetail WHERE BillID = ?"_s);
    sum.bindAll(billId);
    const Money paid = sum.step() ? Money::fromUnits(sum.toInt(0)) : Money();
    sum.reset();
    m_db.prepare(u"UPDATE BillInfo SET AlreadyPay = ? WHERE BillID = ?"_s).bindAll(paid, billId).run();
}

BillInstallmentRecord StatementBook::loadInstallment(qint64 billId)
{
    Statement row = m_db.prepare(u"SELECT InstallmentDate, InstalmentAmount, Charge, InstalmentTimes, IsOnePay,"
                                 " Remark FROM BillInfo WHERE BillID = ?"_s);
    row.bindAll(billId);
    if (!row.step())
        throw NotFound(u"帐单(编号 %1)不存在或已被删除。"_s.arg(billId));
    BillInstallmentRecord installment;
    installment.billId = billId;
    installment.installmentDate = row.toDate(0);
    // Amount and fee are read as optionals, so NULL columns load as empty. IsOnePay counts as true
    // only when it is exactly 1.
    installment.amount = row.toOptionalMoney(u"InstalmentAmount"_s);
    installment.fee = row.toOptionalMoney(u"Charge"_s);
    installment.times = int(row.toInt(3));
    installment.feeAtOnce = row.toInt(4) == 1;
    installment.remark = row.toText(5);
    return installment;
}

// An amount is required and must be above zero. The fee may be empty but not negative. Times must
// lie within [MinTimes, MaxTimes].
std::optional<StatementCheckFailure> StatementBook::check(const BillInstallmentRecord &installment)
{
    if (!installment.amount)
        return StatementCheckFailure{StatementField::InstalmentAmount, u"请输入分期金额!"_s};
    if (*installment.amount <= Money())
        return StatementCheckFailure{StatementField::InstalmentAmount, u"分期金额必须大于0!"_s};
    if (installment.fee && installment.fee->isNegative())
        return StatementCheckFailure{StatementField::Charge, u"分期费用不能为负数!"_s};
    if (installment.times < MinTimes || installment.times > MaxTimes)
        return StatementCheckFailure{StatementField::InstalmentTimes,
                                     u"分期期数必须在%1到%2之间!"_s.arg(MinTimes).arg(MaxTimes)};
    if (const auto tooLong = InputChecks::textTooLong({{u"备注"_s, installment.remark, InputChecks::RemarkLength}}))
        return StatementCheckFailure{StatementField::Remark, *tooLong};
    return std::nullopt;
}

std::optional<StatementCheckFailure> StatementBook::checkAgainstOwed(const BillInstallmentRecord &installment)
{
    // Without an amount there is nothing to compare, so the plain check reports the missing
    // amount.
    if (!installment.amount)
        return check(installment);
    // What the statement owes before its own installment, which a new one replaces.
    Statement bill = m_db.prepare(u"SELECT Retain, InstalmentAmount FROM BillInfo WHERE BillID = ?"_s);
    bill.bindAll(installment.billId);
    if (!bill.step())
        throw NotFound(u"帐单(编号 %1)不存在或已被删除。"_s.arg(installment.billId));
    // For example, Retain 300 with an existing installment of 1200 allows a new installment of up
    // to 1500. A negative total is shown as 0 in the refusal.
    const Money owed = bill.toMoney(0) + bill.toMoney(1);
    if (*installment.amount <= owed)
        return std::nullopt;
    return StatementCheckFailure{StatementField::InstalmentAmount,
                                 u"分期金额 %1 超过该帐单尚欠金额 %2，不能分期!"_s.arg(
                                         installment.amount->toString(2, true),
                                         std::max(owed, Money()).toString(2, true))};
}

QList<SchedulePayment> StatementBook::buildSchedule(Money amount, Money fee, int times, bool feeAtOnce,
                                                    const QDate &statementPayDate)
{
    QList<SchedulePayment> schedule;
    if (times < 1)
        return schedule;
    // Worked case: amount 1000, fee 30, times 3, fee spread out gives 1030 over three months, at
    // 343.33 and 343.33, with the last payment taking the remainder of 343.34. With feeAtOnce,
    // 1000 is spread as 333.33, 333.33 and 333.34, and the first payment also carries the 30.
    // Payment k falls k months after the statement's pay date.
    const Money spread = feeAtOnce ? amount : amount + fee;
    const Money monthly = spread.dividedBy(times, 2);
    for (int k = 1; k <= times; ++k) {
        Money pay = k < times ? monthly : spread - monthly * (times - 1);
        if (feeAtOnce && k == 1)
            pay += fee;
        schedule.append({k, Dates::addMonths(statementPayDate, k), pay});
    }
    return schedule;
}

bool StatementBook::hasPaidSchedule(qint64 billId)
{
    return m_db.hasRow(u"SELECT 1 FROM BillInstallmentDetail WHERE BillID = ? AND IsPay = 1"_s, billId);
}

bool StatementBook::hasInstallment(qint64 billId)
{
    // Either schedule rows exist or BillInfo still records a non-zero installment amount.
    return m_db.hasRow(u"SELECT 1 FROM BillInstallmentDetail WHERE BillID = ?"_s, billId)
            || m_db.hasRow(u"SELECT 1 FROM BillInfo WHERE BillID = ? AND COALESCE(InstalmentAmount, 0) <> 0"_s, billId);
}

std::optional<StatementCheckFailure> StatementBook::saveInstallment(const BillInstallmentRecord &installment,
                                                                    QList<SchedulePayment> *written)
{
    // Field checks come first and need no lock. The owed check below needs the locked, current
    // row.
    if (auto failure = check(installment))
        return failure;
    return runCommand(m_db, [&]() -> std::optional<StatementCheckFailure> {
        const BillKey bill = lockBill(installment.billId);
        if (auto failure = checkAgainstOwed(installment))
            return failure;
        // Every schedule date is derived from PayDate, so a statement without one is refused with
        // Invalid.
        if (!bill.payDate.isValid())
            throw Invalid(u"PayDate"_s, u"该帐单没有到期还款日，请先重新生成帐单。"_s);
        const Money fee = installment.fee.value_or(Money());

        // The fee is stored as given, possibly NULL, while the schedule treats an empty fee as
        // zero.
        m_db.prepare(u"UPDATE BillInfo SET InstallmentDate = ?, InstalmentAmount = ?, InstalmentTimes = ?, Charge = ?,"
                     " IsOnePay = ?, Remark = ? WHERE BillID = ?"_s)
                .bindAll(installment.installmentDate, *installment.amount, installment.times, installment.fee,
                         int(installment.feeAtOnce), installment.remark, installment.billId)
                .run();

        const QList<SchedulePayment> schedule =
                buildSchedule(*installment.amount, fee, installment.times, installment.feeAtOnce, bill.payDate);
        // Every existing schedule row of the statement is replaced. The new rows are unpaid and
        // have InStatement = 1.
        m_db.prepare(u"DELETE FROM BillInstallmentDetail WHERE BillID = ?"_s).bindAll(installment.billId).run();
        Statement insert = m_db.prepare(u"INSERT INTO BillInstallmentDetail (CardID, BillID, InstallmentNo, PayAmount,"
                                        " PayDate, IsPay, InStatement) VALUES (?, ?, ?, ?, ?, 0, 1)"_s);
        for (const SchedulePayment &payment : schedule) {
            insert.bindAll(bill.cardId, installment.billId, payment.installmentNo, payment.payAmount, payment.payDate);
            insert.run();
            // The insert statement is reused for each payment, so it is reset after each run.
            insert.reset();
        }
        m_ledger.CreateBill(bill.cardId, bill.year, bill.month);
        // The caller receives the exact schedule written, only after every write has succeeded.
        if (written)
            *written = schedule;
        return std::nullopt;
    });
}

void StatementBook::removeInstallment(qint64 billId)
{
    runCommand(m_db, [&] {
        const BillKey bill = lockBill(billId);
        // Selects the schedule rows for which billingStatementExists() does not hold; both the sum
        // and the delete use this same filter.
        const QString unbilled = u" FROM BillInstallmentDetail d JOIN BillInfo o ON o.BillID = d.BillID"
                                 " WHERE d.BillID = ? AND NOT "_s + billingStatementExists();
        Statement sum = m_db.prepare(u"SELECT "_s + m_db.dialect().exactSum(u"d.PayAmount"_s) + unbilled);
        sum.bindAll(billId);
        const Money notDue = sum.step() ? Money::fromUnits(sum.toInt(0)) : Money();
        sum.reset();
        m_db.prepare(u"DELETE FROM BillInstallmentDetail WHERE DetailID IN (SELECT d.DetailID"_s + unbilled + u")"_s)
                .bindAll(billId)
                .run();
        // If billed rows remain, the installment stays and its amount drops by what was removed.
        // For example, 1200 over six rows of 200 with two billed gives notDue 800 and a new amount
        // of 400. Otherwise every installment column is cleared, but Remark is kept.
        if (m_db.hasRow(u"SELECT 1 FROM BillInstallmentDetail WHERE BillID = ?"_s, billId)) {
            const Money installed = loadInstallment(billId).amount.value_or(Money());
            m_db.prepare(u"UPDATE BillInfo SET InstalmentAmount = ? WHERE BillID = ?"_s)
                    .bindAll(installed - notDue, billId)
                    .run();
        } else {
            m_db.prepare(u"UPDATE BillInfo SET InstallmentDate = NULL, InstalmentAmount = NULL, InstalmentTimes = NULL,"
                         " Charge = NULL, IsOnePay = NULL WHERE BillID = ?"_s)
                    .bindAll(billId)
                    .run();
        }
        m_ledger.CreateBill(bill.cardId, bill.year, bill.month);
    });
}

void StatementBook::paySchedule(qint64 detailId)
{
    // Unlike the other writes, this uses a plain Transaction with no card lock and no statement
    // rebuild. It only marks the row paid with today's date.
    Transaction transaction(m_db);
    if (!m_db.hasRow(u"SELECT 1 FROM BillInstallmentDetail WHERE DetailID = ?"_s, detailId))
        throw NotFound(u"分期明细(编号 %1)不存在或已被删除。"_s.arg(detailId));
    m_db.prepare(u"UPDATE BillInstallmentDetail SET IsPay = 1, RealPayDate = ? WHERE DetailID = ?"_s)
            .bindAll(Clock::today(), detailId)
            .run();
    transaction.commit();
}

std::optional<QString> StatementBook::setMinPaymentPercent(qint64 cardId, const QString &text)
{
    std::optional<double> percent;
    // Empty or blank text leaves percent empty, which stores NULL. Otherwise the value must parse
    // and lie in (0, 100]: "0" and "abc" are refused, while "100" is accepted.
    if (!text.trimmed().isEmpty()) {
        bool ok = false;
        percent = text.trimmed().toDouble(&ok);
        if (!ok || *percent <= 0 || *percent > 100)
            return u"最低还款比例必须是大于0且不超过100的数: %1"_s.arg(text);
    }
    runCommand(m_db, [&] {
        m_ledger.lockCards({cardId});
        if (!m_db.hasRow(u"SELECT 1 FROM CreditCardInfo WHERE CardID = ?"_s, cardId))
            throw NotFound(u"信用卡帐户(编号 %1)不存在。"_s.arg(cardId));
        m_db.prepare(u"UPDATE CreditCardInfo SET MinPaymentPercent = ? WHERE CardID = ?"_s).bindAll(percent, cardId).run();
        // Every statement of the card is refreshed, not just one month, after the new percent is
        // stored.
        m_ledger.refreshAllBills(cardId);
    });
    return std::nullopt;
}
