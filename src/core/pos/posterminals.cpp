/*
 * Manages POS terminals (PosInfo) and reads the industry table POS_Trade, which supplies their
 * codes, rates and fee caps. Terminals store the rate as a fraction, while industries hold it in
 * percent; fractionOf, percentText and rateFromPercentText convert between the two. save first
 * runs matchIndustry to fill in the industry from a hand-typed MCCID, then check, then writes in
 * one transaction. remove refuses terminals that have Balance rows and drops their SavingsCard_POS
 * bindings before the row itself.
 */
#include "posterminals.h"

#include "ledger/figures.h"
#include "reports/displayformat.h"
#include "store/clock.h"
#include "store/inputchecks.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString PercentFormat = u"0.00##"_s;

// Exact to the four decimals of a percentage, so 0.78 % is stored as 0.0078 and not as
// 0.0078000000000000005.
double fractionOf(Money percent)
{
    // A single division of the integer unit count keeps the rounding to one step.
    return double(percent.units()) / (Money::Scale * 100);
}

IndustryRecord industryOf(const Statement &row)
{
    IndustryRecord industry;
    industry.tradeId = row.toInt(u"TradeID"_s);
    industry.tradeCode = row.toText(u"TradeCode"_s);
    industry.tradeName = row.toText(u"TradeName"_s);
    // A NULL Rate leaves the percentage empty rather than 0.
    if (!row.isNull(u"Rate"_s))
        industry.ratePercent = row.toDouble(u"Rate"_s);
    industry.topCost = row.toOptionalMoney(u"TopCost"_s);
    return industry;
}

} // namespace

ListQuery PosTerminals::listQuery()
{
    // The LEFT JOIN keeps terminals whose TradeID is empty or matches no industry, giving them a
    // NULL TradeName. RatePercent is rounded to six decimals so that floating residue from the
    // multiplication does not show.
    return {u"SELECT p.*, t.TradeName, ROUND(CAST(p.Rate * 100 AS NUMERIC), 6) AS RatePercent"
            " FROM PosInfo p LEFT JOIN POS_Trade t ON t.TradeID = p.TradeID"_s,
            {}, u"PosID"_s};
}

ListQuery PosTerminals::industryQuery()
{
    return {u"SELECT * FROM POS_Trade"_s, {}, u"TradeID"_s};
}

ListFilter PosTerminals::industryFilter(const QString &searchText)
{
    return ListFilter::containing(industrySearchFields(), searchText.trimmed());
}

QString PosTerminals::percentText(double rate, bool withSign)
{
    // The value goes through Money, so the percentage is held in Money's fixed decimals before
    // PercentFormat is applied.
    const QString number = DisplayFormat::formatNumber(Money::fromDouble(rate * 100), PercentFormat);
    return withSign ? number + u'%' : number;
}

std::optional<double> PosTerminals::rateFromPercentText(const QString &text)
{
    // A negative percentage passes here as a negative fraction; check refuses it later.
    const std::optional<Money> percent = Money::fromString(text, 4);
    if (!percent)
        return std::nullopt;
    return fractionOf(*percent);
}

const RecordMap<PosTerminalRecord> &PosTerminals::columns()
{
    static const RecordMap<PosTerminalRecord> map{u"PosInfo"_s, u"PosID"_s, &PosTerminalRecord::posId,
                                                  {{u"PosName"_s, &PosTerminalRecord::posName},
                                                   {u"TradeID"_s, &PosTerminalRecord::tradeId},
                                                   {u"MCCID"_s, &PosTerminalRecord::mccId},
                                                   {u"Rate"_s, &PosTerminalRecord::rate},
                                                   {u"TopCost"_s, &PosTerminalRecord::topCost},
                                                   {u"Remark"_s, &PosTerminalRecord::remark}}};
    return map;
}

PosTerminalRecord PosTerminals::load(qint64 posId)
{
    PosTerminalRecord terminal = columns().load(m_db, posId, u"POS机不存在或已被删除。"_s);
    // tradeName is not among columns(), so it stays empty when the industry row is gone.
    if (terminal.tradeId) {
        if (const auto named = industry(*terminal.tradeId))
            terminal.tradeName = named->tradeName;
    }
    return terminal;
}

