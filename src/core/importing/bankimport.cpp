/*
 * Turns a BankTable read from a bank export into import rows, then writes the rows a user keeps to
 * one card. analyse first takes the statement month and card number from the preamble and settles
 * the date order. It then reads each row's date, amount, kind and currency, and sets the direction
 * of undecided rows by the sign most of them carry. It marks rows already held in the book as
 * duplicates through StoredRows, and merges in the lines the file refused, in line order. store
 * takes those rows and saves purchases and refunds as transactions, then puts repayments on the
 * statements they pay, refreshes the touched statements and commits everything in one database
 * transaction.
 */
#include "bankimport.h"

#include "ledger/billperiod.h"
#include "ledger/ledger.h"
#include "statements/statementbook.h"
#include "store/inputchecks.h"
#include "transactions/transactions.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <set>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

QString field(const QStringList &row, int column)
{
    // A negative column, such as an unmapped one, or a row shorter than the column reads as an
    // empty text, so callers need no bounds checks of their own.
    return column >= 0 && column < row.size() ? row.at(column).trimmed() : QString();
}

Money magnitude(Money amount)
{
    return amount.isNegative() ? -amount : amount;
}

// A row's amount as the file writes it, and what its own cells say of its direction.
struct ReadAmount
{
    Money amount; // signed as written
    QString currency;
    std::optional<RowKind> kind; // settled by a direction column, income/expense pair or keyword
};

// The amount of a row with its currency and, where the row says so, its kind; the reason when it
// cannot be read.
std::variant<ReadAmount, QString> readAmount(const QStringList &row, const ColumnMapping &mapping)
{
    ReadAmount read;
    // With a single amount column the sign stays as written and the kind stays unset, so analyse
    // can later decide the kind by the file's sign convention.
    if (mapping.amount >= 0) {
        const QString text = field(row, mapping.amount);
        const auto amount = ImportFields::parseAmountText(text);
        if (!amount)
            return text.isEmpty() ? u"金额为空"_s : u"金额无法识别: "_s + text;
        read.amount = amount->amount;
        read.currency = amount->currency;
    } else {
        const QString expenseText = field(row, mapping.expense);
        const QString incomeText = field(row, mapping.income);
        // A blank cell stands in as a default AmountText instead of a failed parse, so only a
        // non-empty cell that cannot be read refuses the row.
        const auto none = std::optional(ImportFields::AmountText {});
        const auto expense = expenseText.isEmpty() ? none : ImportFields::parseAmountText(expenseText);
        const auto income = incomeText.isEmpty() ? none : ImportFields::parseAmountText(incomeText);
        if (!expense)
            return u"支出金额无法识别: "_s + expenseText;
        if (!income)
            return u"收入金额无法识别: "_s + incomeText;
        if (!expense->amount.isZero() && !income->amount.isZero())
            return u"支出和收入同时有金额"_s;
        // Example: expense blank and income "-50.00" gives a credit of 50 with kind Refund. The
        // pair always fixes the kind, so such rows never enter the sign vote.
        const bool credit = !income->amount.isZero();
        read.amount = credit ? magnitude(income->amount) : magnitude(expense->amount);
        read.currency = credit ? income->currency : expense->currency;
        read.kind = credit ? RowKind::Refund : RowKind::Purchase;
    }
    // Checked after both branches, so a zero from either one column or the pair refuses the row.
    if (read.amount.isZero())
        return u"金额为零"_s;
    if (mapping.direction >= 0) {
        // A direction text that isConfigured cannot classify (nullopt) leaves the kind from the
        // pair or unset.
        if (const auto credit = ImportFields::isCreditDirection(field(row, mapping.direction)))
            read.kind = *credit ? RowKind::Refund : RowKind::Purchase;
    }
    // What the row's texts name decides between refund and repayment, and makes a credit of a row
    // the amount alone would take for a purchase.
    const QString texts = field(row, mapping.direction) + u' ' + field(row, mapping.description) + u' '
        + field(row, mapping.remark);
    const std::optional<RowKind> named = ImportFields::creditKindOf(texts);
    // A row already settled as a purchase stays one. An unset or refund kind takes the named kind,
    // which is how a repayment is told from a refund.
    if (named && read.kind != RowKind::Purchase)
        read.kind = *named;
    // The currency column is consulted only when the amount text carried no currency. An
    // unrecognised name is kept as written, so analyse can show it when refusing the row.
    if (mapping.currency >= 0 && read.currency.isEmpty()) {
        const QString written = field(row, mapping.currency);
        read.currency = ImportFields::currencyName(written);
        if (read.currency.isEmpty())
            read.currency = written;
    }
    return read;
}

