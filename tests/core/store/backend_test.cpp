// The same behaviours of Database, Statement and Transaction on the embedded file and, when
// LUMOCARD_TEST_SERVER names a PostgreSQL database, on the server.

#include "shell/declaredtables.h"
#include "store/apartreads.h"
#include "store/database.h"
#include "store/datamodule.h"
#include "store/dbkey.h"
#include "store/pgbackend.h"
#include "store/pgdialect.h"
#include "store/schema.h"
#include "store/upgrade.h"

#include <QCoreApplication>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

enum class Backend { File, Server };

QString testServer()
{
    return qEnvironmentVariable("LUMOCARD_TEST_SERVER");
}

// The test server's URI with every connection working in `schema` (kept across reconnects).
QString uriInSchema(const QString &schema)
{
    QUrl url(testServer());
    QUrlQuery query(url);
    query.addQueryItem(u"options"_s, u"-c search_path="_s + schema);
    url.setQuery(query);
    return url.toString();
}

class BackendTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::File) {
            ASSERT_TRUE(m_dir.isValid());
            m_path = m_dir.filePath(u"backend.db"_s);
            db.open(m_path, databaseKey(), true);
            return;
        }
        if (testServer().isEmpty())
            GTEST_SKIP() << "LUMOCARD_TEST_SERVER is not set";
        static int fixture = 0;
        m_schema = u"lumo_backend_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++fixture);
        Database admin;
        admin.openServer(testServer());
        admin.exec(u"DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1"_s.arg(m_schema));
        db.openServer(uriInSchema(m_schema));
    }

    void TearDown() override
    {
        db.close();
        if (!m_schema.isEmpty()) {
            Database admin;
            admin.openServer(testServer());
            admin.exec(u"DROP SCHEMA IF EXISTS %1 CASCADE"_s.arg(m_schema));
        }
    }

    // A second connection to the same database.
    void openSecond(Database &other)
    {
        if (GetParam() == Backend::File)
            other.open(m_path, databaseKey());
        else
            other.openServer(uriInSchema(m_schema));
    }

    void createValues()
    {
        db.exec(u"CREATE TABLE Vals ("_s
                + db.dialect().columnDefinitions(u"ID KEY, Name TEXT, Amount MONEY, Day DATE, Data BYTES,"
                                                 " Count INTEGER, Ratio REAL"_s)
                + u')');
    }

    qint64 count(const QString &table) { return db.scalarInt(u"SELECT COUNT(*) FROM "_s + table); }

    Database db;
    QTemporaryDir m_dir;
    QString m_path;
    QString m_schema;
};

std::string backendName(const ::testing::TestParamInfo<Backend> &info)
{
    return info.param == Backend::File ? "File" : "Server";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Backends, BackendTest, ::testing::Values(Backend::File, Backend::Server), backendName);

