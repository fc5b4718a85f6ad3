/*
 * Tests customer master data. Birth dates are read from identity numbers, and `save` refuses texts
 * that are empty or too long with a message naming the field. Code lists apply the same limits on
 * check, insert and update. The tests also check that saving a customer leaves card columns
 * untouched, that searches treat quotes and percent signs literally, and that removing a customer
 * leaves cards alone. `CustomersTest` owns a `TestDatabase` and a `Customers` bound to it. `add`
 * and `found` set up and query rows for the search tests.
 */
#include "masterdata/codelists.h"
#include "masterdata/customers.h"

#include "testdatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One identity number and the birth date expected from it.
struct BirthDateCase
{
    const char16_t *idCard;
    QDate expected; // invalid: no date
};

class BirthDateTest : public ::testing::TestWithParam<BirthDateCase>
{
};

TEST_P(BirthDateTest, ReadsTheDateInsideTheNumber)
{
    const BirthDateCase c = GetParam();
    // Returns an empty optional whenever no valid date can be read.
    const std::optional<QDate> date = Customers::birthDateFromIdCard(QString::fromUtf16(c.idCard));
    if (c.expected.isValid()) {
        ASSERT_TRUE(date);
        EXPECT_EQ(*date, c.expected);
    } else {
        EXPECT_FALSE(date);
    }
}

// In 18-character numbers the date is characters 7 to 14 as YYYYMMDD, and a final X is accepted.
// In 15-character numbers it is YYMMDD, so 850312 reads as 1985-03-12. Surrounding blanks are
// ignored. A wrong length, an impossible date, year 0 or a non-digit gives no date.
INSTANTIATE_TEST_SUITE_P(IdentityNumbers, BirthDateTest,
        ::testing::Values(
                BirthDateCase{u"110105198503121234", QDate(1985, 3, 12)},
                BirthDateCase{u"11010519850312123X", QDate(1985, 3, 12)},
                BirthDateCase{u"110105850312123", QDate(1985, 3, 12)},
                BirthDateCase{u"  110105198503121234 ", QDate(1985, 3, 12)}, // blanks around it
                BirthDateCase{u"11010519850312123", QDate()},                 // 17 characters
                BirthDateCase{u"110105198513121234", QDate()},                // month 13
                BirthDateCase{u"110105198502301234", QDate()},                // 30 February
                BirthDateCase{u"110105000003121234", QDate()},                // year 0
                BirthDateCase{u"1101051985-3121234", QDate()},                // not digits
                BirthDateCase{u"", QDate()}));

class CustomersTest : public ::testing::Test
{
protected:
    // Saves a customer, expecting no refusal, and returns the id `save` filled in. The card number
    // goes in by SQL because `save` does not write that column.
    qint64 add(const QString &name, const QString &cardNo = {}, const QString &idCard = {})
    {
        CustomerRecord c;
        c.customerName = name;
        c.idCard = idCard;
        EXPECT_TRUE(customers.save(c).isEmpty());
        if (!cardNo.isEmpty())
            fixture.db().prepare(u"UPDATE CustomerInfo SET CardNo = ? WHERE CustomerID = ?"_s)
                    .bindAll(cardNo, c.customerId)
                    .run();
        return c.customerId;
    }

    // Runs the customer list query through `filter` and returns the matching ids in the order the
    // list yields them.
    QList<qint64> found(const ListFilter &filter)
    {
        ListReader reader(fixture.db(), Customers::listQuery(), {});
        reader.setFilter(filter);
        const ListTable table = reader.readAll({u"CustomerID"_s});
        QList<qint64> ids;
        for (int row = 0; row < int(table.rows.size()); ++row)
            ids.append(table.value(row, u"CustomerID"_s).toLongLong());
        return ids;
    }

    TestDatabase fixture;
    Customers customers{fixture.db()};
};