// The month the file's title or account details name, and its card number.
void readPreamble(const BankTable &table, ImportAnalysis &analysis)
{
    // The first valid month and the first non-empty card number win, and later lines never
    // overwrite them.
    for (const QStringList &line : table.preamble) {
        const QString text = line.join(u' ');
        if (!analysis.statementMonth.isValid())
            analysis.statementMonth = ImportFields::statementMonthIn(text);
        if (analysis.cardNumber.isEmpty())
            analysis.cardNumber = ImportFields::cardNumberIn(text);
    }
}

bool dayFirstIn(const BankTable &table, const ImportOptions &options)
{
    if (options.dateOrder != DateOrder::Detect)
        return options.dateOrder == DateOrder::DayFirst;
    // The transaction-date column is scanned before the posting-date column, and the first cell
    // whose text shows the order decides for the whole file.
    for (const int column : { options.mapping.date, options.mapping.postDate }) {
        for (const QStringList &row : table.rows) {
            if (const auto dayFirst = ImportFields::revealsDayFirst(field(row, column)))
                return *dayFirst;
        }
    }
    // English headings come from Hong Kong and abroad, where the day comes first.
    const QString heading = field(table.headings, options.mapping.date >= 0 ? options.mapping.date : options.mapping.postDate);
    // Example: a heading "Trans Date" is all ASCII and gives day first. A Chinese or empty heading
    // gives month first.
    return !heading.isEmpty() && std::all_of(heading.cbegin(), heading.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Finds what a book already holds, each stored row standing for one file row only.
class StoredRows
{
public:
    // All three queries return IDs in ascending order. Money is compared within 0.00005, so a
    // stored amount with rounding noise still matches.
    StoredRows(Database &db, qint64 cardId)
        : m_cardId(cardId)
        , m_onDay(db.prepare(u"SELECT BalanceID FROM Balance WHERE CardID = ? AND BalanceDate >= ?"
                             " AND BalanceDate < ? AND Type = 2 AND ABS(Money - ?) < 0.00005"
                             " AND COALESCE(Title, '') = ? ORDER BY BalanceID"_s))
        , m_atTime(db.prepare(u"SELECT BalanceID FROM Balance WHERE CardID = ? AND BalanceDate = ?"
                              " AND Type = 2 AND ABS(Money - ?) < 0.00005 AND COALESCE(Title, '') = ?"
                              " ORDER BY BalanceID"_s))
        , m_repayments(db.prepare(u"SELECT R.ID FROM RepaymentDetail R JOIN BillInfo B ON B.BillID = R.BillID"
                                  " WHERE B.CardID = ? AND R.ReplyDate >= ? AND R.ReplyDate < ?"
                                  " AND ABS(R.ReplyMoney - ?) < 0.00005 ORDER BY R.ID"_s))
    {
    }

    // The text naming the stored row a file row repeats; empty when none is left to match.
    QString match(const ImportRow &row)
    {
        const QDate day = row.date.date();
        // Repayments match the whole day on ReplyDate with the unsigned amount. Transactions match
        // the exact moment when the file gave a time, otherwise any time on that day, with the
        // signed amount and the description as title.
        if (row.kind == RowKind::Repayment) {
            // Resetting lets the prepared statement be bound and run again for each file row.
            m_repayments.reset();
            m_repayments.bindAll(m_cardId, day, day.addDays(1), row.amount);
            return unmatched(m_repayments, m_usedRepayments, u"与已有的还款记录 "_s);
        }
        Statement &query = row.timeGiven ? m_atTime : m_onDay;
        query.reset();
        if (row.timeGiven)
            query.bindAll(m_cardId, row.date, row.signedAmount(), row.description);
        else
            query.bindAll(m_cardId, QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)),
                row.signedAmount(), row.description);
        return unmatched(query, m_usedTransactions, u"与已有的消费记录 "_s);
    }

private:
    static QString unmatched(Statement &query, QSet<qint64> &used, const QString &prefix)
    {
        // The lowest ID not yet claimed is taken and marked, so two identical file rows need two
        // stored rows to both count as duplicates.
        while (query.step()) {
            const qint64 id = query.toInt(0);
            if (!used.contains(id)) {
                used.insert(id);
                return prefix + QString::number(id) + u" 相同"_s;
            }
        }
        return {};
    }

    qint64 m_cardId;
    Statement m_onDay;
    Statement m_atTime;
    Statement m_repayments;
    QSet<qint64> m_usedTransactions;
    QSet<qint64> m_usedRepayments;
};