TEST_P(BackendTest, EveryTypeRoundTripsExactly)
{
    createValues();
    struct Row
    {
        QString name;
        Money amount;
        QDateTime day;
        QByteArray data;
        qint64 count;
        double ratio;
    };
    const QList<Row> rows = {
        {u"张三的卡 'quoted' \"名\" ?"_s, Money::fromUnits(1), QDateTime({2024, 2, 29}, {23, 59, 59}),
         QByteArray("\0\x01\xff\x80 bytes", 11), 1, 0.6},
        {u""_s, Money::fromUnits(1'234'567'890'123'456LL), QDateTime({1999, 12, 31}, {0, 0}), QByteArray("x"),
         -9'000'000'000'000LL, -1.25},
        {u"负数"_s, Money::fromUnits(-123'456'789), QDateTime({2024, 1, 1}, {12, 30, 5}), QByteArray(1000, '\0'), 0,
         1e-9},
    };
    Statement insert = db.prepare(u"INSERT INTO Vals (Name, Amount, Day, Data, Count, Ratio) VALUES (?, ?, ?, ?, ?, ?)"_s);
    for (const Row &row : rows) {
        insert.reset();
        insert.bindAll(row.name, row.amount, row.day, row.data, row.count, row.ratio).run();
    }
    db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s).bindAll(Statement::Null{}).run();

    Statement read = db.prepare(u"SELECT Name, Amount, Day, Data, Count, Ratio FROM Vals WHERE Amount IS NOT NULL"
                                " ORDER BY ID"_s);
    for (const Row &row : rows) {
        ASSERT_TRUE(read.step());
        EXPECT_EQ(read.toText(0), row.name);
        EXPECT_EQ(read.toMoney(1), row.amount) << read.toText(1).toStdString();
        EXPECT_EQ(read.toDateTime(2), row.day);
        EXPECT_EQ(read.toDate(u"Day"_s), row.day.date());
        EXPECT_EQ(read.toBytes(3), row.data);
        EXPECT_EQ(read.storedType(3), Statement::StoredType::Blob);
        EXPECT_EQ(read.toInt(4), row.count);
        EXPECT_EQ(read.storedType(4), Statement::StoredType::Integer);
        EXPECT_DOUBLE_EQ(read.toDouble(5), row.ratio);
        EXPECT_EQ(read.textBytes(0), row.name.toUtf8());
    }
    EXPECT_FALSE(read.step());

    Statement empty = db.prepare(u"SELECT Name, Amount, Day, Data, Count FROM Vals WHERE Amount IS NULL"_s);
    ASSERT_TRUE(empty.step());
    for (int column = 0; column < 5; ++column) {
        EXPECT_TRUE(empty.isNull(column)) << column;
        EXPECT_EQ(empty.storedType(column), Statement::StoredType::Null) << column;
    }
    EXPECT_EQ(empty.toText(0), u""_s);
    EXPECT_EQ(empty.toMoney(1), Money());
    EXPECT_FALSE(empty.toDate(2).isValid());
    EXPECT_TRUE(empty.toBytes(3).isEmpty());
    EXPECT_EQ(empty.toInt(4), 0);

    // Sums of amounts stay exact: ten tenths are one.
    db.exec(u"DELETE FROM Vals"_s);
    for (int i = 0; i < 10; ++i)
        db.prepare(u"INSERT INTO Vals (Amount) VALUES (?)"_s).bindAll(Money::fromUnits(1000)).run();
    EXPECT_EQ(db.scalarInt(u"SELECT "_s + db.dialect().exactSum(u"Amount"_s) + u" FROM Vals"_s), 10000);
    EXPECT_EQ(db.changes(), 1);
    db.prepare(u"UPDATE Vals SET Count = ? WHERE Amount = ?"_s).bindAll(3, Money::fromUnits(1000)).run();
    EXPECT_EQ(db.changes(), 10);
}

TEST_P(BackendTest, QuestionMarksInQuotedTextAreNoParameters)
{
    Statement select = db.prepare(u"SELECT '?', CAST(? AS TEXT) -- what?\n, 'it''s ?'"_s);
    select.bindAll(u"值"_s);
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.toText(0), u"?"_s);
    EXPECT_EQ(select.toText(1), u"值"_s);
    EXPECT_EQ(select.toText(2), u"it's ?"_s);
}

TEST_P(BackendTest, NamesSortInPinyinOrder)
{
    if (db.isServer())
        db.exec(PgDialect::createPinyinCollation());
    createValues();
    for (const QString &name : {u"张三"_s, u"卡10"_s, u"李娜"_s, u"卡2"_s, u"阿明"_s})
        db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s).bindAll(name).run();
    Statement sorted = db.prepare(u"SELECT Name FROM Vals ORDER BY Name"_s + db.dialect().pinyinOrder());
    QStringList names;
    while (sorted.step())
        names << sorted.toText(0);
    EXPECT_EQ(names, (QStringList{u"阿明"_s, u"卡2"_s, u"卡10"_s, u"李娜"_s, u"张三"_s}));
}

