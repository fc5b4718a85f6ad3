#pragma once

#include "reports/listquery.h"
#include "store/database.h"
#include "store/money.h"
#include "store/recordmap.h"

#include <QDate>
#include <QString>

#include <optional>

// One merchant industry of POS_Trade: its code, name, standard rate in percent and fee cap.
struct IndustryRecord
{
    qint64 tradeId = 0;
    QString tradeCode;
    QString tradeName;
    std::optional<double> ratePercent;
    std::optional<Money> topCost;
};

// The values of one PosInfo row that the terminal dialog edits. The rate is a fraction of the
// amount (0.0078 for 0.78 %); an empty cap means no cap.
struct PosTerminalRecord
{
    qint64 posId = 0; // 0 until the terminal is stored
    QString posName;
    std::optional<qint64> tradeId;
    QString tradeName; // the industry's name, shown only
    QString mccId;
    std::optional<double> rate;
    std::optional<Money> topCost;
    QString remark;

    bool isNew() const { return posId == 0; }
};

enum class PosTerminalField { PosName, MccId, Rate, TopCost, Text };

struct PosTerminalCheckFailure
{
    PosTerminalField field;
    QString message;
};

// The non-visual half of the POS terminal manager, its dialog, the industry picker and the
// industry list. Every command is one transaction.
class PosTerminals
{
public:
    // The question before deleting the named terminal.
    static QString deleteQuestion(const QString &posName);
    static constexpr int MccIdLength = 20;
    // No industry charges this much; a rate at or above it is an industry's percentage taken for
    // a fraction.
    static constexpr double RateLimit = 0.1;

    explicit PosTerminals(Database &db) : m_db(db) {}

    // PosInfo's columns that the dialog edits; the industry's name is looked up apart.
    static const RecordMap<PosTerminalRecord> &columns();

    // Every terminal with its industry's name (TradeName), its rate in percent (RatePercent) and
    // IsRetired (1 when taken out of use).
    static ListQuery listQuery();
    // Every industry of POS_Trade.
    static ListQuery industryQuery();
    // Industries whose name or code holds the trimmed text literally.
    static ListFilter industryFilter(const QString &searchText);
    static QStringList industrySearchFields() { return {QStringLiteral("TradeName"), QStringLiteral("TradeCode")}; }

    // A rate as the user reads it: the fraction in percent, "0.78%" (without the sign: "0.78").
    static QString percentText(double rate, bool withSign = true);
    // The percentage typed by a user as the stored fraction ("0.78" → 0.0078); nothing for text
    // that is no number.
    static std::optional<double> rateFromPercentText(const QString &text);

    PosTerminalRecord load(qint64 posId);
    std::optional<IndustryRecord> industry(qint64 tradeId);
    // The first industry with this code.
    std::optional<IndustryRecord> industryByCode(const QString &tradeCode);

    // The industry's key, name and code, its rate turned from percent into a fraction and its cap
    // (an empty or zero cap leaves the terminal without one) copied into the terminal.
    static void applyIndustry(PosTerminalRecord &terminal, const IndustryRecord &industry);

    // The first check that fails, or nothing: a name is required, the rate must lie in [0, 10 %),
    // the cap must not be negative.
    // The column a failure on `field` concerns, for the typed error the screens show.
    static QString columnOf(PosTerminalField field);
    static std::optional<PosTerminalCheckFailure> check(const PosTerminalRecord &terminal);
    // Gives a terminal whose MCCID was typed by hand that code's industry, with the industry's rate
    // and cap where the terminal has none; a code no industry has is a failure. A terminal already
    // of an industry with its code keeps it.
    std::optional<PosTerminalCheckFailure> matchIndustry(PosTerminalRecord &terminal);
    // Checks and stores the terminal (a new one with today's AddDate), matching its industry to its
    // MCCID first. On a failed check nothing is stored and the failure comes back; on success the
    // record carries its key.
    std::optional<PosTerminalCheckFailure> save(PosTerminalRecord &terminal);
    // Removes the terminal and its savings-card bindings. A terminal with transactions is refused
    // (its takings would vanish from the statistics): the refusal comes back and nothing changes.
    std::optional<QString> remove(qint64 posId);
    // Takes the terminal out of use (停用) or back into it. A retired terminal is no longer offered
    // for new transactions; its history, bindings and statistics stay as they are.
    void setRetired(qint64 posId, bool retired);

    // The fee of a swipe of `amount` on the stored terminal; nothing when there is no such terminal.
    std::optional<Money> feeOn(qint64 posId, Money amount);

    // A stored cap of 0 means no cap; it is stored as one, as the industry list shows it.
    void clearZeroIndustryCaps();

private:
    Database &m_db;
};
