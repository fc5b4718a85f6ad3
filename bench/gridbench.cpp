// Times the data grid's model on a long transaction register: opening it, scrolling, sorting,
// searching and its footer sums.
// Usage: grid_bench [--rows N] [--folder DIR]

#include "benchsupport.h"
#include "widgets/gridmodel.h"

#include <QApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

// `rows` transactions over 200 cards and ten years, in one statement.
void generate(Database &db, qint64 rows)
{
    Transaction transaction(db);
    db.exec(u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, MoneyType1, MoneyType2, StatementDay, PayDay,"
            " IsLogout, Overdraft) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
            " SELECT '卡' || i, '6222' || printf('%012d', i), '户主' || (i % 37), 1, 1, 1 + i % 28, 0, 0, 50000"
            " FROM n"_s);
    Statement insert = db.prepare(
        u"INSERT INTO Balance (CardID, BalanceDate, RecordDate, Money, MoneyType, Type, Title, Integral)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
        " SELECT 1 + i % 200, datetime('2015-01-01', '+' || (i * 5256000 / ?) || ' minutes'),"
        " date('2015-01-01', '+' || (i * 3650 / ?) || ' days'), round((i * 7919 % 500000) / 100.0, 2), 1, 2,"
        " CASE i % 4 WHEN 0 THEN '超市购物' WHEN 1 THEN '加油' WHEN 2 THEN '餐饮' ELSE '网购 50%\"返现\"' END,"
        " i % 300 FROM n"_s);
    insert.bindAll(rows, rows, rows);
    insert.run();
    transaction.commit();
}

GridDefinition registerGrid()
{
    return {
        .screenName = u"Fm_Balance"_s,
        .query = { .select = u"SELECT b.BalanceID, b.BalanceDate, c.CardName, c.CardNo, b.Title, b.Money, b.Integral"
                             " FROM Balance b LEFT JOIN CreditCardInfo c ON c.CardID = b.CardID"_s,
            .keyField = u"BalanceID"_s },
        .columns
        = { GridColumn::recId(), { .field = u"BalanceDate"_s, .caption = u"日期"_s, .kind = ColumnKind::DateTime },
            { .field = u"CardName"_s, .caption = u"帐户名称"_s }, { .field = u"CardNo"_s, .caption = u"卡号"_s },
            { .field = u"Title"_s, .caption = u"摘要"_s },
            { .field = u"Money"_s, .caption = u"金额"_s, .kind = ColumnKind::Amount, .footer = FooterKind::Sum },
            { .field = u"Integral"_s, .caption = u"积分"_s, .kind = ColumnKind::Integer, .footer = FooterKind::Sum } },
    };
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    qint64 rows = 1'000'000;
    QString folder;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == u"--rows")
            rows = std::max<qint64>(arguments.at(i + 1).toLongLong(), 1000);
        else if (arguments.at(i) == u"--folder")
            folder = arguments.at(i + 1);
    }

    BenchDatabase bench(folder);
    if (!bench.isOpen()) {
        out << bench.failure() << '\n';
        return 1;
    }
    Database &db = bench.db();
    reportTime(out, u"generate %1 transactions"_s.arg(rows), seconds([&] { generate(db, rows); }));

    GridModel *model = nullptr;
    // Each step is timed first and described after, as arguments are evaluated in no fixed order.
    double time = seconds([&] { model = new GridModel(db, registerGrid(), &app); });
    reportTime(out, u"open: first page and footer sums"_s, time, u"%1 rows read"_s.arg(model->rowCount()));
    model->setFootersEnabled(false);
    time = seconds([&] { model->setFootersEnabled(true); });
    reportTime(out, u"  of which the footer sums"_s, time, model->footerText(5));

    const auto scrollTo = [&](int target) {
        while (model->rowCount() < target && model->canFetchMore({}))
            model->fetchMore({});
    };
    time = seconds([&] { scrollTo(100'000); });
    reportTime(out, u"scroll to row 100,000"_s, time, u"%1 rows read"_s.arg(model->rowCount()));

    const struct
    {
        int column;
        Qt::SortOrder order;
        const char16_t *what;
    } sorts[] = { { 1, Qt::DescendingOrder, u"date, descending" }, { 5, Qt::AscendingOrder, u"amount (no index)" },
        { 2, Qt::AscendingOrder, u"card name (joined)" } };
    for (const auto &sort : sorts) {
        reportTime(out, u"sort by %1, first page"_s.arg(QString::fromUtf16(sort.what)),
            seconds([&] { model->sort(sort.column, sort.order); }));
        reportTime(out, u"  then scroll to row 20,000"_s, seconds([&] { scrollTo(20'000); }));
    }
    model->sort(-1);

    time = seconds([&] { model->setFilter(ListFilter::containing({ u"Title"_s, u"CardName"_s }, u"超市"_s)); });
    reportTime(out, u"search '超市', first page and sums"_s, time, model->footerText(5));
    time = seconds([&] { model->setFilter(ListFilter::containing({ u"Title"_s }, u"50%\"X"_s)); });
    reportTime(out, u"search a text no row holds"_s, time, u"%1 rows"_s.arg(model->rowCount()));
    model->setFilter({});
    const QVariant lastKey = db.scalarInt(u"SELECT MAX(BalanceID) FROM Balance"_s);
    time = seconds([&] { model->rowOfKey(lastKey); });
    reportTime(out, u"find the row of the last key"_s, time, u"%1 rows read"_s.arg(model->rowCount()));
    return 0;
}