TEST_P(BackendTest, NestedTransactionsRollBackTheirOwnPart)
{
    createValues();
    {
        Transaction outer(db);
        db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s).bindAll(u"kept"_s).run();
        {
            Transaction inner(db);
            db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s).bindAll(u"undone"_s).run();
        }
        // A failed statement inside a savepoint leaves the outer transaction usable.
        try {
            Transaction inner(db);
            db.exec(u"INSERT INTO NoSuchTable VALUES (1)"_s);
            inner.commit();
            ADD_FAILURE() << "the insert into a missing table succeeded";
        } catch (const DatabaseError &) {
        }
        db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s).bindAll(u"after"_s).run();
        outer.commit();
    }
    try {
        Transaction failing(db);
        db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s).bindAll(u"lost"_s).run();
        throw Invalid(u"Name"_s, u"refused"_s);
    } catch (const Invalid &) {
    }
    Statement names = db.prepare(u"SELECT Name FROM Vals ORDER BY ID"_s);
    QStringList kept;
    while (names.step())
        kept << names.toText(0);
    EXPECT_EQ(kept, (QStringList{u"kept"_s, u"after"_s}));
}

TEST_P(BackendTest, DeferredWritesAreSeenInOrderAndTheirFailureUndoesTheTransaction)
{
    createValues();
    db.exec(u"CREATE UNIQUE INDEX UX_Vals_Name ON Vals (Name)"_s);
    // More than a server is sent at once before the answers are read.
    constexpr int Rows = 1200;
    {
        Transaction transaction(db);
        Statement insert = db.prepare(u"INSERT INTO Vals (Name, Count) VALUES (?, ?)"_s);
        for (int row = 1; row <= Rows; ++row) {
            insert.reset();
            insert.bindAll(u"行%1"_s.arg(row), row);
            insert.runDeferred();
        }
        Statement raise = db.prepare(u"UPDATE Vals SET Count = Count * 10 WHERE Count > ?"_s);
        raise.bindAll(Rows - 2);
        raise.runDeferred();
        EXPECT_EQ(db.scalarInt(u"SELECT SUM(Count) FROM Vals"_s), qint64(Rows) * (Rows + 1) / 2 + 9 * (2 * Rows - 1));
        transaction.commit();
    }

    // A duplicate among deferred writes fails the command by its commit at the latest, and none of
    // its writes stay; the connection goes on working.
    const auto failingCommand = [&](bool rolledBackUnread) {
        Transaction transaction(db);
        Statement insert = db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s);
        for (const QString &name : {u"新一"_s, u"行7"_s, u"新二"_s}) {
            insert.reset();
            insert.bindAll(name);
            insert.runDeferred();
        }
        if (rolledBackUnread)
            throw Invalid(u"Name"_s, u"refused"_s);
        transaction.commit();
    };
    EXPECT_THROW(failingCommand(false), DatabaseError);
    EXPECT_THROW(failingCommand(true), DatabaseError); // on a server the rollback comes first
    EXPECT_EQ(count(u"Vals"_s), Rows);
    EXPECT_FALSE(db.hasRow(u"SELECT 1 FROM Vals WHERE Name IN (?, ?)"_s, u"新一"_s, u"新二"_s));
    db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s).bindAll(u"新一"_s).run();
    EXPECT_EQ(count(u"Vals"_s), Rows + 1);
}

TEST_P(BackendTest, AReadApartSeesWhatThisConnectionCommitted)
{
    static int argc = 1;
    static char name[] = "store_tests";
    static char *argv[] = {name, nullptr};
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    createValues();
    {
        Transaction transaction(db);
        for (const QString &value : {u"一"_s, u"二"_s, u"三"_s})
            db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s).bindAll(value).run();
        transaction.commit();
    }
    QObject receiver;
    ApartReads reads(db, &receiver);
    ASSERT_TRUE(reads.available());
    std::optional<qint64> delivered;
    reads.start<qint64>([](Database &other) { return other.scalarInt(u"SELECT COUNT(*) FROM Vals"_s); },
                        [&](std::optional<qint64> rows) { delivered = rows.value_or(-1); });
    reads.waitForDone();
    EXPECT_EQ(delivered, 3);
}