void refuse(ImportRow &row, const QString &reason)
{
    row.status = ImportRow::Status::Refused;
    row.reason = reason;
}

} // namespace

QString rowKindText(RowKind kind)
{
    switch (kind) {
    case RowKind::Purchase:
        return u"消费"_s;
    case RowKind::Refund:
        return u"退款"_s;
    case RowKind::Repayment:
        return u"还款"_s;
    }
    // Reached only for a value outside the enumerators, and it yields an empty text.
    return {};
}

ImportAnalysis BankImport::analyse(const BankTable &table, const ImportOptions &options, qint64 cardId)
{
    const ColumnMapping &mapping = options.mapping;
    ImportAnalysis analysis;
    readPreamble(table, analysis);
    // A month the user chose overrides the one found in the preamble, and the date reading below
    // uses whichever is kept.
    if (options.statementMonth.isValid())
        analysis.statementMonth = options.statementMonth;
    analysis.dayFirst = dayFirstIn(table, options);
    const ImportFields::DateReading reading { analysis.dayFirst, analysis.statementMonth };

    QHash<QString, qint64> currencies; // the card's, by name
    // A row whose amount names no currency takes the first one the card offers. When the card
    // offers none, the empty name is missing from the hash and the row is refused.
    const QList<LookupEntry> offered = Transactions(m_db, m_ledger).currencies(cardId);
    for (const LookupEntry &currency : offered)
        currencies.insert(currency.text, currency.key.toLongLong());

    // Rows whose own cells leave their direction open take it from the sign, read by the file's
    // convention: the sign most such rows carry is that of purchases.
    QList<std::optional<Money>> undecided(table.rows.size());
    int negatives = 0;
    int positives = 0;
    for (qsizetype i = 0; i < table.rows.size(); ++i) {
        const QStringList &cells = table.rows.at(i);
        ImportRow row;
        // value() gives 0 instead of failing when the line numbers run short.
        row.line = table.lineNumbers.value(i);
        row.description = field(cells, mapping.description);
        row.remark = field(cells, mapping.remark);
        QString dateText = field(cells, mapping.date);
        if (dateText.isEmpty())
            dateText = field(cells, mapping.postDate);
        row.date = ImportFields::parseDate(dateText, reading);
        row.timeGiven = ImportFields::hasTimeOfDay(dateText);
        // Tested before the date, so a totals row without a date is skipped rather than refused.
        if (ImportFields::isTotalsLine(cells)) {
            row.status = ImportRow::Status::Skipped;
            row.reason = u"合计行"_s;
        } else if (!row.date.isValid()) {
            if (dateText.isEmpty())
                refuse(row, u"交易日期为空"_s);
            else if (ImportFields::isYearless(dateText))
                refuse(row, u"交易日期没有年份，请指定帐单月份: "_s + dateText);
            else
                refuse(row, u"交易日期无法识别: "_s + dateText);
        } else if (!InputChecks::dateInRange(row.date.date())) {
            refuse(row, u"交易日期无效: "_s + dateText);
        } else {
            const auto read = readAmount(cells, mapping);
            if (const QString *problem = std::get_if<QString>(&read)) {
                refuse(row, *problem);
            } else {
                const ReadAmount &amount = std::get<ReadAmount>(read);
                row.amount = magnitude(amount.amount);
                row.kind = amount.kind.value_or(RowKind::Purchase);
                if (!amount.kind) {
                    // Recorded before the currency check, so a row later refused for its currency
                    // still counts in the sign vote.
                    undecided[i] = amount.amount;
                    (amount.amount.isNegative() ? negatives : positives) += 1;
                }
                const QString currency = amount.currency.isEmpty() && !offered.isEmpty() ? offered.constFirst().text
                                                                                          : amount.currency;
                if (!currencies.contains(currency))
                    refuse(row, u"交易帐户没有此币种: "_s + currency);
                else
                    row.moneyType = currencies.value(currency);
            }
        }
        analysis.rows << row;
    }

    // A tie goes to PurchasesPositive. Example: three negative and two positive undecided rows
    // give PurchasesNegative, and each positive one becomes a refund below.
    analysis.sign = options.sign != SignConvention::Detect ? options.sign
        : negatives > positives                            ? SignConvention::PurchasesNegative
                                                           : SignConvention::PurchasesPositive;
    const bool purchasesNegative = analysis.sign == SignConvention::PurchasesNegative;
    StoredRows stored(m_db, cardId);
    for (qsizetype i = 0; i < analysis.rows.size(); ++i) {
        ImportRow &row = analysis.rows[i];
        // The kind is settled before the status test, so refused and skipped rows show their
        // direction too.
        if (undecided.at(i) && undecided.at(i)->isNegative() != purchasesNegative)
            row.kind = RowKind::Refund;
        if (row.status != ImportRow::Status::New)
            continue;
        // Only New rows are matched, and in file order, so earlier rows claim stored IDs first.
        if (const QString same = stored.match(row); !same.isEmpty()) {
            row.status = ImportRow::Status::Duplicate;
            row.reason = same;
        }
    }
    for (const RefusedLine &line : table.refused) {
        // Lines above the heading are dropped; those at or below it become refused rows with the
        // file's reason.
        if (line.line < table.headingLine)
            continue; // part of the title or account details
        ImportRow row;
        row.line = line.line;
        refuse(row, line.reason);
        analysis.rows << row;
    }
    // Stable, so rows sharing a line number keep the order in which they were added.
    std::stable_sort(analysis.rows.begin(), analysis.rows.end(),
        [](const ImportRow &a, const ImportRow &b) { return a.line < b.line; });
    // Only blank lines below the heading are counted.
    analysis.blankLines = int(std::count_if(table.blankLines.cbegin(), table.blankLines.cend(),
        [&](int line) { return line > table.headingLine; }));
    return analysis;
}

