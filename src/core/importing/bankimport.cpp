#include "bankimport.h"

#include "ledger/ledger.h"
#include "store/dates.h"
#include "store/inputchecks.h"
#include "transactions/transactions.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString field(const QStringList &row, int column)
{
    return column >= 0 && column < row.size() ? row.at(column).trimmed() : QString();
}

// Reads the amount of a row; the reason when it cannot be read.
std::optional<QString> readAmount(const QStringList &row, const ColumnMapping &mapping, ImportRow &out)
{
    std::optional<Money> signedAmount;
    if (mapping.amount >= 0) {
        const QString text = field(row, mapping.amount);
        signedAmount = ImportFields::parseAmount(text);
        if (!signedAmount)
            return text.isEmpty() ? u"金额为空"_s : u"金额无法识别: "_s + text;
    } else {
        const QString expenseText = field(row, mapping.expense);
        const QString incomeText = field(row, mapping.income);
        const auto expense = expenseText.isEmpty() ? std::optional(Money()) : ImportFields::parseAmount(expenseText);
        const auto income = incomeText.isEmpty() ? std::optional(Money()) : ImportFields::parseAmount(incomeText);
        if (!expense)
            return u"支出金额无法识别: "_s + expenseText;
        if (!income)
            return u"收入金额无法识别: "_s + incomeText;
        signedAmount = *expense - *income;
        if (!expense->isZero() && !income->isZero())
            return u"支出和收入同时有金额"_s;
    }
    if (signedAmount->isZero())
        return u"金额为零"_s;
    // Every Balance row adds to the statement, whatever its type: money back stored there would
    // raise the debt instead of lowering it. Repayments belong to the statement's repayments.
    if (signedAmount->isNegative())
        return u"收入（还款或退款）不作为消费导入，请在帐单管理中登记还款"_s;
    out.amount = *signedAmount;
    return std::nullopt;
}

QString duplicateKey(qint64 cardId, const ImportRow &row)
{
    return QString::number(cardId) + u'|' + row.date.date().toString(Qt::ISODate) + u'|'
        + QString::number(row.amount.units()) + u'|' + row.description;
}

} // namespace

QList<ImportRow> BankImport::analyse(const BankTable &table, const ColumnMapping &mapping, qint64 cardId)
{
    QList<ImportRow> rows;
    QHash<QString, int> seen; // key → line of the first row in the file
    Statement stored = m_db.prepare(u"SELECT BalanceID FROM Balance WHERE CardID = ? AND BalanceDate >= ?"
                                    " AND BalanceDate < ? AND Type = 2 AND ABS(Money - ?) < 0.00005"
                                    " AND COALESCE(Title, '') = ?"_s);
    for (qsizetype i = 0; i < table.rows.size(); ++i) {
        const QStringList &cells = table.rows.at(i);
        ImportRow row;
        row.line = table.lineNumbers.value(i, int(i) + 2);
        row.description = field(cells, mapping.description);
        row.remark = field(cells, mapping.remark);
        const QString dateText = field(cells, mapping.date);
        row.date = ImportFields::parseDate(dateText);
        if (!row.date.isValid()) {
            row.status = ImportRow::Status::Refused;
            row.reason = dateText.isEmpty() ? u"交易日期为空"_s : u"交易日期无法识别: "_s + dateText;
        } else if (!InputChecks::dateInRange(row.date.date())) {
            row.status = ImportRow::Status::Refused;
            row.reason = u"交易日期无效: "_s + dateText;
        } else if (const auto problem = readAmount(cells, mapping, row)) {
            row.status = ImportRow::Status::Refused;
            row.reason = *problem;
        } else {
            const QString key = duplicateKey(cardId, row);
            stored.reset();
            stored.bindAll(cardId, QDateTime(row.date.date(), QTime(0, 0)),
                QDateTime(row.date.date().addDays(1), QTime(0, 0)), row.amount, row.description);
            if (stored.step()) {
                row.status = ImportRow::Status::Duplicate;
                row.reason = u"与已有的消费记录 "_s + QString::number(stored.toInt(0)) + u" 相同"_s;
            } else if (seen.contains(key)) {
                row.status = ImportRow::Status::Duplicate;
                row.reason = u"与文件第 "_s + QString::number(seen.value(key)) + u" 行相同"_s;
            } else {
                seen.insert(key, row.line);
            }
        }
        rows << row;
    }
    for (const RefusedLine &line : table.refused) {
        ImportRow row;
        row.line = line.line;
        row.status = ImportRow::Status::Refused;
        row.reason = line.reason;
        rows << row;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ImportRow &a, const ImportRow &b) { return a.line < b.line; });
    return rows;
}

ImportCounts BankImport::store(qint64 cardId, const QList<ImportRow> &rows, bool includeDuplicates,
    const std::function<bool(int, int)> &progress)
{
    ImportCounts counts;
    Transactions transactions(m_db, m_ledger);
    Transaction transaction(m_db);
    const int total = int(rows.size());
    int done = 0;
    for (const ImportRow &row : rows) {
        ++done;
        if (row.status == ImportRow::Status::Refused) {
            ++counts.refused;
        } else if (row.status == ImportRow::Status::Duplicate && !includeDuplicates) {
            ++counts.duplicates;
        } else {
            TransactionRecord record = transactions.newTransaction(2, cardId);
            record.balanceDate = row.date;
            record.money = row.amount;
            record.title = row.description;
            record.remark = row.remark;
            if (const auto failure = transactions.save(record))
                throw Invalid(Transactions::columnOf(failure->field),
                              u"第 "_s + QString::number(row.line) + u" 行: "_s + failure->message);
            ++counts.imported;
        }
        if (progress && !progress(done, total))
            return {}; // the transaction rolls back
    }
    transaction.commit();
    return counts;
}

QString BankImport::bankOf(qint64 cardId)
{
    return Transactions(m_db, m_ledger).card(cardId).value_or(CardChoice {}).bankName;
}