TEST_P(BackendTest, FailuresAreTyped)
{
    // The server's words read as the file's do: one line, without a severity, the statement's
    // position or a hint.
    const auto expectPlainMessage = [&](const DatabaseError &error, const QString &onFile, const QString &onServer) {
        const QString text = error.message();
        EXPECT_TRUE(text.contains(db.isServer() ? onServer : onFile)) << text.toStdString();
        EXPECT_FALSE(text.contains(u'\n') || text.contains(u"ERROR:"_s)) << text.toStdString();
    };
    createValues();
    db.exec(u"CREATE UNIQUE INDEX UX_Vals_Name ON Vals (Name)"_s);
    db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s).bindAll(u"一"_s).run();
    try {
        db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s).bindAll(u"一"_s).run();
        ADD_FAILURE() << "a duplicate passed the unique index";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(dynamic_cast<const Conflict *>(&error), nullptr);
        EXPECT_EQ(error.code(), 19); // a constraint failure, as the file reports it
        EXPECT_FALSE(error.connectionLost());
        // On the server the detail names the row.
        expectPlainMessage(error, u"UNIQUE constraint failed: Vals.Name"_s,
                           u"duplicate key value violates unique constraint \"ux_vals_name\": Key (name)=(一) already exists."_s);
    }
    try {
        db.prepare(u"SELECT Name,\nFROM Vals"_s);
        ADD_FAILURE() << "a syntax error was prepared";
    } catch (const DatabaseError &error) {
        expectPlainMessage(error, u"near \"FROM\": syntax error"_s, u"syntax error at or near \"FROM\""_s);
    }

    // A row another connection is writing: after the wait, Conflict (try again later).
    Database other;
    openSecond(other);
    Transaction writing(other);
    other.prepare(u"UPDATE Vals SET Count = 1 WHERE Name = ?"_s).bindAll(u"一"_s).run();
    db.setBusyTimeout(50);
    EXPECT_THROW(
            {
                Transaction transaction(db);
                db.prepare(u"UPDATE Vals SET Count = 2 WHERE Name = ?"_s).bindAll(u"一"_s).run();
                transaction.commit();
            },
            Conflict);
}

TEST_P(BackendTest, InsertedKeysAndUpserts)
{
    createValues();
    const QString insert = u"INSERT INTO Vals (Name) VALUES (?)"_s + db.dialect().returningKey(u"ID"_s);
    Statement first = db.prepare(insert);
    first.bindAll(u"甲"_s);
    const qint64 firstKey = db.insertedKey(first);
    EXPECT_GT(firstKey, 0);
    Statement second = db.prepare(insert);
    second.bindAll(u"乙"_s);
    const qint64 secondKey = db.insertedKey(second);
    EXPECT_GT(secondKey, firstKey);
    EXPECT_EQ(db.lastInsertId(), secondKey);

    // A given key is kept, as a copy of another database needs.
    db.prepare(u"INSERT INTO Vals (ID, Name) VALUES (?, ?)"_s).bindAll(1000, u"丙"_s).run();
    EXPECT_EQ(db.scalarInt(u"SELECT ID FROM Vals WHERE Name = ?"_s, u"丙"_s), 1000);

    db.exec(u"CREATE TABLE Marks ("_s + db.dialect().columnDefinitions(u"Name TEXT PRIMARY KEY, Count INTEGER"_s) + u')');
    const QString upsert = db.dialect().upsert(u"Marks"_s, {u"Name"_s, u"Count"_s}, {u"Name"_s});
    db.prepare(upsert).bindAll(u"甲"_s, 1).run();
    db.prepare(upsert).bindAll(u"甲"_s, 2).run();
    db.prepare(upsert).bindAll(u"乙"_s, 3).run();
    EXPECT_EQ(count(u"Marks"_s), 2);
    EXPECT_EQ(db.scalarInt(u"SELECT Count FROM Marks WHERE Name = ?"_s, u"甲"_s), 2);
}

