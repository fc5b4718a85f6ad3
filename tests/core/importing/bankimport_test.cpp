/*
 * Exercises the import path from text to ledger. ImportFields parses amounts, dates and row
 * keywords. BankFile::readCsv and BankFile::read turn bytes or files into a BankTable with
 * headings and file line numbers, ColumnMapping::guess picks columns from headings, and
 * ImportFormats saves mappings and places them again. ImportedBookTest runs BankImport::analyse,
 * which classifies each row, then BankImport::store, and checks the outcome by querying the
 * Balance, RepaymentDetail and BillInfo tables. The parameterised FixtureFileTest covers one
 * feature per small CSV text. The remaining tests cover twins, sign conventions, refunds, the
 * checked-in files, and a store that leaves nothing when cancelled or failing.
 */
#include "importing/bankimport.h"
#include "importing/importformats.h"

#include "biff8writer.h"
#include "ledgerfixture.h"
#include "store/dates.h"
#include "transactions/transactions.h"

#include <QTemporaryDir>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QString dataFile(const char *name)
{
    // IMPORT_DATA is joined to the name with no separator added.
    return QStringLiteral(IMPORT_DATA) + QString::fromUtf8(name);
}

// Readable in a failure message.
std::string lines(const QStringList &texts)
{
    // Joined with newlines so that a failed comparison prints one row per line.
    return texts.join(u'\n').toStdString();
}

std::optional<Money> amountOf(const char16_t *text)
{
    // Empty when Money::fromString does not accept the text.
    return Money::fromString(QString::fromUtf16(text));
}

TEST(ImportFieldsTest, AmountsAndTheirCurrenciesAreReadExactlyOrRefused)
{
    // Each case gives the text, the exact amount or a refusal, and the currency the text named.
    // The cases show a comma is read only as a thousands separator, at most two decimals are
    // taken, and a sign may appear once: as a leading minus or plus, a trailing minus, or
    // surrounding parentheses. They also show that full-width digits read like ASCII ones and that
    // an unknown currency code is kept as written.
    const struct {
        const char16_t *text;
        const char16_t *expected; // nullptr: refused
        // Stays empty when the text names no currency.
        const char16_t *currency = u"";
    } cases[] = {
        { u"¥1,234.50", u"1234.50" },
        { u"￥1,234.50", u"1234.50" },
        { u"-88.00", u"-88.00" },
        { u"RMB 300", u"300", u"人民币" },
        { u"CNY300.10元", u"300.10", u"人民币" },
        { u"CNY 123.18", u"123.18", u"人民币" },
        { u"8,000.00(CN)", u"8000.00" },
        { u"-1,099.14 ", u"-1099.14" },
        { u"\t12.00\t", u"12.00" },
        { u"JPY 1000.00", u"1000.00", u"日元" },
        { u"13.50美元", u"13.50", u"美元" },
        { u"HKD-5.00", u"-5.00", u"港币" },
        { u"XYZ 5", u"5", u"XYZ" }, // named in the refusal, never taken for RMB
        { u"(12.30)", u"-12.30" },
        { u"12.30-", u"-12.30" },
        { u"+5", u"5" },
        { u"１２３.４５", u"123.45" },
        { u"12,345.60", u"12345.60" },
        { u"1.234,50", nullptr },
        { u"1,50", nullptr },
        { u"1234.567", nullptr },
        { u"-5-", nullptr },
        { u"(-5)", nullptr },
        { u"+5-", nullptr },
        { u"nan", nullptr },
        { u"inf", nullptr },
        { u"12x", nullptr },
        { u"¥", nullptr },
        { u"", nullptr },
        { u"1e3", nullptr },
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // Returns an optional holding both the amount and the currency that was read.
        const auto read = ImportFields::parseAmountText(text);
        if (!c.expected) {
            EXPECT_FALSE(read) << text.toStdString();
            continue;
        }
        ASSERT_TRUE(read) << text.toStdString();
        EXPECT_EQ(read->amount, amountOf(c.expected)) << text.toStdString();
        EXPECT_EQ(read->currency, QString::fromUtf16(c.currency)) << text.toStdString();
    }
}

