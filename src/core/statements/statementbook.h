#pragma once

#include "ledger/ledger.h"
#include "reports/listquery.h"
#include "store/database.h"
#include "store/datamodule.h"
#include "store/money.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class Ledger;

// One repayment registered against a statement (RepaymentDetail).
struct RepaymentRecord
{
    qint64 id = 0; // 0 until stored
    qint64 billId = 0;
    QDate replyDate;
    std::optional<Money> replyMoney; // empty: nothing typed
    QString replyMan;
    QString remark;
    qint64 userNum = 0;

    bool isNew() const { return id == 0; }
};

// The installment fields of a statement (BillInfo) as the installment dialog edits them.
struct BillInstallmentRecord
{
    qint64 billId = 0;
    QDate installmentDate;
    std::optional<Money> amount; // InstalmentAmount
    std::optional<Money> fee; // Charge; empty is no fee
    int times = 0; // InstalmentTimes
    bool feeAtOnce = false; // IsOnePay
    QString remark;
};

// One month of a statement's installment schedule.
struct SchedulePayment
{
    int installmentNo = 0;
    QDate payDate;
    Money payAmount;
};

// What the repayment dialog shows of the statement it pays.
struct StatementSummary
{
    qint64 billId = 0;
    QString cardName;
    QString cardNo;
    int billYear = 0;
    int billMonth = 0;
    QDate payDate;
    Money owed; // Retain: what is still owed after the repayments
    Money minPayment;
};

// The fields the checks can refuse, so a dialog can put the cursor on the one at fault.
enum class StatementField { ReplyDate, ReplyMoney, ReplyMan, Remark, InstalmentAmount, Charge, InstalmentTimes };

struct StatementCheckFailure
{
    StatementField field;
    QString message;
};

// The non-visual half of statement management: the statement list of a card and its lower lists,
// the card choices, the statement detail, repayments and statement installments. Every command is
// one transaction and leaves the statement, the later ones and the card's available credit as the
// ledger engine computes them.
class StatementBook
{
public:
    static inline const QString DeleteRepaymentQuestion = QStringLiteral("您确认要删除当前记录吗?");
    static inline const QString ReplacePaidScheduleQuestion =
            QStringLiteral("该帐单的分期明细中已有已还的期数，重新保存将替换全部分期明细（已还标记会丢失）。是否继续?");
    static inline const QString RemoveInstallmentQuestion =
            QStringLiteral("确认要取消该帐单的分期吗? 尚未入帐的各期将删除，其金额重新计入该帐单应还。");
    static inline const QString NoInstallmentMessage = QStringLiteral("该帐单没有分期。");
    static constexpr int MinTimes = 2;
    static constexpr int MaxTimes = 36;

    StatementBook(Database &db, Ledger &ledger) : m_db(db), m_ledger(ledger) {}

    // The cards that are not closed, each shown as holder, bank and number (the parts it has).
    QList<LookupEntry> openCardChoices();
    // Every card, closed ones included, for the card picker; filtered by searchFilter().
    static ListQuery cardPickerQuery();
    static ListFilter cardPickerFilter(const QString &text);

    // The statements of a card, with its CardName; newest first by default (BillDate).
    static ListQuery statementsQuery(qint64 cardId);
    static ListQuery repaymentsQuery(qint64 billId);
    static ListQuery scheduleQuery(qint64 billId);
    // The transactions the statement counts: its stored period, first day whole, the statement
    // date left out, as the engine sums them. An unknown statement lists nothing.
    ListQuery detailQuery(qint64 billId);

    StatementSummary summary(qint64 billId);
    // "重新生成": builds the statement anew from the card's transactions, then the card's later
    // statements and its available credit. The card and month come from the stored statement.
    void rebuild(qint64 billId);

    // Repayments
    // A new repayment of today offering what the statement still owes (nothing when it owes nothing).
    RepaymentRecord newRepayment(qint64 billId, qint64 userNum);
    RepaymentRecord loadRepayment(qint64 id);
    // The column a failure on `field` concerns, for the typed error the screens show.
    static QString columnOf(StatementField field);
    static std::optional<StatementCheckFailure> check(const RepaymentRecord &repayment);
    // Checks and stores; AlreadyPay becomes the sum of the statement's repayments and the engine
    // refreshes the statement, the later ones and the available credit. On success the record
    // carries its key.
    std::optional<StatementCheckFailure> saveRepayment(RepaymentRecord &repayment,
                                                       LedgerRefresh refresh = LedgerRefresh::Now);
    void removeRepayment(qint64 id);

    // Statement installments
    BillInstallmentRecord loadInstallment(qint64 billId);
    static std::optional<StatementCheckFailure> check(const BillInstallmentRecord &installment);
    // Refuses an amount above what the statement still owes after its repayments; both are named.
    std::optional<StatementCheckFailure> checkAgainstOwed(const BillInstallmentRecord &installment);
    // The monthly payments, exact to the cent: the same amount each month and the remainder with
    // the last, so they add up to amount + fee; with `feeAtOnce` the fee comes with the first.
    static QList<SchedulePayment> buildSchedule(Money amount, Money fee, int times, bool feeAtOnce,
                                                const QDate &statementPayDate);
    bool hasPaidSchedule(qint64 billId);
    bool hasInstallment(qint64 billId);
    // Checks, stores the statement's installment fields, replaces its schedule and has the engine
    // refresh the statement and the card. An amount above what the statement still owes (after its
    // repayments) is refused. Each schedule row is billed into the statement of its month. Returns the
    // schedule written, or the failed check.
    std::optional<StatementCheckFailure> saveInstallment(const BillInstallmentRecord &installment,
                                                         QList<SchedulePayment> *written = nullptr);
    // Ends the statement's installment: the rows not yet billed are removed and what they held falls
    // due again on the statement (the billed ones stay). With no row billed the installment is undone.
    void removeInstallment(qint64 billId);
    // Stores the card's minimum-payment percentage (empty text: the default) and has its statements
    // rebuilt with it; returns the refusal of a value that is no percentage above 0 up to 100.
    std::optional<QString> setMinPaymentPercent(qint64 cardId, const QString &text);

    // Marks a schedule row paid, recording today as its real payment date.
    void paySchedule(qint64 detailId);

private:
    struct BillKey
    {
        qint64 cardId = 0;
        int year = 0;
        int month = 0;
        QDate payDate;
    };
    BillKey requireBill(qint64 billId);
    // The statement's key with its card locked for the command changing it.
    BillKey lockBill(qint64 billId);
    void refreshAlreadyPay(qint64 billId);

    Database &m_db;
    Ledger &m_ledger;
};
