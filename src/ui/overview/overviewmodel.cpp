/*
 * Implements the overview's table model and its filtering proxy. OverviewModel holds a list of
 * CardOverviewRow that setRows replaces as a whole inside a model reset. It answers each role from
 * that list: displayValue gives formatted text, rawValue gives numbers, dates or sentinels for
 * sorting, and data adds alignment, colour, bold and tooltips. OverviewFilter sorts on RawRole and
 * keeps only rows whose owner and bank match the chosen ones. It numbers the rows as they are
 * shown and can hand back the visible rows in view order.
 */
#include "overviewmodel.h"

#include "store/dates.h"

#include <QBrush>
#include <QFont>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Headers is indexed by the Column enum, so its 17 captions must stay in the enum's order; for
// example, index 3 (Retain) is 本期欠款.
const QStringList Headers = {
    u"帐户名称"_s, u"户主"_s, u"尾号"_s, u"本期欠款"_s, u"最低还款"_s, u"还款日"_s, u"距还款日"_s, u"状态"_s, u"可用额度"_s,
    u"已用"_s, u"信用额度"_s, u"下次帐单日"_s, u"距帐单日"_s, u"今日刷卡免息"_s, u"本年刷卡"_s, u"积分"_s,
    u"银行"_s,
};

QString dateText(const QDate &date)
{
    // An invalid date gives an empty cell; only valid dates reach Dates::toDisplayText.
    return date.isValid() ? Dates::toDisplayText(date) : QString();
}

bool showsStatement(const CardOverviewRow &row)
{
    return row.hasStatement;
}

} // namespace

QColor OverviewModel::stateColor(DueState state)
{
    // Overdue, DueSoon and Paid map to red, orange and green. Open and NoStatement fall through to
    // a default QColor, which is invalid, so callers test isValid before painting with it.
    switch (state) {
    case DueState::Overdue:
        return QColor(204, 32, 32);
    case DueState::DueSoon:
        return QColor(226, 120, 0);
    case DueState::Paid:
        return QColor(30, 140, 60);
    case DueState::Open:
    case DueState::NoStatement:
        break;
    }
    return {};
}

QString OverviewModel::moneyText(Money amount)
{
    return amount.toString(2, true);
}

QString OverviewModel::limitText(const CardOverviewRow &row)
{
    QString text = moneyText(row.creditLimit);
    // While a temporary limit is active, its end date is appended as month and day. For example, a
    // limit of 20,000 with the end date 15 March reads as the limit text followed by （临时至03-15）.
    if (row.tempActive)
        text += u"（临时至"_s + row.tempOverdraftDate.toString(u"MM-dd"_s) + u'）';
    return text;
}

QString OverviewModel::yearTimesText(const CardOverviewRow &row)
{
    // Without a target only the count is shown; a count of 12 with a target of 24 reads "12 / 24".
    if (!row.yearTimesTarget)
        return QString::number(row.thisYearTimes);
    return u"%1 / %2"_s.arg(row.thisYearTimes).arg(*row.yearTimesTarget);
}

OverviewModel::OverviewModel(QObject *parent) : QAbstractTableModel(parent) {}