TEST_P(BackendTest, SchemaIsCreatedUpgradedAndInspected)
{
    if (db.isServer()) {
        TemplateSchema::createOnServer(db);
        EXPECT_THROW(TemplateSchema::createOnServer(db), DatabaseError); // no longer empty
    } else {
        TemplateSchema::create(db);
        UpgradeSchema(db);
    }
    UpgradeSchema(db); // a second run finds nothing to do
    EXPECT_EQ(missingDeclaredColumns(db, declaredTables()), QStringList());
    EXPECT_TRUE(db.tableExists(u"creditcardinfo"_s));
    EXPECT_FALSE(db.tableExists(u"NoSuchTable"_s));
    EXPECT_TRUE(db.columnExists(u"Balance"_s, u"totalrate"_s));
    EXPECT_EQ(db.indexColumns(u"IX_Balance_Card_Date"_s).size(), 4);
    EXPECT_TRUE(db.indexColumns(u"IX_NoSuchIndex"_s).isEmpty());
    EXPECT_EQ(db.scalarInt(u"SELECT COUNT(*) FROM DaysDic WHERE DayID > 100"_s), 16);

    // Amounts keep their four decimals and keys are the engine's own.
    Statement card = db.prepare(u"INSERT INTO CreditCardInfo (CardName, Overdraft, SendDate) VALUES (?, ?, ?)"_s
                                + db.dialect().returningKey(u"CardID"_s));
    card.bindAll(u"招行卡"_s, Money::fromUnits(123'456'789), QDate(2024, 3, 1));
    const qint64 cardId = db.insertedKey(card);
    Statement read = db.prepare(u"SELECT Overdraft, SendDate FROM CreditCardInfo WHERE CardID = ?"_s);
    read.bindAll(cardId);
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.toMoney(0), Money::fromUnits(123'456'789));
    EXPECT_EQ(read.toDate(1), QDate(2024, 3, 1));

    if (db.isServer()) {
        DataModule data;
        const DataModule::ConnectResult result = data.ConnectServer(uriInSchema(m_schema));
        EXPECT_TRUE(result.connected) << result.detail.toStdString();
        EXPECT_TRUE(data.db().isServer());
    }
}

TEST_P(BackendTest, ALostServerConnectionFailsTheCommandAndReconnects)
{
    if (!db.isServer())
        GTEST_SKIP() << "a server connection only";
    createValues();
    const qint64 backend = db.scalarInt(u"SELECT pg_backend_pid()"_s);
    Database other;
    openSecond(other);
    // Waits until the connection's server process has ended.
    const auto cutOff = [&](qint64 process) {
        other.prepare(u"SELECT pg_terminate_backend(CAST(? AS integer), 5000)"_s).bindAll(process).run();
    };

    try {
        Transaction transaction(db);
        db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s).bindAll(u"half"_s).run();
        cutOff(backend);
        db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s).bindAll(u"half"_s).run();
        transaction.commit();
        ADD_FAILURE() << "the command went on after the connection was cut";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.connectionLost()) << error.message().toStdString();
        EXPECT_FALSE(error.message().contains(u'\n') || error.message().contains(u"FATAL:"_s))
                << error.message().toStdString();
    }
    EXPECT_EQ(count(u"Vals"_s), 0); // reconnected; nothing of the command was written
    EXPECT_NE(db.scalarInt(u"SELECT pg_backend_pid()"_s), backend);

    // Cut while idle, the next command begins on a new connection.
    cutOff(db.scalarInt(u"SELECT pg_backend_pid()"_s));
    {
        Transaction transaction(db);
        db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s).bindAll(u"whole"_s).run();
        transaction.commit();
    }
    EXPECT_EQ(count(u"Vals"_s), 1);

    try {
        db.attach(u"copy.db"_s, u"copy"_s, {});
        ADD_FAILURE() << "a file was attached to a server connection";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message(), NotOnServerMessage);
    }
}

