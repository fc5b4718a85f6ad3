/*
 * Checks the column maps that each entity declares for its table. A round trip fills every
 * writable member with a distinct value, then inserts, finds, refills and updates, comparing every
 * declared column after each step. Loaded-only columns are read from the database but never
 * written. Further tests compare the declared columns with the schema, both through
 * missingDeclaredColumns and when DataModule connects to a file whose table lacks one.
 */
#include "shell/declaredtables.h"

#include "cards/cardaccounts.h"
#include "masterdata/customers.h"
#include "plans/installmentplans.h"
#include "plans/pointsexchanges.h"
#include "pos/posterminals.h"
#include "pos/savingscards.h"
#include "tools/notes.h"

#include "testdatabase.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A value of each member's type that differs per column and from the type's empty value, so a column
// bound in another column's place or left out shows.
void fill(QString &target, int seed) { target = u"值%1 '引号' 5%_"_s.arg(seed); }
// The int, qint64 and double overloads each keep seeds apart, and none of them gives zero even for
// seed 0.
void fill(int &target, int seed) { target = seed + 1; }
void fill(qint64 &target, int seed) { target = 1000 + seed; }
void fill(double &target, int seed) { target = 0.0025 * (seed + 1); }
// The base amount has four decimals plus whole yuan per seed, so the comparison also covers
// amounts finer than a cent.
void fill(Money &target, int seed) { target = *Money::fromString(u"1234.5678"_s) + Money::fromYuan(seed); }
void fill(QDate &target, int seed) { target = QDate(2024, 1, 1).addDays(seed); }
// The seconds follow the seed, so seeds up to 59 stay valid times.
void fill(QDateTime &target, int seed) { target = QDateTime(QDate(2024, 2, 3), QTime(4, 5, seed)); }
// An optional member is given a value of its inner type, so it is never left empty.
template<typename T>
void fill(std::optional<T> &target, int seed)
{
    T value{};
    fill(value, seed);
    target = value;
}

// The seed grows by one per writable column, so no two columns share a value. Loaded-only columns
// are skipped and keep their default-constructed values.
template<typename Record>
void fillAll(const RecordMap<Record> &map, Record &record, int seed)
{
    for (const auto &column : map.columns()) {
        if (column.kind != FieldKind::LoadedOnly)
            std::visit([&](auto member) { fill(record.*member, seed++); }, column.member);
    }
}

// Every declared column read back as written; the loaded-only ones as the database holds them.
template<typename Record>
void expectSame(const RecordMap<Record> &map, const Record &expected, const Record &loaded)
{
    // The column name is streamed into any failure, so a mismatch names the column.
    for (const auto &column : map.columns()) {
        std::visit([&](auto member) { EXPECT_EQ(loaded.*member, expected.*member) << column.name.toStdString(); },
                   column.member);
    }
}

template<typename Record>
std::function<void(Database &)> roundTrip(const RecordMap<Record> &map)
{
    // Returned as a function so that maps of different record types fit in one array and run
    // against one database.
    return [&map](Database &db) {
        SCOPED_TRACE(map.table().toStdString());
        Record record;
        // Seed 0 is used for the insert and seed 7 for the update. Each column gets i and then 7 +
        // i, so every column changes and an update that skips one shows.
        fillAll(map, record, 0);
        map.insert(db, record);
        // insert is expected to set the key on the record; zero means it did not.
        ASSERT_NE(map.keyOf(record), 0);
        std::optional<Record> loaded = map.find(db, map.keyOf(record));
        ASSERT_TRUE(loaded);
        expectSame(map, record, *loaded);

        fillAll(map, record, 7);
        map.update(db, record);
        loaded = map.find(db, map.keyOf(record));
        ASSERT_TRUE(loaded);
        expectSame(map, record, *loaded);
        // Looking up the next key finds nothing, so find does not return an unrelated row.
        EXPECT_FALSE(map.find(db, map.keyOf(record) + 1));
    };
}

TEST(DeclaredTables, EveryEntityReadsBackWhatItStored)
{
    TestDatabase store;
    // All seven entities run one after another against the same database.
    const std::function<void(Database &)> entities[] = {
        roundTrip(CardAccounts::columns()),    roundTrip(Customers::columns()),
        roundTrip(SavingsCards::columns()),    roundTrip(PointsExchanges::columns()),
        roundTrip(InstallmentPlans::columns()), roundTrip(NoteBook::columns()),
        roundTrip(PosTerminals::columns()),
    };
    for (const auto &entity : entities)
        entity(store.db());
}

TEST(DeclaredTables, LoadedOnlyColumnsAreReadButNeverWritten)
{
    TestDatabase store;
    const auto &map = Customers::columns();
    CustomerRecord holder;
    holder.customerName = u"张三"_s;
    // cardNo is loaded-only for customers, so insert must not store it.
    holder.cardNo = u"6222"_s; // card data: no screen edits it
    map.insert(store.db(), holder);
    // After the insert the card number reads back empty, although the record held one.
    EXPECT_EQ(map.find(store.db(), holder.customerId)->cardNo, QString());

    // Writing the loaded-only columns through SQL shows that find reads them, including the money
    // column.
    store.db().prepare(u"UPDATE CustomerInfo SET CardNo = '6225', AmountOfCard = 5000 WHERE CustomerID = ?"_s)
            .bindAll(holder.customerId)
            .run();
    CustomerRecord loaded = *map.find(store.db(), holder.customerId);
    EXPECT_EQ(loaded.cardNo, u"6225"_s);
    EXPECT_EQ(loaded.amountOfCard, Money::fromYuan(5000));
    // Changing the loaded-only field and calling update leaves the stored value unchanged.
    loaded.cardNo = u"9999"_s;
    map.update(store.db(), loaded);
    EXPECT_EQ(map.find(store.db(), holder.customerId)->cardNo, u"6225"_s);
}

TEST(DeclaredTables, TheDatabaseHasEveryDeclaredColumn)
{
    TestDatabase store;
    EXPECT_EQ(missingDeclaredColumns(store.db(), declaredTables()), QStringList());
    // A column missing from the schema is reported as Table.Column; columns that exist are not
    // listed.
    EXPECT_EQ(missingDeclaredColumns(store.db(), {{u"NoteMain"_s, {u"NoteID"_s, u"Subject"_s, u"Mood"_s}}}),
              QStringList{u"NoteMain.Mood"_s});
}

TEST(DeclaredTables, AFileWithoutADeclaredColumnIsRefusedAtConnect)
{
    // Reconnecting opens the database from its path, so this test needs a file database.
    LUMO_FILE_ONLY("reconnects to the file");
    TestDatabase store;
    // The table is rebuilt with only two columns, which drops the declared Owner column among
    // others.
    store.db().exec(u"DROP TABLE SavingsCard;"
                    " CREATE TABLE SavingsCard (CardID INTEGER PRIMARY KEY AUTOINCREMENT, CardNo TEXT)"_s);
    DataModule data;
    const DataModule::ConnectResult result = data.ConnectDatabase(store.databasePath());
    EXPECT_FALSE(result.connected);
    EXPECT_EQ(result.message, DataModule::CannotConnectMessage);
    // The detail names the missing column, and the failed connection leaves the database closed.
    EXPECT_TRUE(result.detail.contains(u"SavingsCard.Owner"_s)) << result.detail.toStdString();
    EXPECT_FALSE(data.db().isOpen());
}

} // namespace