BankImport::PaidStatement BankImport::statementPaidOn(qint64 cardId, const QDate &day)
{
    // The statement whose period holds the day is issued after it: the one before was issued on or before.
    const BillMonth month = BillPeriods::previousMonth(m_ledger.billMonthOf(cardId, QDateTime(day, QTime(0, 0))));
    if (!m_ledger.BillExists(cardId, month.year, month.month))
        m_ledger.CreateBill(cardId, month.year, month.month);
    Statement bill = m_db.prepare(u"SELECT BillID FROM BillInfo WHERE CardID = ? AND BillYear = ? AND BillMonth = ?"_s);
    bill.bindAll(cardId, month.year, month.month);
    // No row even after CreateBill means the statement could not be built, and the throw leaves
    // the open transaction uncommitted.
    if (!bill.step())
        throw DatabaseError(u"无法生成 %1年%2月的帐单。"_s.arg(month.year).arg(month.month));
    return { bill.toInt(0), month };
}

// Every save runs inside the Transaction made below. Nothing is kept unless the end is reached and
// commit runs, so a throw or a cancel from progress stores nothing. Duplicates are saved only when
// includeDuplicates is set.
ImportCounts BankImport::store(qint64 cardId, const QList<ImportRow> &rows, bool includeDuplicates,
    const std::function<bool(int, int)> &progress)
{
    ImportCounts counts;
    Transactions transactions(m_db, m_ledger);
    StatementBook statements(m_db, m_ledger);
    Transaction transaction(m_db);
    // The card is locked for the length of the import.
    m_ledger.lockCards({cardId});
    const auto failedAt = [](const ImportRow &row, const QString &field, const QString &message) {
        return Invalid(field, u"第 "_s + QString::number(row.line) + u" 行: "_s + message);
    };
    const int total = int(rows.size());
    int done = 0;
    std::set<QDate> days; // of the transactions stored
    QList<const ImportRow *> repayments;
    // One blank record is made, and each stored row starts from a copy of it.
    const TransactionRecord blank = transactions.newTransaction(2, cardId);
    for (const ImportRow &row : rows) {
        ++done;
        if (row.status == ImportRow::Status::Refused) {
            ++counts.refused;
        } else if (row.status == ImportRow::Status::Skipped) {
            ++counts.skipped;
        } else if (row.status == ImportRow::Status::Duplicate && !includeDuplicates) {
            ++counts.duplicates;
        } else if (row.kind == RowKind::Repayment) {
            // Repayments are held back until every transaction is saved. Progress counts them as
            // done here, so cancelling can happen only during this loop.
            repayments << &row;
        } else {
            TransactionRecord record = blank;
            record.balanceDate = row.date;
            record.money = row.signedAmount();
            record.refund = row.kind == RowKind::Refund;
            record.moneyType = row.moneyType;
            record.title = row.description;
            record.remark = row.remark;
            // ByCaller leaves the ledger refresh to the statement pass at the end, so it runs
            // once, not once per row.
            if (const auto failure = transactions.save(record, LedgerRefresh::ByCaller))
                throw failedAt(row, Transactions::columnOf(failure->field), failure->message);
            days.insert(record.balanceDate.date());
            ++(row.kind == RowKind::Refund ? counts.refunds : counts.purchases);
        }
        if (progress && !progress(done, total))
            return {}; // the transaction rolls back
    }
    // Repayments go on the statements they pay, built first where missing.
    std::set<BillMonth> months;
    for (const ImportRow *row : repayments) {
        const PaidStatement paid = statementPaidOn(cardId, row->date.date());
        RepaymentRecord repayment;
        repayment.billId = paid.billId;
        repayment.replyDate = row->date.date();
        repayment.replyMoney = row->amount;
        repayment.remark = row->description;
        if (const auto failure = statements.saveRepayment(repayment, LedgerRefresh::ByCaller))
            throw failedAt(*row, u"ReplyMoney"_s, failure->message);
        months.insert(paid.month);
        ++counts.repayments;
    }
    // Each statement the rows touch once: refreshing the earliest refreshes the existing later ones,
    // and each later one not built yet is built in turn.
    for (const QDate &day : days)
        months.insert(m_ledger.billMonthOf(cardId, QDateTime(day, QTime(0, 0))));
    for (const BillMonth &month : months) {
        // Example: months {Jan, Mar} with Mar already built calls CreateBill for Jan only; if Mar
        // were missing, it would be built as well.
        if (month == *months.begin() || !m_ledger.BillExists(cardId, month.year, month.month))
            m_ledger.CreateBill(cardId, month.year, month.month);
    }
    // The card's yearly counts and points are updated once, after all rows and statements are in
    // place, and before the commit.
    m_ledger.UpdateThisYearTimes(cardId);
    m_ledger.UpdateCardIntegral(cardId);
    transaction.commit();
    return counts;
}
