#include "importing/bankimport.h"

#include "ledgerfixture.h"
#include "store/dates.h"
#include "transactions/transactions.h"

#include <QTemporaryDir>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QString dataFile(const char *name)
{
    return QStringLiteral(IMPORT_DATA) + QString::fromUtf8(name);
}

std::optional<Money> amountOf(const char16_t *text)
{
    return Money::fromString(QString::fromUtf16(text));
}

TEST(ImportFieldsTest, AmountsAreReadExactlyOrRefused)
{
    const struct {
        const char16_t *text;
        const char16_t *expected; // nullptr: refused
    } cases[] = {
        { u"¥1,234.50", u"1234.50" },
        { u"￥1,234.50", u"1234.50" },
        { u"-88.00", u"-88.00" },
        { u"RMB 300", u"300" },
        { u"CNY300.10元", u"300.10" },
        { u"(12.30)", u"-12.30" },
        { u"12.30-", u"-12.30" },
        { u"+5", u"5" },
        { u"１２３.４５", u"123.45" },
        { u"0.1 ", u"0.1" },
        { u"12,345.60", u"12345.60" },
        { u"1.234,50", nullptr },
        { u"1,50", nullptr },
        { u"1234.567", nullptr },
        { u"-5-", nullptr },
        { u"(-5)", nullptr },
        { u"(+5)", nullptr },
        { u"+5-", nullptr },
        { u"nan", nullptr },
        { u"inf", nullptr },
        { u"1,23", nullptr },
        { u"12x", nullptr },
        { u"¥", nullptr },
        { u"", nullptr },
        { u"1e3", nullptr },
    };
    for (const auto &c : cases) {
        const auto read = ImportFields::parseAmount(QString::fromUtf16(c.text));
        if (c.expected)
            EXPECT_EQ(read, amountOf(c.expected)) << QString::fromUtf16(c.text).toStdString();
        else
            EXPECT_FALSE(read) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(ImportFieldsTest, DatesInTheFormsBanksWrite)
{
    const struct {
        const char16_t *text;
        const char16_t *expected; // stored form; nullptr: refused
    } cases[] = {
        { u"2024-04-02", u"2024-04-02 00:00:00" },
        { u"2024/4/2 18:30", u"2024-04-02 18:30:00" },
        { u"2024.04.02 18:30:05", u"2024-04-02 18:30:05" },
        { u"20240402", u"2024-04-02 00:00:00" },
        { u"2024年4月2日", u"2024-04-02 00:00:00" },
        { u"45384", u"2024-04-02 00:00:00" },
        { u"45387.5", u"2024-04-05 12:00:00" },
        { u"2024-02-30", nullptr },
        { u"2024-04-02 25:00", nullptr },
        { u"02/04/2024", nullptr },
        { u"", nullptr },
    };
    for (const auto &c : cases) {
        const QDateTime read = ImportFields::parseDate(QString::fromUtf16(c.text));
        if (c.expected)
            EXPECT_EQ(Dates::toDbText(read), QString::fromUtf16(c.expected)) << QString::fromUtf16(c.text).toStdString();
        else
            EXPECT_FALSE(read.isValid()) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(BankFileTest, CsvQuotesSeparatorsAndLineNumbers)
{
    const BankTable table = BankFile::readCsv(
        "\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\x9F\t\xE9\x87\x91\xE9\xA2\x9D\r\n\r\n2024-01-02\t\"1,5\"\"\nx\"\r\n2024-01-03\t7\r\n");
    EXPECT_EQ(table.headings, (QStringList { u"日期"_s, u"金额"_s }));
    ASSERT_EQ(table.rows.size(), 2);
    EXPECT_EQ(table.rows.at(0), (QStringList { u"2024-01-02"_s, u"1,5\"\nx"_s }));
    // The blank line and the line break inside the quotes still count as lines of the file.
    EXPECT_EQ(table.lineNumbers, (QList<int> { 3, 5 }));
}

TEST(BankFileTest, EmptyOrBrokenFilesAreRefusedWithAMessage)
{
    for (const char *name : { "empty.csv", "missing.csv" })
        EXPECT_THROW(BankFile::read(dataFile(name)), std::runtime_error) << name;
    QTemporaryDir dir;
    const QString notZip = dir.path() + u"/fake.xlsx"_s;
    QFile file(notZip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("交易日期,金额\n");
    file.close();
    EXPECT_THROW(BankFile::read(notZip), std::runtime_error);
}

TEST(ColumnMappingTest, GuessedFromCommonHeadingsAndRememberedByHeading)
{
    const QStringList headings = { u"交易日期"_s, u"记账日期"_s, u"交易摘要"_s, u"交易金额"_s, u"备注"_s };
    const ColumnMapping guessed = ColumnMapping::guess(headings);
    EXPECT_EQ(guessed, (ColumnMapping { .date = 0, .amount = 3, .description = 2, .remark = 4 }));
    EXPECT_EQ(ColumnMapping::guess({ u"记账日期"_s, u"商户名称"_s, u"支出"_s, u"收入"_s }),
        (ColumnMapping { .date = 0, .expense = 2, .income = 3, .description = 1 }));
    EXPECT_TRUE(ColumnMapping::guess({ u"甲"_s, u"乙"_s }).problem());

    QTemporaryDir dir;
    MappingStore store(dir.path() + u"/Cfg/"_s);
    ColumnMapping chosen = guessed;
    chosen.date = 1; // the user prefers the booking day
    store.save(u"招商银行"_s, headings, chosen);
    // The bank moved its columns: the headings still find them.
    const QStringList moved = { u"备注"_s, u"交易金额"_s, u"交易摘要"_s, u"记账日期"_s, u"交易日期"_s };
    EXPECT_EQ(store.load(u"招商银行"_s, moved),
        (ColumnMapping { .date = 3, .amount = 1, .description = 2, .remark = 0 }));
    EXPECT_FALSE(store.load(u"招商银行"_s, { u"交易日期"_s, u"金额"_s }));
    EXPECT_FALSE(store.load(u"工商银行"_s, headings));
    EXPECT_EQ(store.names(), QStringList { u"招商银行"_s });
}

class BankImportTest : public LedgerTest, public ::testing::WithParamInterface<const char *>
{
protected:
    Transactions transactions { db(), ledger };
    BankImport import { db(), ledger };

    qint64 enter(qint64 card, const QString &when, const char16_t *amount, const QString &title)
    {
        TransactionRecord record = transactions.newTransaction(2, card);
        record.balanceDate = Dates::dateTimeFromDbText(when);
        record.money = amountOf(amount);
        record.title = title;
        const auto failure = transactions.save(record);
        EXPECT_FALSE(failure) << failure->message.toStdString();
        return record.balanceId;
    }

    QStringList bills(qint64 card)
    {
        QStringList lines;
        Statement rows = db().prepare(u"SELECT BillYear, BillMonth, Money1, Money2, LastArreras, Retain FROM BillInfo"
                                      " WHERE CardID = ? ORDER BY BillYear, BillMonth"_s);
        rows.bindAll(card);
        while (rows.step()) {
            QStringList fields;
            for (int i = 0; i < 6; ++i)
                fields << rows.toText(i);
            lines << fields.join(u' ');
        }
        return lines;
    }
};

TEST_P(BankImportTest, ImportsNewRowsSkipsDuplicatesAndRefusesWhatItCannotRead)
{
    const qint64 card = addCard();
    const qint64 byHand = addCard({ .name = u"手工卡" });
    enter(card, u"2024-04-20 08:00:00"_s, u"50", u"已登记的消费"_s);

    const BankTable table = BankFile::read(dataFile(GetParam()));
    const ColumnMapping mapping = ColumnMapping::guess(table.headings);
    ASSERT_FALSE(mapping.problem());
    const QList<ImportRow> rows = import.analyse(table, mapping, card);

    using S = ImportRow::Status;
    ASSERT_EQ(rows.size(), 7);
    const struct {
        int line;
        S status;
        const char16_t *amount;
        const char16_t *reason;
    } expected[] = {
        { 2, S::New, u"1234.50", u"" },
        // Money back would raise the statement as a Balance row: it is left to the repayments.
        { 3, S::Refused, u"0", u"收入（还款或退款）不作为消费导入" },
        { 4, S::New, u"300", u"" },
        { 5, S::Duplicate, u"300", u"与文件第 4 行相同" },
        { 6, S::Refused, u"0", u"交易日期无法识别: 2024" },
        { 7, S::Duplicate, u"50", u"与已有的消费记录 1 相同" },
        { 8, S::Refused, u"0", u"金额无法识别: 12x" },
    };
    for (int i = 0; i < 7; ++i) {
        const ImportRow &row = rows.at(i);
        const auto &want = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(row.line, want.line);
        EXPECT_EQ(row.status, want.status);
        EXPECT_TRUE(*want.reason ? row.reason.contains(QString::fromUtf16(want.reason)) : row.reason.isEmpty())
            << row.reason.toStdString();
        if (want.status != S::Refused) {
            EXPECT_EQ(row.amount, *amountOf(want.amount));
        }
    }
    EXPECT_EQ(rows.at(0).description, u"超市购物"_s);
    EXPECT_EQ(rows.at(2).date.date(), QDate(2024, 4, 16));

    const ImportCounts counts = import.store(card, rows, false);
    EXPECT_EQ(counts.imported, 2);
    EXPECT_EQ(counts.duplicates, 2);
    EXPECT_EQ(counts.refused, 3);

    // The statements come out as when the rows are entered one by one in the dialog.
    enter(byHand, u"2024-04-20 08:00:00"_s, u"50", u"已登记的消费"_s);
    enter(byHand, Dates::toDbText(rows.at(0).date), u"1234.50", u"超市购物"_s);
    enter(byHand, Dates::toDbText(rows.at(2).date), u"300", u"加油站"_s);
    EXPECT_FALSE(bills(card).isEmpty());
    EXPECT_EQ(bills(card), bills(byHand));
    for (const QString &column : { u"Balance"_s, u"Integral"_s, u"ThisYearTimes"_s })
        EXPECT_EQ(cardMoney(card, column), cardMoney(byHand, column)) << column.toStdString();

    // A second import of the same file finds every readable row already stored.
    const QList<ImportRow> again = import.analyse(table, mapping, card);
    EXPECT_EQ(import.store(card, again, false).imported, 0);
    // Ticked duplicates are stored all the same.
    EXPECT_EQ(import.store(card, again, true).imported, 4);
}

INSTANTIATE_TEST_SUITE_P(Files, BankImportTest, ::testing::Values("bank-utf8.csv", "bank-gb18030.csv", "bank.xlsx"));

TEST_F(LedgerTest, ACancelledOrFailingImportStoresNothing)
{
    const qint64 card = addCard();
    const qint64 closed = addCard({ .isLogout = 1, .name = u"旧卡" });
    BankImport import(db(), ledger);
    const BankTable table = BankFile::read(dataFile("bank-utf8.csv"));
    const ColumnMapping mapping = ColumnMapping::guess(table.headings);

    const ImportCounts cancelled
        = import.store(card, import.analyse(table, mapping, card), false, [](int done, int) { return done < 3; });
    EXPECT_EQ(cancelled.imported, 0);
    // A closed card refuses the rows as the dialog does, and the rows before stay out too.
    EXPECT_THROW(import.store(closed, import.analyse(table, mapping, closed), false), DatabaseError);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM Balance"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo"_s), 0);
}

} // namespace