TEST_P(BackendTest, StatementsRunAgainAfterTheTableChanged)
{
    createValues();
    db.prepare(u"INSERT INTO Vals (Name) VALUES (?)"_s).bindAll(u"甲"_s).run();
    const QString everything = u"SELECT * FROM Vals"_s;
    EXPECT_EQ(db.prepare(everything).columnCount(), 7);
    db.exec(u"ALTER TABLE Vals ADD COLUMN "_s + db.dialect().columnDefinitions(u"Later TEXT"_s));
    Statement again = db.prepare(everything);
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.columnCount(), 8);
    EXPECT_EQ(again.toText(u"Name"_s), u"甲"_s);
}

TEST_P(BackendTest, DialectPiecesMeanTheSameOnBoth)
{
    using Part = Dialect::DatePart;
    using Format = Dialect::DateFormat;
    const Dialect &dialect = db.dialect();
    const struct
    {
        QString expression;
        QString argument;
        QString expected;
    } cases[] = {
            {dialect.daysBetween(u"?"_s, u"'2024-03-01 00:00:00'"_s), u"2024-02-28 00:00:00"_s, u"2"_s},
            {dialect.daysBetween(u"'2024-03-01 00:00:00'"_s, u"?"_s), u"2024-02-28 00:00:00"_s, u"-2"_s},
            {dialect.addDays(u"?"_s, u"2"_s), u"2024-02-28 10:30:00"_s, u"2024-03-01 10:30:00"_s},
            {dialect.addDays(u"?"_s, u"-1"_s), u"2024-03-01 00:00:00"_s, u"2024-02-29 00:00:00"_s},
            {dialect.datePart(Part::Year, u"?"_s), u"2024-02-09 00:00:00"_s, u"2024"_s},
            {dialect.datePart(Part::Month, u"?"_s), u"2024-02-09 00:00:00"_s, u"2"_s},
            {dialect.datePart(Part::Day, u"?"_s), u"2024-02-09 00:00:00"_s, u"9"_s},
            {dialect.formatDate(u"?"_s, Format::Day), u"2024-02-09 13:00:00"_s, u"2024-02-09"_s},
            {dialect.formatDate(u"?"_s, Format::Month), u"2024-02-09 13:00:00"_s, u"2024-02"_s},
            {dialect.moneyUnits(u"?"_s), u"123456789012.3456"_s, u"1234567890123456"_s},
    };
    for (const auto &sample : cases) {
        Statement select = db.prepare(u"SELECT "_s + sample.expression);
        select.bindAll(sample.argument);
        ASSERT_TRUE(select.step()) << sample.expression.toStdString();
        EXPECT_EQ(select.toText(0), sample.expected) << sample.expression.toStdString();
    }

    createValues();
    db.exec(u"INSERT INTO Vals (Name) VALUES ('b'), (NULL), ('a')"_s);
    for (const bool ascending : {true, false}) {
        Statement sorted = db.prepare(u"SELECT COALESCE(Name, '-') FROM Vals ORDER BY "_s
                                      + dialect.sortTerm(u"Name"_s, ascending));
        QString order;
        while (sorted.step())
            order += sorted.toText(0);
        EXPECT_EQ(order, ascending ? u"-ab"_s : u"ba-"_s);
    }
    // Made again, a temporary table starts empty, and only this connection sees it.
    for (int round = 0; round < 2; ++round) {
        for (const QString &statement : dialect.createTemporaryTable(u"Staged"_s, u"RowNo INTEGER PRIMARY KEY, Amount REAL"_s))
            db.exec(statement);
        EXPECT_EQ(count(dialect.temporaryTable(u"Staged"_s)), 0);
        db.prepare(insertSql(dialect.temporaryTable(u"Staged"_s), {u"RowNo"_s, u"Amount"_s})).bindAll(1, 0.1).run();
    }
    EXPECT_FALSE(db.tableExists(u"Staged"_s));
    EXPECT_EQ(count(u"("_s + dialect.unmergedSubquery(u"SELECT ID FROM Vals"_s) + u") AS kept"_s), 3);
}

