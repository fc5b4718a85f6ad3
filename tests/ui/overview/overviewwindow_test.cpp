/*
 * Tests the card overview window against three cards made in init while the clock is fixed at
 * 2024-04-20 09:00. init sets the clock before the fixture exists, creates the layout folder, then
 * adds 甲卡 (limit 10000, 500 spent), 乙卡 (9000, 9500 spent) and 丙卡 (20000, nothing spent), each
 * billed for April by ledger.CreateBill. Tests read the window's source model, its filter model,
 * the sorted table, the totals line, the best-cards table and the tiles, and check sorting by
 * value, the holder and bank filters, remembered view choices and reloading. cleanup resets the
 * clock after freeing the fixture.
 */
#include "cards/carddialog.h"
#include "overview/overviewmodel.h"
#include "overview/overviewwindow.h"
#include "shelltestsupport.h"
#include "store/clock.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class OverviewWindowTest : public QObject
{
    Q_OBJECT

private:
    AppContext &app() { return m_fixture->context(); }

    // A card with statement day 15 and payment day 25 whose April statement owes `spent`.
    qint64 addCard(const QString &name, const QString &owner, const QString &bank, int limit, int spent)
    {
        // Every card gets statement day 15, payment day 25, the same send date and is not logged
        // out; only name, number, owner, bank and limit vary.
        Statement insert = app().db().prepare(
                u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1, SendDate, Overdraft,"
                " StatementDay, IsMonthEnd, PayDay, IsLogout) VALUES (?, ?, ?, ?, 1, '2024-01-01 00:00:00', ?, 15, 0, 25, 0)"_s);
        // m_cards is incremented before use, so the numbers end in 1001, 1002 and 1003, and init
        // restarts the count for each test.
        insert.bindAll(name, u"62220000000"_s + QString::number(1000 + ++m_cards), owner, bank, limit).run();
        const qint64 cardId = app().db().lastInsertId();
        addSpending(cardId, spent);
        return cardId;
    }

    void addSpending(qint64 cardId, int amount)
    {
        // A zero amount adds no Balance row, yet the card is still billed, so 丙卡 gets an April
        // bill owing nothing.
        if (amount > 0) {
            Statement spend = app().db().prepare(u"INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType)"
                                                 " VALUES (?, 2, '2024-04-01 00:00:00', ?, 1)"_s);
            spend.bindAll(cardId, amount).run();
        }
        // The bill is made after the spending row so the 2024-04-01 amount can be part of it.
        app().ledger.CreateBill(cardId, 2024, 4);
    }

    // Reads display text, so amounts come back formatted, such as "9,500.00".
    static QStringList column(QAbstractItemModel *model, int column)
    {
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }

private Q_SLOTS:
    void init()
    {
        // The clock is fixed before the fixture and cards exist so everything they record sees the
        // same day.
        Clock::setNow(QDateTime(QDate(2024, 4, 20), QTime(9, 0)));
        m_fixture = std::make_unique<ShellFixture>();
        m_messages = std::make_unique<MessageRecorder>();
        QDir().mkpath(app().paths.layoutFolder()); // as the first start leaves it
        m_cards = 0;
        m_a = addCard(u"甲卡"_s, u"张三"_s, u"招商银行"_s, 10000, 500);
        m_b = addCard(u"乙卡"_s, u"李四"_s, u"中国银行"_s, 9000, 9500);
        m_c = addCard(u"丙卡"_s, u"张三"_s, u"中国银行"_s, 20000, 0);
    }
    void cleanup()
    {
        m_messages.reset();
        m_fixture.reset();
        Clock::reset();
    }

    void modelsHoldTogether()
    {
        OverviewWindow window(app());
        // Both testers watch their models through the reload, the filter change and the sort
        // below; this test has no compare of its own, failures come from the testers.
        QAbstractItemModelTester sourceTester(window.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester filterTester(window.filter(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        window.reload();
        window.holderFilter()->setCurrentIndex(window.holderFilter()->findText(u"李四"_s));
        window.table()->sortByColumn(OverviewModel::Available, Qt::DescendingOrder);
    }

    void anEmptyOverviewSaysHowToAddTheFirstCard()
    {
        OverviewWindow window(app());
        window.show();
        // The hint stays hidden while any card exists.
        QVERIFY(!window.emptyHint()->isVisible());
        app().db().exec(u"DELETE FROM CreditCardInfo"_s);
        window.reload();
        QVERIFY(window.emptyHint()->isVisible());
        QString opened;
        // Replaces the screen opener with one that only records the key and opens nothing.
        app().openChildScreen = [&opened](const QString &key) -> QObject * {
            opened = key;
            return nullptr;
        };
        // Emitting linkActivated stands for clicking the link with that target.
        Q_EMIT window.emptyHint()->linkActivated(u"cardAccounts"_s);
        QCOMPARE(opened, u"cardAccounts"_s);
    }

    // Amounts sort by value: as text "9,500.00" would come after "10,000.00" and "-500.00".
    void sortingUsesTheFigures()
    {
        OverviewWindow window(app());
        QTableView *table = window.table();
        // Before any sort the rows follow the order the cards were added.
        QCOMPARE(column(table->model(), OverviewModel::CardName), (QStringList{u"甲卡"_s, u"乙卡"_s, u"丙卡"_s}));
        // Available is limit minus spending: 乙卡 9000 − 9500 = −500, 甲卡 10000 − 500 = 9500, 丙卡
        // 20000.
        table->sortByColumn(OverviewModel::Available, Qt::AscendingOrder);
        QCOMPARE(column(table->model(), OverviewModel::Available),
                 (QStringList{u"-500.00"_s, u"9,500.00"_s, u"20,000.00"_s}));
        // Used share descending: 乙卡 at 9500 of 9000, 甲卡 at 500 of 10000, 丙卡 at 0.
        table->sortByColumn(OverviewModel::UsedShare, Qt::DescendingOrder);
        QCOMPARE(column(table->model(), OverviewModel::CardName), (QStringList{u"乙卡"_s, u"甲卡"_s, u"丙卡"_s}));
    }

    void filtersNarrowRowsTotalsAndBestCards()
    {
        OverviewWindow window(app());
        QCOMPARE(window.holderFilter()->count(), 3); // all, 李四, 张三
        // 39,000.00 is the sum of the three limits, 10000 + 9000 + 20000.
        QVERIFY(window.totalsLine()->text().contains(u"39,000.00"_s));
        // The over-limit card has no credit to spend.
        QCOMPARE(window.bestCards()->rowCount(), 2);

        // The two filters combine; only 丙卡 is 张三's card at 中国银行.
        window.holderFilter()->setCurrentIndex(window.holderFilter()->findText(u"张三"_s));
        window.bankFilter()->setCurrentIndex(window.bankFilter()->findText(u"中国银行"_s));
        QCOMPARE(column(window.table()->model(), OverviewModel::CardName), QStringList{u"丙卡"_s});
        // The vertical header numbers the filtered rows from 1.
        QCOMPARE(window.table()->model()->headerData(0, Qt::Vertical).toString(), u"1"_s);
        // The totals follow the filter, leaving only 丙卡's 20,000.00.
        QVERIFY(window.totalsLine()->text().contains(u"20,000.00"_s));
        QVERIFY(!window.totalsLine()->text().contains(u"39,000.00"_s));
        QCOMPARE(window.bestCards()->rowCount(), 1);
        QCOMPARE(window.tiles()->model()->rowCount(), 1);
    }

    void followsTheEngineAndKeepsTheViewChoice()
    {
        // Held by pointer so the window can be destroyed and built again within the test.
        auto window = std::make_unique<OverviewWindow>(app());
        window->setTilesShown(true);
        // The spending is added after the window exists; QTRY_COMPARE waits until the window shows
        // the new bill on its own, 4,000.00 on 丙卡, the last row.
        addSpending(m_c, 4000);
        QTRY_COMPARE(column(window->table()->model(), OverviewModel::Retain).last(), u"4,000.00"_s);
        QVERIFY(window->tilesShown());

        window->table()->sortByColumn(OverviewModel::Available, Qt::DescendingOrder);

        // The choice of tiles and the table's order are remembered for the next opening.
        window.reset();
        // The new window sorts by Available descending again: 丙卡 20000, 甲卡 9500, 乙卡 −500.
        window = std::make_unique<OverviewWindow>(app());
        QVERIFY(window->tilesShown());
        QCOMPARE(column(window->table()->model(), OverviewModel::CardName), (QStringList{u"丙卡"_s, u"甲卡"_s, u"乙卡"_s}));
        window->setTilesShown(false);
        // Turning tiles off is written straight into the settings.
        QVERIFY(!app().settings.cardOverviewTiles());
    }

    // A card stored elsewhere announces no figures; coming back to the overview shows it.
    void comingBackShowsCardsAddedElsewhere()
    {
        QMdiArea area;
        auto *overview = new OverviewWindow(app());
        QMdiSubWindow *own = area.addSubWindow(overview);
        QMdiSubWindow *other = area.addSubWindow(new QWidget);
        area.show();
        own->show();
        other->show();
        // The other subwindow is made active so the overview is inactive while the card is
        // inserted.
        area.setActiveSubWindow(other);
        // A direct SQL insert, bypassing the screens that store cards.
        app().db().exec(u"INSERT INTO CreditCardInfo (CardName, Owner, BankName, Overdraft, StatementDay, PayDay, IsLogout)"
                         " VALUES ('丁卡', '王五', '交通银行', 5000, 10, 28, 0)"_s);
        // Pending events run, yet the overview still shows 3 rows.
        QCoreApplication::processEvents();
        QCOMPARE(overview->model()->rowCount(), 3);
        area.setActiveSubWindow(own);
        // Reactivating the overview's subwindow makes it reload; QTRY_COMPARE waits for the fourth
        // row.
        QTRY_COMPARE(overview->model()->rowCount(), 4);
        // Index 0 is the entry for all holders, so above 0 means 王五 was added as a holder choice.
        QCOMPARE(overview->holderFilter()->findText(u"王五"_s) > 0, true);
    }

    void doubleClickOpensTheCard()
    {
        OverviewWindow window(app());
        window.show();
        QString shownName;
        // The handler is registered before the dialog opens; it reads the name and rejects so the
        // modal dialog returns.
        whenDialogShown<CardDialog>([&](CardDialog *dialog) {
            shownName = dialog->cardNameField()->text();
            dialog->reject();
        });
        const QModelIndex second = window.table()->model()->index(1, OverviewModel::CardName);
        window.table()->setCurrentIndex(second);
        // Emitting activated stands for a double-click or Enter on the row.
        Q_EMIT window.table()->activated(second);
        // Row 1 in the unsorted order is 乙卡.
        QCOMPARE(shownName, u"乙卡"_s);
    }

private:
    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<MessageRecorder> m_messages;
    // Counts cards added in the current test to number them.
    int m_cards = 0;
    // Ids of the cards init adds: 甲卡, 乙卡 and 丙卡 in turn.
    qint64 m_a = 0;
    qint64 m_b = 0;
    qint64 m_c = 0;
};

QTEST_MAIN(OverviewWindowTest)
#include "overviewwindow_test.moc"