std::optional<IndustryRecord> PosTerminals::industry(qint64 tradeId)
{
    Statement row = m_db.prepare(u"SELECT * FROM POS_Trade WHERE TradeID = ?"_s);
    row.bindAll(tradeId);
    if (!row.step())
        return std::nullopt;
    return industryOf(row);
}

std::optional<IndustryRecord> PosTerminals::industryByCode(const QString &tradeCode)
{
    // Duplicate codes resolve to the lowest TradeID.
    Statement row = m_db.prepare(u"SELECT * FROM POS_Trade WHERE TradeCode = ? ORDER BY TradeID LIMIT 1"_s);
    row.bindAll(tradeCode.trimmed());
    if (!row.step())
        return std::nullopt;
    return industryOf(row);
}

void PosTerminals::applyIndustry(PosTerminalRecord &terminal, const IndustryRecord &industry)
{
    terminal.tradeId = industry.tradeId;
    terminal.tradeName = industry.tradeName;
    terminal.mccId = industry.tradeCode;
    // The industry's percentage goes through Money so that fractionOf gives an exact fraction:
    // 0.78 becomes 0.0078. An industry without a rate clears the terminal's rate.
    terminal.rate = industry.ratePercent ? std::optional<double>(fractionOf(Money::fromDouble(*industry.ratePercent)))
                                         : std::nullopt;
    // A zero cap is no cap; copied as 0 it would read as a fee of at most 0.00.
    terminal.topCost = industry.topCost && !industry.topCost->isZero() ? industry.topCost : std::nullopt;
}

QString PosTerminals::columnOf(PosTerminalField field)
{
    switch (field) {
    case PosTerminalField::PosName:
        return u"PosName"_s;
    case PosTerminalField::MccId:
        return u"MCCID"_s;
    case PosTerminalField::Rate:
        return u"Rate"_s;
    case PosTerminalField::TopCost:
        return u"TopCost"_s;
    case PosTerminalField::Text:
        // Length failures on the name, the MCCID and the remark all share Text and point at
        // PosName.
        break;
    }
    return u"PosName"_s;
}

std::optional<PosTerminalCheckFailure> PosTerminals::check(const PosTerminalRecord &terminal)
{
    if (terminal.posName.trimmed().isEmpty())
        return PosTerminalCheckFailure{PosTerminalField::PosName, u"POS机名称不能为空，请输入！"_s};
    // The finite check comes first: NaN compares false with both 0 and RateLimit and would pass
    // the next two checks.
    if (terminal.rate && !std::isfinite(*terminal.rate))
        return PosTerminalCheckFailure{PosTerminalField::Rate, u"费率不是有效的数字，请重新输入！"_s};
    if (terminal.rate && *terminal.rate < 0)
        return PosTerminalCheckFailure{PosTerminalField::Rate, u"费率不能为负数，请重新输入！"_s};
    // For example, 0.1 (10 %) fails and 0.0999 passes.
    if (terminal.rate && *terminal.rate >= RateLimit)
        return PosTerminalCheckFailure{PosTerminalField::Rate,
                                       u"费率"_s + percentText(*terminal.rate)
                                               + u"过高：POS机费率应低于10%，请重新输入！"_s};
    if (terminal.topCost && terminal.topCost->isNegative())
        return PosTerminalCheckFailure{PosTerminalField::TopCost, u"封顶费用不能为负数，请重新输入！"_s};
    if (const auto tooLong = InputChecks::textTooLong({{u"POS机名称"_s, terminal.posName, InputChecks::TitleLength},
                                                       {u"行业MCCID"_s, terminal.mccId, MccIdLength},
                                                       {u"备注"_s, terminal.remark, InputChecks::RemarkLength}}))
        return PosTerminalCheckFailure{PosTerminalField::Text, *tooLong};
    return std::nullopt;
}