TEST(ServerConnection, RefusalNamesTheHostAndTheUriHidesThePassword)
{
    Database db;
    try {
        db.openServer(u"postgresql://nobody@127.0.0.1:1/none?connect_timeout=2"_s);
        ADD_FAILURE() << "connected to a closed port";
    } catch (const DatabaseError &error) {
        // The host once, beside the cause: not again in libpq's words, nor its hints.
        EXPECT_TRUE(error.message().startsWith(u"无法连接数据库服务器 127.0.0.1:1："_s)) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(u"refused"_s, Qt::CaseInsensitive)) << error.message().toStdString();
        EXPECT_EQ(error.message().count(u"127.0.0.1"_s), 1) << error.message().toStdString();
        EXPECT_FALSE(error.message().contains(u'\n')) << error.message().toStdString();
    }
    EXPECT_FALSE(db.isOpen());

    DataModule data;
    const DataModule::ConnectResult result = data.ConnectServer(u"postgresql://nobody@127.0.0.1:1/none"_s);
    EXPECT_FALSE(result.connected);
    EXPECT_EQ(result.message, DataModule::CannotConnectMessage);
    EXPECT_TRUE(result.detail.startsWith(u"无法连接数据库服务器 127.0.0.1:1："_s)) << result.detail.toStdString();
    EXPECT_FALSE(data.IsConnected());

    EXPECT_EQ(PgConnection::uriWithoutPassword(u"postgresql://clerk:secret@db.example:5433/cards?sslmode=require"_s),
              u"postgresql://clerk@db.example:5433/cards?sslmode=require"_s);
    EXPECT_EQ(PgConnection::uriWithoutPassword(u"postgresql://clerk@db.example/cards?password=secret&sslmode=disable"_s),
              u"postgresql://clerk@db.example/cards?sslmode=disable"_s);
    EXPECT_EQ(PgConnection::uriWithoutPassword(u"host=db.example password='a b' dbname=cards"_s),
              u"host=db.example dbname=cards"_s);
}

TEST(PgDialectText, PlaceholdersAreNumberedOutsideQuotesAndComments)
{
    const PgDialect dialect;
    const struct
    {
        QString sql;
        QString expected;
    } cases[] = {
            {u"a = ? AND b = ?"_s, u"a = $1 AND b = $2"_s},
            {u"a = '?' AND b = ?"_s, u"a = '?' AND b = $1"_s},
            {u"\"a?\" = ? -- ?\n AND c = ?"_s, u"\"a?\" = $1 -- ?\n AND c = $2"_s},
            {u"x = 'it''s ?' OR y = ?"_s, u"x = 'it''s ?' OR y = $1"_s},
            // SQLite's LIKE takes letters in either case; words that only hold LIKE stay.
            {u"Title LIKE ? ESCAPE '\\' OR Remark like ?"_s, u"Title ILIKE $1 ESCAPE '\\' OR Remark ILIKE $2"_s},
            {u"SELECT ILIKE, LIKED, UNLIKE, 'LIKE' FROM t"_s, u"SELECT ILIKE, LIKED, UNLIKE, 'LIKE' FROM t"_s},
    };
    for (const auto &sample : cases)
        EXPECT_EQ(dialect.placeholders(sample.sql), sample.expected) << sample.sql.toStdString();
    EXPECT_EQ(dialect.upsert(u"T"_s, {u"ID"_s, u"Name"_s}, {u"ID"_s}),
              u"INSERT INTO T (ID, Name) VALUES (?, ?) ON CONFLICT (ID) DO UPDATE SET Name = EXCLUDED.Name"_s);
    EXPECT_EQ(dialect.columnDefinitions(u"ID KEY, Amount MONEY, Day DATE, Name TEXT PRIMARY KEY"_s),
              u"ID bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, Amount numeric(19,4), Day timestamp,"
              " Name text PRIMARY KEY"_s);
}
