#pragma once

#include "reports/listquery.h"

#include <QString>
#include <QStringList>

class Database;

// The small code lists other screens pick from: banks, currencies and card swipers. Each is one
// table with a key and one or two edited text columns, stored as entered.
struct CodeList
{
    QString table;
    QString keyColumn;
    QStringList columns; // the edited columns, in the dialog's order
    QList<int> widths; // their widths in characters

    static const CodeList &banks(); // BankInfo: BankName
    static const CodeList &currencies(); // MoneyType: MoneyTypeName, Remark
    static const CodeList &swipers(); // SwingCardMan: ManName

    // Every row, in the order of the key.
    ListQuery listQuery() const;
    // The edited values of one row, in columns() order; empty texts when the row is gone.
    QStringList load(Database &db, qint64 key) const;
    // Inserts a row and returns its key.
    qint64 insert(Database &db, const QStringList &values) const;
    void update(Database &db, qint64 key, const QStringList &values) const;
    void remove(Database &db, qint64 key) const;
};