std::optional<PosTerminalCheckFailure> PosTerminals::matchIndustry(PosTerminalRecord &terminal)
{
    const QString code = terminal.mccId.trimmed();
    if (code.isEmpty())
        return std::nullopt;
    // Codes are compared trimmed on both sides, so stray spaces do not move the terminal to
    // another industry row.
    if (terminal.tradeId) {
        if (const auto current = industry(*terminal.tradeId); current && current->tradeCode.trimmed() == code)
            return std::nullopt;
    }
    const std::optional<IndustryRecord> named = industryByCode(code);
    if (!named)
        return PosTerminalCheckFailure{PosTerminalField::MccId,
                                       u"行业MCCID“%1”不存在，请重新输入或按F4选择行业！"_s.arg(code)};
    // applyIndustry overwrites the rate and cap, so the typed values are kept here and put back
    // afterwards. For example, a typed cap of 25 with no rate ends with the industry's rate and a
    // cap of 25.
    const std::optional<double> rate = terminal.rate;
    const std::optional<Money> topCost = terminal.topCost;
    applyIndustry(terminal, *named);
    if (rate)
        terminal.rate = rate;
    if (topCost)
        terminal.topCost = topCost;
    return std::nullopt;
}

std::optional<PosTerminalCheckFailure> PosTerminals::save(PosTerminalRecord &terminal)
{
    // Matching runs before check so that a rate copied from the industry is checked too. It
    // changes the caller's record even when check then fails.
    if (auto failure = matchIndustry(terminal))
        return failure;
    if (auto failure = check(terminal))
        return failure;

    Transaction transaction(m_db);
    PosTerminalRecord stored = terminal;
    if (stored.isNew())
        columns().insert(m_db, stored, {{u"AddDate"_s, Clock::today()}});
    else
        columns().update(m_db, stored);
    transaction.commit();
    // The key reaches the caller only after the commit.
    terminal.posId = stored.posId;
    return std::nullopt;
}

QString PosTerminals::deleteQuestion(const QString &posName)
{
    return u"您确信要删除POS机“%1”吗?"_s.arg(posName);
}

std::optional<QString> PosTerminals::remove(qint64 posId)
{
    Transaction transaction(m_db);
    // Because of the WHERE and GROUP BY, a row comes back only when at least one Balance row uses
    // the terminal.
    Statement used = m_db.prepare(u"SELECT p.PosName, COUNT(*) FROM PosInfo p INNER JOIN Balance b ON b.PosID = p.PosID"
                                  " WHERE p.PosID = ? GROUP BY p.PosName"_s);
    used.bindAll(posId);
    // The refusal returns before the commit, with nothing deleted.
    if (used.step())
        return u"POS机“%1”已有%2笔交易，不能删除；不再使用时请将它停用。"_s.arg(used.toText(0)).arg(used.toInt(1));
    // Bindings left behind would be shown nowhere, yet still count for the savings card.
    m_db.prepare(u"DELETE FROM SavingsCard_POS WHERE POSID = ?"_s).bindAll(posId).run();
    m_db.prepare(u"DELETE FROM PosInfo WHERE PosID = ?"_s).bindAll(posId).run();
    transaction.commit();
    return std::nullopt;
}

void PosTerminals::setRetired(qint64 posId, bool retired)
{
    Transaction transaction(m_db);
    m_db.prepare(u"UPDATE PosInfo SET IsRetired = ? WHERE PosID = ?"_s).bindAll(retired ? 1 : 0, posId).run();
    transaction.commit();
}

std::optional<Money> PosTerminals::feeOn(qint64 posId, Money amount)
{
    Statement row = m_db.prepare(u"SELECT Rate, TopCost FROM PosInfo WHERE PosID = ?"_s);
    row.bindAll(posId);
    if (!row.step())
        return std::nullopt;
    // Column 0 is Rate, read as a fraction; the cap comes from TopCost.
    return Figures::posFee(amount, row.toDouble(0), row.toOptionalMoney(u"TopCost"_s));
}

void PosTerminals::clearZeroIndustryCaps()
{
    Transaction transaction(m_db);
    // A single statement turns every zero cap into NULL, matching how applyIndustry reads a zero
    // cap.
    m_db.exec(u"UPDATE POS_Trade SET TopCost = NULL WHERE TopCost = 0"_s);
    transaction.commit();
}