void OverviewModel::setRows(QList<CardOverviewRow> rows)
{
    // A full reset, not row inserts: views lose their current index, which is why
    // OverviewWindow::reload reselects the card afterwards.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int OverviewModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int OverviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant OverviewModel::displayValue(const CardOverviewRow &row, int column)
{
    // Text columns such as CardName, Owner, Bank and LastFour are also what rawValue falls back
    // to, so they sort by this text.
    switch (column) {
    case CardName:
        return row.cardName;
    case Owner:
        return row.owner;
    case Bank:
        return row.bankName;
    case LastFour:
        return row.lastFour;
    case CreditLimit:
        return limitText(row);
    case Available:
        return moneyText(row.available);
    case UsedShare:
        return u"%1%"_s.arg(row.usedPercent());
    case Retain:
        // Retain is blank when the card has no statement; MinPayment and DaysToPay are blank
        // unless the card owes.
        return showsStatement(row) ? moneyText(row.retain) : QString();
    case MinPayment:
        return row.owes() ? moneyText(row.minPayment) : QString();
    case PayDate:
        return dateText(row.payDate);
    case DaysToPay:
        return row.owes() ? StatementStanding::daysText(row.daysToPay) : QString();
    case State:
        return StatementStanding::stateText(row.state);
    case NextBillDate:
        return dateText(row.nextBillDate);
    case DaysToBill:
        return StatementStanding::daysText(row.daysToBill);
    case InterestFreeDays:
        return u"%1天"_s.arg(row.interestFreeDays);
    case YearTimes:
        return yearTimesText(row);
    case Integral:
        return QString::number(row.integral);
    }
    return {};
}

QVariant OverviewModel::rawValue(const CardOverviewRow &row, int column)
{
    switch (column) {
    case CreditLimit:
        return row.creditLimit.units();
    case Available:
        return row.available.units();
    case UsedShare:
        // A card whose limit is not positive sorts as 0 %, whatever usedPercent returns for it.
        return row.creditLimit.units() > 0 ? row.usedPercent() : 0;
    case Retain:
        // The qint64 minimum puts cards without a statement below every real amount in ascending
        // order, and above them in descending order.
        return row.hasStatement ? row.retain.units() : std::numeric_limits<qint64>::min();
    case MinPayment:
        return row.hasStatement ? row.minPayment.units() : std::numeric_limits<qint64>::min();
    // Settled cards and cards without a statement come after every debt, as in the first order.
    case PayDate:
        return row.owes() ? row.payDate : QDate(9999, 12, 31);
    case DaysToPay:
        return row.owes() ? row.daysToPay : std::numeric_limits<int>::max();
    case State:
        // State sorts by the DueState enum's numeric order.
        return int(row.state);
    case NextBillDate:
        return row.nextBillDate;
    case DaysToBill:
        return row.daysToBill;
    case InterestFreeDays:
        return row.interestFreeDays;
    case YearTimes:
        return row.thisYearTimes;
    case Integral:
        return row.integral;
    default:
        return displayValue(row, column);
    }
}

QVariant OverviewModel::data(const QModelIndex &index, int role) const
{
    // Only the row is bounds-checked; the column is dispatched through the switches, and unknown
    // columns give an empty QVariant.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CardOverviewRow &row = m_rows.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return displayValue(row, column);
    case RawRole:
        return rawValue(row, column);
    case RowRole:
        return index.row();
    case Qt::TextAlignmentRole:
        // Money amounts and points are right-aligned, short figures and the state are centred, and
        // everything else is left-aligned.
        if (column == CreditLimit || column == Available || column == Retain || column == MinPayment
            || column == Integral)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (column == LastFour || column == UsedShare || column == YearTimes || column == DaysToPay
            || column == DaysToBill || column == InterestFreeDays || column == State)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // Available turns red only when the card is over its limit. The owed-money columns take
        // the state's colour, if the state has one. YearTimes turns green once the target is
        // reached, for example 24 swipes against a target of 24.
        if (column == Available && row.overLimit())
            return QBrush(stateColor(DueState::Overdue));
        if (column == Retain || column == MinPayment || column == PayDate || column == DaysToPay
            || column == State) {
            if (const QColor colour = stateColor(row.state); colour.isValid())
                return QBrush(colour);
        }
        if (column == YearTimes && row.yearTimesTarget && row.thisYearTimes >= *row.yearTimesTarget)
            return QBrush(stateColor(DueState::Paid));
        return {};
    case Qt::FontRole:
        // Bold is used only for the State and DaysToPay cells of overdue cards.
        if ((column == State || column == DaysToPay) && row.state == DueState::Overdue) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::ToolTipRole:
        if (column == YearTimes && row.yearTimesTarget)
            return u"本年已刷 %1 次，目标 %2 次"_s.arg(row.thisYearTimes).arg(*row.yearTimesTarget);
        if (column == InterestFreeDays)
            return u"今天刷卡，%1 还款"_s.arg(dateText(row.freePayDate));
        if (column == Available && row.overLimit())
            return u"已超出信用额度"_s;
        // With a temporary limit active, both the limit cell and the card name carry the fixed
        // limit, the temporary limit and its end date.
        if ((column == CreditLimit || column == CardName) && row.tempActive)
            return u"固定额度 %1，临时额度 %2，临时额度到 %3 止"_s.arg(moneyText(row.overdraft), moneyText(row.tempOverdraft),
                                                                   Dates::toDisplayText(row.tempOverdraftDate));
        return {};
    default:
        return {};
    }
}

QVariant OverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < Headers.size())
        return Headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

OverviewFilter::OverviewFilter(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Sorting uses RawRole, so amounts and dates compare by value; locale-aware comparison applies
    // to the text columns that rawValue returns as display strings.
    setSortRole(OverviewModel::RawRole);
    setSortLocaleAware(true);
}

void OverviewFilter::setHolder(const QString &holder)
{
    m_holder = holder;
    // invalidateFilter re-runs filterAcceptsRow for every source row under the new holder or bank.
    invalidateFilter();
}

void OverviewFilter::setBank(const QString &bank)
{
    m_bank = bank;
    invalidateFilter();
}

QList<CardOverviewRow> OverviewFilter::shownRows() const
{
    QList<CardOverviewRow> rows;
    const auto *cards = qobject_cast<const OverviewModel *>(sourceModel());
    if (!cards)
        return rows;
    // The loop walks proxy rows, so the list keeps both the filter and the current sort order.
    for (int shown = 0; shown < rowCount(); ++shown)
        rows.append(cards->row(mapToSource(index(shown, 0)).row()));
    return rows;
}

QVariant OverviewFilter::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

bool OverviewFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const auto *cards = qobject_cast<const OverviewModel *>(sourceModel());
    // Without an OverviewModel as its source, the filter lets every row through.
    if (!cards)
        return true;
    const CardOverviewRow &row = cards->row(sourceRow);
    // Matching is by exact string, and an empty holder or bank places no restriction.
    return (m_holder.isEmpty() || row.owner == m_holder) && (m_bank.isEmpty() || row.bankName == m_bank);
}
