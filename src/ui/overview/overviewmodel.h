#pragma once

#include "overview/cardoverview.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QSortFilterProxyModel>

// The overview's cards as a table: one row per card, formatted text for display and the raw figure
// (RawRole) for sorting, so money and dates sort by value and not by their text.
class OverviewModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverviewModel)

public:
    enum Column {
        // What must be paid comes first, so a narrow screen still shows it without scrolling.
        CardName, Owner, LastFour, Retain, MinPayment, PayDate, DaysToPay, State, Available, UsedShare, CreditLimit,
        NextBillDate, DaysToBill, InterestFreeDays, YearTimes, Integral, Bank, ColumnCount
    };
    enum Role { RawRole = Qt::UserRole + 1, RowRole };

    static QColor stateColor(DueState state); // invalid when the state carries no colour
    static QString moneyText(Money amount);
    static QString limitText(const CardOverviewRow &row);
    static QString yearTimesText(const CardOverviewRow &row);

    explicit OverviewModel(QObject *parent = nullptr);

    void setRows(QList<CardOverviewRow> rows);
    const QList<CardOverviewRow> &rows() const { return m_rows; }
    const CardOverviewRow &row(int index) const { return m_rows.at(index); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    static QVariant displayValue(const CardOverviewRow &row, int column);
    static QVariant rawValue(const CardOverviewRow &row, int column);

    QList<CardOverviewRow> m_rows;
};

// The holder and bank filters over the overview; an empty filter lets every card through.
class OverviewFilter final : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverviewFilter)

public:
    explicit OverviewFilter(QObject *parent = nullptr);

    void setHolder(const QString &holder);
    void setBank(const QString &bank);
    // The shown cards in their shown order.
    QList<CardOverviewRow> shownRows() const;
    // Rows are numbered as shown (1, 2, 3 …), whatever the filter and the order.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_holder;
    QString m_bank;
};