// The empty name is refused before anything is written, and the record stays new. A name of only
// blanks passes this check.
TEST_F(CustomersTest, AnEmptyNameIsRefusedABlankOneIsNot)
{
    CustomerRecord empty;
    EXPECT_EQ(customers.save(empty), u"姓名不能为空,请输入!"_s);
    EXPECT_TRUE(empty.isNew());
    EXPECT_EQ(fixture.db().scalarInt(u"SELECT COUNT(*) FROM CustomerInfo"_s), 0);

    CustomerRecord blanks;
    blanks.customerName = u"  "_s;
    EXPECT_TRUE(customers.save(blanks).isEmpty());
    EXPECT_FALSE(blanks.isNew());
}

// Each field is tried one character over its column width, which must be refused with that field's
// message and no id assigned. It is then tried at exactly the width, which must be saved and read
// back unchanged. Only the accepted saves add rows, so the table ends with one row per case.
TEST_F(CustomersTest, TextsLongerThanTheirColumnAreRefusedNamingTheField)
{
    struct Case
    {
        QString CustomerRecord::*field;
        int width;
        QString refusal;
    };
    const Case cases[] = {
        {&CustomerRecord::customerName, 50, u"姓名不能超过50个字符"_s},
        {&CustomerRecord::sex, 2, u"性别不能超过2个字符"_s},
        {&CustomerRecord::residentialAddress, 120, u"现居住地不能超过120个字符"_s},
        {&CustomerRecord::mobilePhone, 30, u"手机号码不能超过30个字符"_s},
        {&CustomerRecord::email, 100, u"邮箱不能超过100个字符"_s},
        {&CustomerRecord::remark, 255, u"备注不能超过255个字符"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        CustomerRecord tooLong;
        tooLong.customerName = u"张三"_s;
        tooLong.*c.field = QString(c.width + 1, u'字');
        EXPECT_EQ(customers.save(tooLong), c.refusal);
        EXPECT_TRUE(tooLong.isNew());

        CustomerRecord full = tooLong;
        full.*c.field = QString(c.width, u'字');
        ASSERT_TRUE(customers.save(full).isEmpty());
        EXPECT_EQ(customers.load(full.customerId).*c.field, full.*c.field);
    }
    EXPECT_EQ(fixture.db().scalarInt(u"SELECT COUNT(*) FROM CustomerInfo"_s), int(std::size(cases)));
}

// Every other column gets a one-character placeholder. The column under test must fail `check`
// with its own index and message. It must also fail `insert` and `update` with `DatabaseError`
// without touching the table, and must round-trip at exactly its width.
TEST_F(CustomersTest, CodeListsRefuseATextLongerThanItsColumnNamingIt)
{
    struct Case
    {
        const CodeList *list;
        int column;
        int width;
        QString refusal;
    };
    const Case cases[] = {
        {&CodeList::banks(), 0, 120, u"银行名称不能超过120个字符"_s},
        {&CodeList::currencies(), 0, 100, u"币种名称不能超过100个字符"_s},
        {&CodeList::currencies(), 1, 255, u"备注不能超过255个字符"_s},
        {&CodeList::swipers(), 0, 50, u"刷卡人不能超过50个字符"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        QStringList values(c.list->columns.size(), u"名"_s);
        values[c.column] = QString(c.width + 1, u'字');
        const auto failure = c.list->check(values);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->column, c.column);
        EXPECT_EQ(failure->message, c.refusal);
        const QString countSql = u"SELECT COUNT(*) FROM "_s + c.list->table;
        const int before = fixture.db().scalarInt(countSql);
        EXPECT_THROW(c.list->insert(fixture.db(), values), DatabaseError);
        EXPECT_EQ(fixture.db().scalarInt(countSql), before);

        values[c.column] = QString(c.width, u'字');
        const qint64 key = c.list->insert(fixture.db(), values);
        EXPECT_EQ(c.list->load(fixture.db(), key), values);
        values[c.column] += u'字';
        EXPECT_THROW(c.list->update(fixture.db(), key, values), DatabaseError);
        EXPECT_EQ(c.list->load(fixture.db(), key)[c.column].size(), c.width);
    }
}

TEST_F(CustomersTest, SavingKeepsTheCardDataNoScreenEdits)
{
    CustomerRecord c;
    c.customerName = u"赵六"_s;
    c.sex = u"男"_s;
    c.birthDay = QDate(1985, 3, 12);
    c.operatorName = u"小李"_s;
    ASSERT_TRUE(customers.save(c).isEmpty());
    // The card columns are set behind `save`'s back to see whether `load` and a later `save` keep
    // them.
    fixture.db().prepare(u"UPDATE CustomerInfo SET CardNo = '4392', BillDate = 8, AmountOfCard = 20000"
                         " WHERE CustomerID = ?"_s).bindAll(c.customerId).run();

    CustomerRecord loaded = customers.load(c.customerId);
    EXPECT_EQ(loaded.sex, u"男"_s);
    EXPECT_EQ(loaded.birthDay, QDate(1985, 3, 12));
    EXPECT_EQ(loaded.operatorName, u"小李"_s);
    EXPECT_EQ(loaded.billDate, 8);
    // No pay date was ever set, so the optional stays empty.
    EXPECT_FALSE(loaded.payDate);

    loaded.mobilePhone = u"13800000000"_s;
    loaded.cardNo.clear(); // the dialog does not own it
    ASSERT_TRUE(customers.save(loaded).isEmpty());
    const CustomerRecord again = customers.load(c.customerId);
    EXPECT_EQ(again.mobilePhone, u"13800000000"_s);
    // The card number survives although the record sent to `save` had it cleared. The single row
    // shows the second save updated rather than inserted.
    EXPECT_EQ(again.cardNo, u"4392"_s);
    EXPECT_EQ(again.amountOfCard, Money::fromYuan(20000));
    EXPECT_EQ(fixture.db().scalarInt(u"SELECT COUNT(*) FROM CustomerInfo"_s), 1);
}

TEST_F(CustomersTest, SearchesMatchQuotesLiterally)
{
    const qint64 quote = add(u"O'Neil"_s);
    const qint64 card = add(u"钱七"_s, u"6222'88"_s);
    const qint64 id = add(u"孙八"_s, {}, u"110105198503121234"_s);
    const qint64 nameless = add(u" "_s);

    // The empty filter lists everyone in insertion order.
    EXPECT_EQ(found(Customers::listFilter({})), QList<qint64>({quote, card, id, nameless}));
    // A lone quote matches both the name and the card number containing one, so the quote is
    // matched as text. `o'n` finding `O'Neil` shows the match ignores case.
    EXPECT_EQ(found(Customers::listFilter(u"'"_s)), QList<qint64>({quote, card}));
    EXPECT_EQ(found(Customers::listFilter(u"o'n"_s)), QList<qint64>({quote}));
    EXPECT_EQ(found(Customers::listFilter(u"19850312"_s)), QList<qint64>({id}));
    // `%` finds nothing, so it is not taken as a wildcard.
    EXPECT_EQ(found(Customers::listFilter(u"%"_s)), QList<qint64>());
    // The picker looks at names and card numbers, not identity numbers.
    EXPECT_EQ(found(Customers::pickerFilter(u"'"_s)), QList<qint64>({quote, card}));
    EXPECT_EQ(found(Customers::pickerFilter(u"19850312"_s)), QList<qint64>());
}

TEST_F(CustomersTest, DeletingAHolderLeavesCardsAlone)
{
    const qint64 holder = add(u"周九"_s);
    fixture.db().exec(u"INSERT INTO CreditCardInfo (CardName, Owner) VALUES ('卡', '周九')"_s);
    // The card's `Owner` holds the customer's name, yet removing the customer leaves that card row
    // in place.
    customers.remove(holder);
    EXPECT_EQ(fixture.db().scalarInt(u"SELECT COUNT(*) FROM CustomerInfo"_s), 0);
    EXPECT_EQ(fixture.db().scalarInt(u"SELECT COUNT(*) FROM CreditCardInfo WHERE Owner = '周九'"_s), 1);
}

} // namespace
