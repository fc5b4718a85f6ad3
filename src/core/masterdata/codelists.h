#pragma once

#include "reports/listquery.h"

#include <QString>
#include <QStringList>

#include <optional>

class Database;

// A value refused by CodeList::check().
struct CodeCheckFailure
{
    int column; // index into CodeList::columns
    QString message;
};

// The small code lists other screens pick from: banks, currencies and card swipers. Each is one
// table with a key and one or two edited text columns, stored as entered when they fit their widths.
struct CodeList
{
    QString table;
    QString keyColumn;
    QStringList columns; // the edited columns, in the dialog's order
    QList<int> widths; // their widths in characters
    QStringList captions; // their captions in the dialog, named by the refusals

    static const CodeList &banks(); // BankInfo: BankName
    static const CodeList &currencies(); // MoneyType: MoneyTypeName, Remark
    static const CodeList &swipers(); // SwingCardMan: ManName

    // Every row, in the order of the key.
    ListQuery listQuery() const;
    bool contains(Database &db, qint64 key) const;
    // The edited values of one row, in columns() order; empty texts when the row is gone.
    QStringList load(Database &db, qint64 key) const;
    // "<caption>不能超过N个字符" for the first value longer than its column; nothing when all fit.
    std::optional<CodeCheckFailure> check(const QStringList &values) const;
    // Inserts a row and returns its key. Both throw the refusal of check() and store nothing.
    qint64 insert(Database &db, const QStringList &values) const;
    void update(Database &db, qint64 key, const QStringList &values) const;
    void remove(Database &db, qint64 key) const;
};