TEST(ImportFieldsTest, DatesInTheFormsBanksWrite)
{
    const QDate january2025(2025, 1, 1);
    // The cases read serial day numbers, with a fraction as the time of day. Slashed dates are
    // month first unless dayFirst is set, so 13/04 is refused. Year-less dates are accepted only
    // with a statement month, and a month later than that month falls in the year before.
    const struct {
        const char16_t *text;
        const char16_t *expected; // stored form; nullptr: refused
        // The default reading is month first, with no statement month.
        ImportFields::DateReading reading = {};
    } cases[] = {
        { u"2024-04-02", u"2024-04-02 00:00:00" },
        { u"2024/4/2 18:30", u"2024-04-02 18:30:00" },
        { u"2024.04.02 18:30:05", u"2024-04-02 18:30:05" },
        { u"20240402", u"2024-04-02 00:00:00" },
        { u"2024年4月2日", u"2024-04-02 00:00:00" },
        { u"45384", u"2024-04-02 00:00:00" },
        { u"45387.5", u"2024-04-05 12:00:00" },
        { u"09/04/2025", u"2025-09-04 00:00:00" },
        { u"09/04/2025", u"2025-04-09 00:00:00", { .dayFirst = true } },
        { u"13/04/2025", nullptr },
        // The year of the statement month, or the year before for a month after it.
        { u"01/05", u"2025-01-05 00:00:00", { .statementMonth = january2025 } },
        { u"12/28 08:10", u"2024-12-28 08:10:00", { .statementMonth = january2025 } },
        { u"12月28日", u"2024-12-28 00:00:00", { .statementMonth = january2025 } },
        { u"01/05", nullptr },
        { u"2024-02-30", nullptr },
        { u"2024-04-02 25:00", nullptr },
        { u"", nullptr },
    };
    for (const auto &c : cases) {
        const QDateTime read = ImportFields::parseDate(QString::fromUtf16(c.text), c.reading);
        // Compared through the stored text form, so seconds and midnight show. A refusal is an
        // invalid QDateTime.
        if (c.expected)
            EXPECT_EQ(Dates::toDbText(read), QString::fromUtf16(c.expected)) << QString::fromUtf16(c.text).toStdString();
        else
            EXPECT_FALSE(read.isValid()) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(ImportFieldsTest, WhatTheTextsOfARowSay)
{
    using ImportFields::creditKindOf;
    // creditKindOf gives an optional kind: repayment or refund for the listed Chinese and English
    // texts, and nothing when a word only appears inside a longer one, as in INCREDIBLE.
    EXPECT_EQ(creditKindOf(u"信用卡还款"_s), RowKind::Repayment);
    EXPECT_EQ(creditKindOf(u"PAYMENT - THANK YOU"_s), RowKind::Repayment);
    EXPECT_EQ(creditKindOf(u"CREDIT CARD PAYMENT"_s), RowKind::Repayment);
    EXPECT_EQ(creditKindOf(u"（退款）美团"_s), RowKind::Refund);
    EXPECT_EQ(creditKindOf(u"RETURN: COFFEE"_s), RowKind::Refund);
    EXPECT_EQ(creditKindOf(u"CREDIT"_s), RowKind::Refund);
    EXPECT_FALSE(creditKindOf(u"INCREDIBLE BURGER"_s));
    EXPECT_FALSE(creditKindOf(u"超市购物"_s));

    using ImportFields::isCreditDirection;
    // isCreditDirection gives an optional bool: true for money in, false for money out, and empty
    // when the text says neither.
    EXPECT_EQ(isCreditDirection(u"存入"_s), true);
    EXPECT_EQ(isCreditDirection(u"收"_s), true);
    EXPECT_EQ(isCreditDirection(u"CR"_s), true);
    EXPECT_EQ(isCreditDirection(u"支出"_s), false);
    EXPECT_EQ(isCreditDirection(u"DEBIT"_s), false);
    EXPECT_EQ(isCreditDirection(u"消费"_s), false);
    EXPECT_FALSE(isCreditDirection(u""_s));

    // The month comes back as the first day of that month; a title with no year and month gives an
    // invalid date.
    EXPECT_EQ(ImportFields::statementMonthIn(u"招商银行信用卡对账单（2024年01月）"_s), QDate(2024, 1, 1));
    EXPECT_EQ(ImportFields::statementMonthIn(u"Statement 2025-03"_s), QDate(2025, 3, 1));
    EXPECT_FALSE(ImportFields::statementMonthIn(u"明细查询文件下载"_s).isValid());
    EXPECT_EQ(ImportFields::cardNumberIn(u"卡号: 6225 **** 1234"_s), u"6225 **** 1234"_s);
    // A totals label in the first or a later cell marks the line. The third case, a dated row
    // whose description begins with the same word, stays data.
    EXPECT_TRUE(ImportFields::isTotalsLine({ u""_s, u"合计金额"_s, u"100.00"_s }));
    EXPECT_TRUE(ImportFields::isTotalsLine({ u"Total"_s }));
    EXPECT_FALSE(ImportFields::isTotalsLine({ u"2024-01-02"_s, u"合计超市"_s }));
}

TEST(BankFileTest, CsvQuotesSeparatorsAndLineNumbers)
{
    // Tab-separated with CRLF endings and a blank line after the heading. The first row's second
    // field is quoted, and it holds a comma, a doubled quote and a line break.
    const BankTable table = BankFile::readCsv(
        "\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\x9F\t\xE9\x87\x91\xE9\xA2\x9D\r\n\r\n2024-01-02\t\"1,5\"\"\nx\"\r\n2024-01-03\t7\r\n");
    EXPECT_EQ(table.headings, (QStringList { u"日期"_s, u"金额"_s }));
    ASSERT_EQ(table.rows.size(), 2);
    EXPECT_EQ(table.rows.at(0), (QStringList { u"2024-01-02"_s, u"1,5\"\nx"_s }));
    // The blank line and the line break inside the quotes still count as lines of the file.
    EXPECT_EQ(table.lineNumbers, (QList<int> { 3, 5 }));
}

TEST(BankFileTest, TheHeadingIsFoundBelowATitleAndCanBeMoved)
{
    BankTable table = BankFile::readCsv(QStringLiteral("明细查询文件下载\n卡号: 6225 **** 1234\n子账户类别:,人民币\n\n"
                                                       "交易日期,记账日期,交易摘要,交易金额\n2024-01-02,2024-01-03,超市,5\n")
                                            .toUtf8());
    EXPECT_EQ(table.headingLine, 5);
    EXPECT_EQ(table.headings.value(2), u"交易摘要"_s);
    EXPECT_EQ(table.preambleLines, (QList<int> { 1, 2, 3 }));
    EXPECT_EQ(table.lineNumbers, QList<int> { 6 });
    // Every non-blank line is offered, including the data row.
    EXPECT_EQ(BankFile::headingChoices(table), (QList<int> { 1, 2, 3, 5, 6 }));

    ASSERT_TRUE(BankFile::setHeadingLine(table, 2));
    EXPECT_EQ(table.headings, QStringList { u"卡号: 6225 **** 1234"_s });
    EXPECT_EQ(table.lineNumbers, (QList<int> { 3, 5, 6 }));
    EXPECT_FALSE(BankFile::setHeadingLine(table, 4)); // the blank line
    // Moving the heading back restores the original preamble and the single data row.
    ASSERT_TRUE(BankFile::setHeadingLine(table, 5));
    EXPECT_EQ(table.preambleLines, (QList<int> { 1, 2, 3 }));
    EXPECT_EQ(table.rows.size(), 1);

    // The title has no separator: the heading's tabs decide.
    const BankTable tabs = BankFile::readCsv(QStringLiteral("对账单\n交易日期\t金额\n2024-01-02\t5\n").toUtf8());
    EXPECT_EQ(tabs.headings, (QStringList { u"交易日期"_s, u"金额"_s }));
}

TEST(BankFileTest, EmptyBrokenOrUnsupportedFilesAreRefusedWithAMessage)
{
    for (const char *name : { "empty.csv", "missing.csv" })
        EXPECT_THROW(BankFile::read(dataFile(name)), std::runtime_error) << name;
    QTemporaryDir dir;
    // Writes the bytes and returns the full path; the file is closed when the QFile leaves scope
    // at the end of the lambda.
    const auto write = [&](const QString &name, const QByteArray &content) {
        QFile file(dir.path() + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    // The content decides, not the extension. CSV text named .xlsx and control bytes named .csv
    // are both refused as an unsupported format. Damaged or cut-short workbooks get a message that
    // names their Excel kind; the truncated one is a real workbook cut at 3000 bytes.
    const struct {
        const char *name;
        QByteArray content;
        const char16_t *message;
    } cases[] = {
        { "fake.xlsx", "交易日期,金额\n", u"不支持的文件格式" },
        { "statement.pdf", "%PDF-1.4\n", u"不支持的文件格式" },
        { "binary.csv", QByteArray("\x01\x00\x02", 3), u"不支持的文件格式" },
        { "broken.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0'), u"Excel 97-2003" },
        { "broken.xlsx", "PK\x03\x04 not really", u"Excel" },
        { "truncated.xls", Biff8Writer::workbook({ { u"交易日期"_s, u"金额"_s }, { u"2024-01-02"_s, 5.0 } }).left(3000),
            u"Excel 97-2003" },
    };
    for (const auto &c : cases) {
        try {
            BankFile::read(write(QString::fromUtf8(c.name), c.content));
            ADD_FAILURE() << c.name << " was read";
        } catch (const std::runtime_error &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromUtf16(c.message)))
                << c.name << ": " << error.what();
        }
    }
}

TEST(ColumnMappingTest, GuessedFromChineseAndEnglishHeadings)
{
    // The mapping is compared as a whole, so every column not listed must stay at its default.
    EXPECT_EQ(ColumnMapping::guess({ u"交易日期"_s, u"记账日期"_s, u"交易摘要"_s, u"交易金额"_s, u"备注"_s }),
        (ColumnMapping { .date = 0, .postDate = 1, .amount = 3, .description = 2, .remark = 4 }));
    EXPECT_EQ(ColumnMapping::guess({ u"记账日期"_s, u"商户名称"_s, u"支出"_s, u"收入"_s }),
        (ColumnMapping { .date = 0, .expense = 2, .income = 3, .description = 1 }));
    // Given an amount and a billing amount, the billing amount is chosen, and the billing currency
    // becomes the currency column.
    EXPECT_EQ(ColumnMapping::guess({ u"Transaction date"_s, u"Post date"_s, u"Description"_s, u"Amount"_s,
                  u"Billing amount"_s, u"Billing currency"_s, u"Credit / Debit"_s }),
        (ColumnMapping { .date = 0, .postDate = 1, .amount = 4, .description = 2, .direction = 6, .currency = 5 }));
    // The billed amount, not the one in the currency paid; an order number is no description.
    EXPECT_EQ(ColumnMapping::guess({ u"交易时间"_s, u"商户单号"_s, u"交易币种/金额"_s, u"入账币种/金额"_s, u"商户名称"_s }),
        (ColumnMapping { .date = 0, .amount = 3, .description = 4 }));
    EXPECT_EQ(ColumnMapping::guess({ u"交易日"_s, u"商户单号"_s, u"收/支"_s, u"金额"_s }),
        (ColumnMapping { .date = 0, .amount = 3, .direction = 2 }));
    // Headings with no recognisable meaning give a mapping whose problem() reports it.
    EXPECT_TRUE(ColumnMapping::guess({ u"甲"_s, u"乙"_s }).problem());
    // A real heading row scores higher than a title that mentions the same words inside one long
    // cell, which keeps the title from being taken as the heading.
    EXPECT_GT(ColumnMapping::headingScore({ u"交易日期"_s, u"金额"_s }),
        ColumnMapping::headingScore({ u"XX银行信用卡对账单（2024年01月交易日期与金额）"_s }));
}

TEST(ImportFormatsTest, SavedByNameFoundByHeadingsAndPlacedByHeadingOrPosition)
{
    QTemporaryDir dir;
    ImportFormats formats(dir.path() + u"/Cfg/"_s);
    const QStringList headings = { u"交易日期"_s, u""_s, u"交易摘要"_s, u"交易金额"_s };
    // Direction sits under an empty heading at position 1, so this format has a column known only
    // by its position.
    const ImportFormat saved { .name = u"招行 CSV"_s, .headingLine = 3, .headings = headings,
        .mapping = { .date = 0, .amount = 3, .description = 2, .direction = 1 },
        .sign = SignConvention::PurchasesNegative, .dateOrder = DateOrder::DayFirst };
    formats.save(saved);
    formats.save({ .name = u"工行"_s, .headings = { u"日期"_s, u"金额"_s }, .mapping = { .date = 0, .amount = 1 } });

    const std::optional<ImportFormat> found = formats.find(u"招行 CSV"_s);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->headingLine, 3);
    EXPECT_EQ(found->mapping, saved.mapping);
    EXPECT_EQ(found->sign, SignConvention::PurchasesNegative);
    EXPECT_EQ(found->dateOrder, DateOrder::DayFirst);
    // matching finds a format from its saved heading list; a different list finds nothing.
    EXPECT_EQ(formats.matching(headings)->name, u"招行 CSV"_s);
    EXPECT_FALSE(formats.matching({ u"交易日期"_s, u"金额"_s }));
    EXPECT_EQ(formats.names(), (QStringList { u"工行"_s, u"招行 CSV"_s }));

    // Named columns follow their heading; the unnamed one stays at its position.
    const QStringList moved = { u"交易摘要"_s, u""_s, u"交易金额"_s, u"交易日期"_s };
    // Date, amount and description move to the index their heading now has, while direction keeps
    // index 1.
    EXPECT_EQ(ImportFormats::placed(*found, moved), (ColumnMapping { .date = 3, .amount = 2, .description = 0,
                                                        .direction = 1 }));
    // A heading the saved format does not have makes placement give nothing, rather than a guess.
    EXPECT_FALSE(ImportFormats::placed(*found, { u"交易日期"_s, u"X"_s, u"交易摘要"_s, u"交易金额"_s }));
    EXPECT_FALSE(formats.find(u"建行"_s));
}

// What an import leaves in the book.
class ImportedBookTest : public LedgerTest
{
protected:
    // Both are built on the fixture's database and ledger, which the LedgerTest base sets up
    // before these members.
    Transactions transactions { db(), ledger };
    BankImport import { db(), ledger };

    // Enters a transaction by hand through Transactions::save and returns its balance id. A
    // negative amount goes in as a refund, because check refuses a negative amount that is not
    // one.
    qint64 enter(qint64 card, const QString &when, const char16_t *amount, const QString &title)
    {
        TransactionRecord record = transactions.newTransaction(2, card);
        record.balanceDate = Dates::dateTimeFromDbText(when);
        record.money = amountOf(amount);
        record.refund = record.money->isNegative();
        record.title = title;
        const auto failure = transactions.save(record);
        // The streamed message is evaluated only when the expectation fails, so failure is
        // dereferenced only when it holds a value.
        EXPECT_FALSE(failure) << failure->message.toStdString();
        return record.balanceId;
    }

    // Amounts read as Money: the file's REAL and the server's NUMERIC print differently as text.
    // Shortest form with at least one decimal: 100 → "100.0", 120.5 → "120.5".
    static QString amountText(Money amount)
    {
        QString text = amount.toString(4);
        // Stops when the character before the last is the point, so one decimal is kept: 49.8500
        // becomes 49.85.
        while (text.endsWith(u'0') && text.at(text.size() - 2) != u'.')
            text.chop(1);
        return text;
    }

    QStringList rowsOf(const QString &sql, qint64 card)
    {
        QStringList lines;
        Statement rows = db().prepare(sql);
        rows.bindAll(card);
        while (rows.step()) {
            QStringList fields;
            for (int i = 0; i < rows.columnCount(); ++i) {
                const Statement::StoredType type = rows.storedType(i);
                // NULL prints as -, REAL goes through Money, and any other type prints as stored.
                fields << (type == Statement::StoredType::Null ? u"-"_s
                               : type == Statement::StoredType::Real ? amountText(rows.toMoney(i))
                                                                      : rows.toText(i));
            }
            lines << fields.join(u' ');
        }
        return lines;
    }
    QStringList balance(qint64 card)
    {
        // Ordered by date and then by id, so rows at the same time keep their insertion order.
        // NULL points show as -.
        return rowsOf(u"SELECT BalanceDate, Money, MoneyType, Title, COALESCE(CAST(Integral AS TEXT), '-') FROM Balance"
                      " WHERE CardID = ? ORDER BY BalanceDate, BalanceID"_s,
            card);
    }
    QStringList repayments(qint64 card)
    {
        // Each repayment together with the year-month of the bill it was booked against.
        return rowsOf(u"SELECT R.ReplyDate, R.ReplyMoney, B.BillYear || '-' || B.BillMonth, R.Remark"
                      " FROM RepaymentDetail R JOIN BillInfo B ON B.BillID = R.BillID WHERE B.CardID = ?"
                      " ORDER BY R.ReplyDate"_s,
            card);
    }
    QStringList bills(qint64 card)
    {
        // One row per bill of the card, ordered by year and then month.
        return rowsOf(u"SELECT BillYear || '-' || BillMonth, Money1, LastArreras, AlreadyPay, Retain"
                      " FROM BillInfo WHERE CardID = ? ORDER BY BillYear, BillMonth"_s,
            card);
    }
};

// One small file per feature, written by the test, imported with no options but the ones named.
struct FixtureFile
{
    const char *feature;
    const char16_t *text;
    QStringList balance; // date money currency title points
    QStringList repayments; // date money statement remark
    QStringList bills; // month Money1 LastArreras AlreadyPay ("-": none) Retain
    QStringList refused = {}; // "line: reason"
    // By default the mapping is left empty, and the test then guesses it from the headings.
    ImportOptions options = {};
    // The default card, unless a case needs something else, such as a second currency.
    TestCard card = {};
};

class FixtureFileTest : public ImportedBookTest, public ::testing::WithParamInterface<FixtureFile>
{
};

TEST_P(FixtureFileTest, LandsInTheBookAsTheBankMeantIt)
{
    const FixtureFile &fixture = GetParam();
    // Each case gets a new card in the fixture's book.
    const qint64 card = addCard(fixture.card);
    BankTable table = BankFile::readCsv(QString::fromUtf16(fixture.text).toUtf8());
    ImportOptions options = fixture.options;
    if (options.mapping == ColumnMapping {})
        options.mapping = ColumnMapping::guess(table.headings);
    const ImportAnalysis analysis = import.analyse(table, options, card);
    QStringList refused;
    // Refused and skipped rows are both listed here, each as its line number and reason.
    for (const ImportRow &row : analysis.rows)
        if (row.status == ImportRow::Status::Refused || row.status == ImportRow::Status::Skipped)
            refused << QString::number(row.line) + u": "_s + row.reason;
    EXPECT_EQ(lines(refused), lines(fixture.refused));
    import.store(card, analysis.rows, false);
    EXPECT_EQ(lines(balance(card)), lines(fixture.balance));
    EXPECT_EQ(lines(repayments(card)), lines(fixture.repayments));
    EXPECT_EQ(lines(bills(card)), lines(fixture.bills));
}

INSTANTIATE_TEST_SUITE_P(Features, FixtureFileTest,
    ::testing::Values(
        FixtureFile { "preamble and totals line",
            u"XX银行信用卡对账单（2024年03月）\n卡号: 6225 **** 1234\n,,\n交易日期,交易摘要,交易金额\n"
            "2024-02-20,超市,100.00\n2024-03-01,书店,50.00\n\n合计金额,,150.00\n",
            { u"2024-02-20 00:00:00 100.0 1 超市 100"_s, u"2024-03-01 00:00:00 50.0 1 书店 50"_s }, {},
            { u"2024-3 150.0 0.0 - 150.0"_s },
            { u"8: 合计行"_s } },
        FixtureFile { "positive credits named by keywords",
            u"交易日,交易摘要,金额\n2024-03-01,超市,300.00\n2024-03-05,退货 超市,100.00\n"
            "2024-03-20,信用卡还款,200.00\n",
            { u"2024-03-01 00:00:00 300.0 1 超市 300"_s, u"2024-03-05 00:00:00 -100.0 1 退货 超市 -"_s },
            { u"2024-03-20 00:00:00 200.0 2024-3 信用卡还款"_s },
            { u"2024-3 200.0 0.0 200.0 0.0"_s } },
        FixtureFile { "negative purchases with a Credit / Debit column, day first",
            u"Transaction Date,Post Date,Description,Billing Amount,Credit / Debit\n"
            "05/03/2024,06/03/2024,COFFEE SHOP,-45.50,DEBIT\n10/03/2024,11/03/2024,RETURN: COFFEE SHOP,15.50,CREDIT\n"
            "18/03/2024,18/03/2024,PAYMENT - THANK YOU,30.00,CREDIT\n20/03/2024,21/03/2024,BOOKS,-20.00,DEBIT\n",
            { u"2024-03-05 00:00:00 45.5 1 COFFEE SHOP 46"_s, u"2024-03-10 00:00:00 -15.5 1 RETURN: COFFEE SHOP -"_s,
                u"2024-03-20 00:00:00 20.0 1 BOOKS 20"_s },
            { u"2024-03-18 00:00:00 30.0 2024-3 PAYMENT - THANK YOU"_s },
            { u"2024-3 30.0 0.0 30.0 0.0"_s, u"2024-4 20.0 0.0 - 20.0"_s } },
        FixtureFile { "purchases negative by the sign most rows carry",
            u"交易日期,描述,金额\n2024-03-01,超市,-80.00\n2024-03-02,餐厅,-20.00\n2024-03-03,商户返还,30.00\n",
            { u"2024-03-01 00:00:00 80.0 1 超市 80"_s, u"2024-03-02 00:00:00 20.0 1 餐厅 20"_s,
                u"2024-03-03 00:00:00 -30.0 1 商户返还 -"_s },
            {}, { u"2024-3 70.0 0.0 - 70.0"_s } },
        FixtureFile { "year-less dates across the year end, repayment by its posting date",
            u"信用卡账单(2024年01月)\n交易日,记账日,交易摘要,人民币金额\n12/20,12/21,超市,100.00\n01/05,01/06,餐厅,50.00\n"
            ",01/08,还款,-150.00\n",
            { u"2023-12-20 00:00:00 100.0 1 超市 100"_s, u"2024-01-05 00:00:00 50.0 1 餐厅 50"_s },
            { u"2024-01-08 00:00:00 150.0 2023-12 还款"_s },
            { u"2023-12 0.0 0.0 150.0 -150.0"_s, u"2024-1 150.0 -150.0 - 0.0"_s } },
        FixtureFile { "year-less dates without a statement month are refused, the month given reads them",
            u"交易日,交易摘要,金额\n03/02,超市,10.00\n", {}, {}, {},
            { u"2: 交易日期没有年份，请指定帐单月份: 03/02"_s } },
        FixtureFile { "billing amount preferred over the amount in the currency paid",
            u"交易日期,交易描述,交易币种/金额,入账币种/金额\n2024-03-02,东京商店,JPY 1000.00,CNY 49.85\n",
            { u"2024-03-02 00:00:00 49.85 1 东京商店 50"_s }, {},
            { u"2024-3 49.85 0.0 - 49.85"_s } },
        FixtureFile { "a row in the card's second currency, one in a currency the card lacks",
            u"交易日期,交易描述,金额,币种\n2024-03-02,AMAZON,12.00,USD\n2024-03-03,超市,30.00,人民币\n"
            "2024-03-04,HK SHOP,10.00,HKD\n",
            { u"2024-03-02 00:00:00 12.0 2 AMAZON 12"_s, u"2024-03-03 00:00:00 30.0 1 超市 30"_s }, {},
            { u"2024-3 42.0 0.0 - 42.0"_s },
            { u"4: 交易帐户没有此币种: 港币"_s }, {}, { .moneyType2 = 2 } },
        FixtureFile { "a direction column and an income/expense pair",
            u"交易日期,交易摘要,存入,支出\n2024-03-01,超市,,60.00\n2024-03-02,退款 超市,10.00,\n", 
            { u"2024-03-01 00:00:00 60.0 1 超市 60"_s, u"2024-03-02 00:00:00 -10.0 1 退款 超市 -"_s }, {},
            { u"2024-3 50.0 0.0 - 50.0"_s } }),
    [](const ::testing::TestParamInfo<FixtureFile> &info) { return "File" + std::to_string(info.index); });

TEST_F(ImportedBookTest, TheStatementMonthGivenReadsYearlessDates)
{
    const qint64 card = addCard();
    const BankTable table = BankFile::readCsv(QStringLiteral("交易日,交易摘要,金额\n03/02,超市,10.00\n").toUtf8());
    // The statement month option supplies the year that the fixture case without it refuses.
    ImportOptions options { .mapping = ColumnMapping::guess(table.headings), .statementMonth = QDate(2024, 3, 1) };
    import.store(card, import.analyse(table, options, card).rows, false);
    EXPECT_EQ(balance(card), QStringList { u"2024-03-02 00:00:00 10.0 1 超市 10"_s });
}

TEST_F(ImportedBookTest, TwinRowsAreTwoTransactionsAndTheTimeOfDayTellsThemApart)
{
    const qint64 card = addCard();
    // The book starts with one 1.01 fare at 08:10 on March 4 and one 2.00 fare at midnight on
    // March 5.
    enter(card, u"2024-03-04 08:10:00"_s, u"1.01", u"地铁"_s);
    enter(card, u"2024-03-05 00:00:00"_s, u"2.00", u"地铁"_s);
    const BankTable table = BankFile::readCsv(QStringLiteral("交易时间,交易摘要,金额\n2024-03-04 08:10:00,地铁,1.01\n"
                                                             "2024-03-04 18:40:00,地铁,1.01\n2024-03-05,地铁,2.00\n"
                                                             "2024-03-05,地铁,2.00\n")
                                                  .toUtf8());
    const ImportAnalysis analysis = import.analyse(table, { .mapping = ColumnMapping::guess(table.headings) }, card);
    using S = ImportRow::Status;
    ASSERT_EQ(analysis.rows.size(), 4);
    // A file row is a duplicate only when a stored row also matches its time of day, and each
    // stored row pairs with one file row. So the 18:40 fare is new, and of the two identical
    // midnight rows only the first finds a twin.
    EXPECT_EQ(analysis.rows.at(0).status, S::Duplicate);
    EXPECT_EQ(analysis.rows.at(1).status, S::New);
    EXPECT_EQ(analysis.rows.at(2).status, S::Duplicate);
    EXPECT_EQ(analysis.rows.at(3).status, S::New); // the book holds one of the two
    EXPECT_EQ(import.store(card, analysis.rows, false).purchases, 2);
    EXPECT_EQ(balance(card), (QStringList { u"2024-03-04 08:10:00 1.01 1 地铁 1"_s, u"2024-03-04 18:40:00 1.01 1 地铁 1"_s,
                                 u"2024-03-05 00:00:00 2.0 1 地铁 2"_s, u"2024-03-05 00:00:00 2.0 1 地铁 2"_s }));
    // Imported again, every row finds its own stored twin.
    const ImportAnalysis again = import.analyse(table, { .mapping = ColumnMapping::guess(table.headings) }, card);
    // After the store the book holds all four rows, so each file row now pairs with its own stored
    // copy.
    for (const ImportRow &row : again.rows)
        EXPECT_EQ(row.status, S::Duplicate) << row.line;
}

TEST_F(ImportedBookTest, TheSignConventionCanBeFlipped)
{
    const qint64 card = addCard();
    const BankTable table = BankFile::readCsv(QStringLiteral("交易日期,描述,金额\n2024-03-01,超市,-80.00\n"
                                                             "2024-03-03,商户返还,30.00\n")
                                                  .toUtf8());
    // The explicit convention overrides the sign most rows carry, which for this file would make
    // the negative row the purchase.
    const ImportAnalysis analysis = import.analyse(
        table, { .mapping = ColumnMapping::guess(table.headings), .sign = SignConvention::PurchasesPositive }, card);
    EXPECT_EQ(analysis.sign, SignConvention::PurchasesPositive);
    EXPECT_EQ(analysis.rows.at(0).kind, RowKind::Refund);
    EXPECT_EQ(analysis.rows.at(1).kind, RowKind::Purchase);
}

// Money back is no purchase: no points, no swipe, and it lowers the statement.
TEST_F(ImportedBookTest, ARefundEarnsNoPointsAndCountsNoSwipe)
{
    const qint64 card = addCard();
    enter(card, u"2024-04-01 10:00:00"_s, u"100", u"超市"_s);
    enter(card, u"2024-04-02 10:00:00"_s, u"-40", u"退货 超市"_s);
    // Only the purchase counts as a swipe and earns points. The refund lowers the April bill from
    // 100 to 60 and leaves the points at 100.
    EXPECT_EQ(cardInt(card, u"ThisYearTimes"_s), 1);
    EXPECT_EQ(cardInt(card, u"Integral"_s), 100);
    EXPECT_EQ(bills(card).last(), u"2024-4 60.0 0.0 - 60.0"_s);

    TransactionRecord typed = transactions.newTransaction(2, card);
    typed.balanceDate = QDateTime(QDate(2024, 4, 3), QTime(9, 0));
    typed.money = amountOf(u"-5");
    // On a typed record, a negative amount is refused unless it is marked as a refund, and a
    // refund must itself be negative.
    EXPECT_EQ(transactions.check(typed)->message, u"金额必须大于零，请重新输入!"_s);
    typed.refund = true;
    EXPECT_FALSE(transactions.check(typed));
    typed.money = amountOf(u"5");
    EXPECT_EQ(transactions.check(typed)->message, u"退款金额必须大于零，请重新输入!"_s);
}

TEST_F(ImportedBookTest, ExistingFilesImportTheirPurchasesRefundsAndRepayments)
{
    // Each file goes onto a new card and must give the same counts.
    for (const char *name : { "bank-utf8.csv", "bank-gb18030.csv", "bank.xlsx" }) {
        SCOPED_TRACE(name);
        const qint64 card = addCard();
        // Entered beforehand so that one file row is found as a duplicate.
        enter(card, u"2024-04-20 08:00:00"_s, u"50", u"已登记的消费"_s);
        const BankTable table = BankFile::read(dataFile(name));
        const ImportAnalysis analysis = import.analyse(table, { .mapping = ColumnMapping::guess(table.headings) }, card);
        const ImportCounts counts = import.store(card, analysis.rows, false);
        EXPECT_EQ(counts.purchases, 3);
        EXPECT_EQ(counts.repayments, 1);
        EXPECT_EQ(counts.duplicates, 1);
        EXPECT_EQ(counts.refused, 2);
        EXPECT_EQ(lines(repayments(card)), "2024-04-05 00:00:00 88.0 2024-3 还款退货");
    }
}

// An Excel 97-2003 workbook is read by the same rules: its title above the heading, numbers as numbers.
TEST_F(ImportedBookTest, AnXlsWorkbookIsReadLikeTheOtherFiles)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/statement.xls"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Biff8Writer::workbook({
        { u"信用卡账单(2024年03月)"_s },
        {},
        { u"交易日"_s, u"交易摘要"_s, u"人民币金额"_s },
        { u"02/20"_s, u"超市"_s, 120.5 },
        { u"03/02"_s, u"（退款）超市"_s, -20.0 },
        { u"03/05"_s, u"还款"_s, -50.0 },
    }));
    file.close();

    const qint64 card = addCard();
    const BankTable table = BankFile::read(path);
    EXPECT_EQ(table.headingLine, 3);
    const ImportAnalysis analysis = import.analyse(table, { .mapping = ColumnMapping::guess(table.headings) }, card);
    const ImportCounts counts = import.store(card, analysis.rows, false);
    EXPECT_EQ(counts.stored(), 3);
    // The negative row with the refund keyword becomes a refund, and the negative 还款 row becomes a
    // repayment, so Balance holds only two rows.
    EXPECT_EQ(lines(balance(card)), "2024-02-20 00:00:00 120.5 1 超市 120\n2024-03-02 00:00:00 -20.0 1 （退款）超市 -");
    EXPECT_EQ(lines(repayments(card)), "2024-03-05 00:00:00 50.0 2024-2 还款");
    // The repayment is booked against the February bill, leaving Retain at -50 there, which equals
    // March's LastArreras.
    EXPECT_EQ(lines(bills(card)), "2024-2 0.0 0.0 50.0 -50.0\n2024-3 100.5 -50.0 - 50.5");
}

TEST_F(LedgerTest, ACancelledOrFailingImportStoresNothing)
{
    const qint64 card = addCard();
    // A card marked closed, so storing rows on it must fail.
    const qint64 closed = addCard({ .isLogout = 1, .name = u"旧卡" });
    BankImport import(db(), ledger);
    const BankTable table = BankFile::read(dataFile("bank-utf8.csv"));
    const ImportOptions options { .mapping = ColumnMapping::guess(table.headings) };

    const ImportCounts cancelled
        = import.store(card, import.analyse(table, options, card).rows, false, [](int done, int) { return done < 3; });
    EXPECT_EQ(cancelled.stored(), 0);
    // A closed card refuses the rows as the dialog does, and the rows before stay out too.
    EXPECT_THROW(import.store(closed, import.analyse(table, options, closed).rows, false), DatabaseError);
    // All three tables are empty after both attempts, so neither attempt left partial writes.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM Balance"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM RepaymentDetail"_s), 0);
}

} // namespace
