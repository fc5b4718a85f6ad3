#pragma once

#include "reports/listquery.h"
#include "store/database.h"
#include "store/datamodule.h"
#include "store/recordmap.h"
#include "store/money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Ledger;

// The values of one InstallmentPlan row that the plan dialog edits. An empty field is an empty
// optional or an invalid date.
struct PlanRecord
{
    qint64 planId = 0; // 0 until the plan is stored
    std::optional<qint64> cardId;
    QDate planDate;
    std::optional<Money> totalMoney;
    std::optional<int> times;
    std::optional<Money> charge;
    int isOnePay = 0;
    std::optional<qint64> moneyType;
    std::optional<qint64> balanceTypeId;
    QString remark;
    QDateTime addDate;

    bool isNew() const { return planId == 0; }
};

enum class PlanField { PlanDate, Card, TotalMoney, Times, Charge, MoneyType, BalanceType, Remark };

struct PlanCheckFailure
{
    PlanField field;
    QString message;
};

// One plan with what its postings came to so far, for the command-line listing.
struct PlanProgress
{
    qint64 planId = 0;
    qint64 cardId = 0;
    QString cardName;
    QDate planDate;
    Money totalMoney;
    int times = 0;
    Money charge;
    int isOnePay = 0;
    QDate endDate;
    QDate lastDate;
    int postedTimes = 0;
    Money postedSum;
    QString remark;

    int remainingTimes() const { return times > postedTimes ? times - postedTimes : 0; }
    Money remainingMoney() const { return totalMoney + charge - postedSum; }
};

namespace InstallmentFee {
inline constexpr int MinTimes = 1;
inline constexpr int MaxTimes = 36;
// The numbers the installments list offers; 1 (a one-time payment) may be typed.
inline constexpr int FirstOfferedTimes = 2;

// The fee of `times` monthly installments at `monthlyRatePercent` % a month, to the cent; empty
// while the amount or the number of installments is.
std::optional<Money> compute(const std::optional<Money> &amount, const std::optional<int> &times,
                             double monthlyRatePercent);
// A typed monthly rate in percent; empty when the text is no number of 0 or more.
std::optional<double> parseRate(const QString &text);
inline const QString TimesMessage = QStringLiteral("分期期数必须是1到36之间的整数！");
inline const QString RateNotNumberMessage = QStringLiteral("月利率必须是不小于0的数字！");

// The date of the last installment: the plan date moved on by times − 1 calendar months.
QDate endDate(const QDate &planDate, int times);
} // namespace InstallmentFee

// The non-visual half of the installment screens: the list query, the dialog's choices and checks,
// and save and delete. Every command is one transaction, the postings made through the engine.
class InstallmentPlans
{
public:
    static inline const QString DeleteQuestion = QStringLiteral("您确认要删除当前记录吗");

    InstallmentPlans(Database &db, Ledger &ledger) : m_db(db), m_ledger(ledger) {}

    static const RecordMap<PlanRecord> &columns();

    static ListQuery listQuery();
    // A new plan as "添加(&A)" starts it: dated today, the fee spread over the installments.
    static PlanRecord newPlan();
    PlanRecord load(qint64 planId);

    // The checks in the dialog's field order; the first that fails, or nothing.
    // The column a failure on `field` concerns, for the typed error the screens show.
    static QString columnOf(PlanField field);
    std::optional<PlanCheckFailure> check(const PlanRecord &plan);

    // Checks and stores the plan. When its amount, number, fee or date changed, its postings are
    // removed and the plan starts afresh; then every installment due by today is posted. All or
    // nothing: a failed check stores nothing and comes back; a database error rolls back and is
    // thrown. On success the record carries its key.
    std::optional<PlanCheckFailure> save(PlanRecord &plan);

    // Removes the plan; the postings already made stay in the register.
    void remove(qint64 planId);

    QList<PlanProgress> progress();

    // Cards in use by name, and `keep` (the plan's own card) even when it has been closed since.
    QList<LookupEntry> cardChoices(std::optional<qint64> keep = {});
    // The card's one or two currencies.
    QList<LookupEntry> currencyChoices(qint64 cardId);
    QList<LookupEntry> categoryChoices();

private:
    void refreshAfterRemovedPostings(const QList<std::pair<qint64, QDate>> &removed);

    Database &m_db;
    Ledger &m_ledger;
};

// Cards offered for choice: those in use by name, plus `keep` when it is a closed card.
QList<LookupEntry> cardsInUse(Database &db, std::optional<qint64> keep);
bool cardExists(Database &db, qint64 cardId);
// True when the card exists and is not closed.
bool isCardInUse(Database &db, qint64 cardId);
