/*
 * Drives the card dialog, the card list window and the holder picker through Qt Test, checking the
 * messages they show, the rows they store and what the list displays. CardScreensFixture builds a
 * ShellFixture and a MessageRecorder before each test and fixes the clock, then releases them
 * afterwards. addCard stores cards directly through CardAccounts, so each screen opens on known
 * data. main() runs CardScreensOnServerTest when a test server is set and CardScreensTest
 * otherwise, so one process runs just one of the two suites.
 */
#include "cards/carddialog.h"
#include "cards/cardlistwindow.h"
#include "masterdata/customers.h"
#include "masterdata/holderpicker.h"
#include "reports/reportlayout.h"
#include "serverschema.h"
#include "shelltestsupport.h"
#include "store/clock.h"
#include "testdatabase.h"
#include "transactions/transactions.h"
#include "widgets/datagrid.h"
#include "widgets/datebox.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Matches on text or icon text, e.g. "添加(&A)"; qFatal stops the whole test program when nothing
// matches, not just the current case.
QAction *command(QWidget *window, const QString &text)
{
    const auto actions = window->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == text || action->iconText() == text)
            return action;
    }
    qFatal("no command %s", qPrintable(text));
}

// QVERIFY2 returns from this helper only: a missing key records a failure, but the caller goes on
// with the box unchanged.
void choose(QComboBox *box, qint64 key)
{
    const int index = box->findData(key);
    QVERIFY2(index >= 0, qPrintable(QString::number(key)));
    box->setCurrentIndex(index);
}

} // namespace

// The program folder, its messages and a few cards, for the cases on the file and on the server alike.
class CardScreensFixture : public QObject
{
    Q_OBJECT

protected:
    AppContext &app() { return m_fixture->context(); }
    Database &db() { return app().db(); }

    // A stored card: limit 10,000, statement day 15, payment day 5.
    qint64 addCard(const QString &name, const QString &owner = u"张三"_s, std::optional<Money> debt = {})
    {
        // Starts from newCard()'s defaults and fills every field a save checks; any refusal stops
        // the program with its message.
        CardRecord card = CardAccounts::newCard();
        card.cardName = name;
        // m_cardCount is never reset, so numbers stay distinct across the whole run: 62221, 62222
        // and so on.
        card.cardNo = u"6222"_s + QString::number(++m_cardCount);
        card.owner = owner;
        card.bankId = 1;
        card.sendDate = QDate(2020, 1, 1);
        card.overdraft = Money::fromYuan(10000);
        card.statementDay = 15;
        card.payDay = 5;
        // A set value is the opening debt; openingDebtStatementMonth shows that it also makes one
        // BillInfo row.
        card.startConsumeMoney = debt;
        CardAccounts cards(db(), app().ledger);
        const auto failure = cards.save(card);
        if (failure)
            qFatal("%s", qPrintable(failure->message));
        // cardId is read back from the record after save(), which assigns it.
        return card.cardId;
    }

    std::unique_ptr<CardListWindow> openList()
    {
        auto window = std::make_unique<CardListWindow>(app());
        window->resize(1200, 600);
        window->show();
        return window;
    }

    static QList<qint64> listedCards(const CardListWindow &window)
    {
        GridModel *model = window.grid()->model();
        // Every row is fetched before reading, so the list holds all listed cards in the grid's
        // order, not only those loaded so far.
        model->fetchAll();
        QList<qint64> ids;
        for (int row = 0; row < model->rowCount(); ++row)
            ids << model->key(row).toLongLong();
        return ids;
    }

    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<MessageRecorder> m_messages;
    int m_cardCount = 0;

private Q_SLOTS:
    // Each test gets a new program folder and message recorder; the fixed clock keeps bill months
    // and due dates that depend on today the same in every run.
    void init()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_messages = std::make_unique<MessageRecorder>();
        Clock::setNow(QDateTime(QDate(2024, 5, 20), QTime(10, 30)));
    }

    void cleanup()
    {
        m_messages.reset();
        m_fixture.reset();
        // Releases the fixed time so it does not carry into whatever runs next.
        Clock::reset();
    }
};

class CardScreensTest : public CardScreensFixture
{
    Q_OBJECT

private Q_SLOTS:

    // Filling the fields in the order of the checks walks through the messages in that order, and
    // each refusal keeps the dialog open with the cursor on the field at fault.
    void dialogChecksRunInOrder()
    {
        CardDialog dialog(app(), CardAccounts::newCard());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // newCard() comes with currency 1 chosen; it is cleared on the next line so that the
        // fourth check has something to refuse.
        QCOMPARE(dialog.moneyType1Field()->currentData().toLongLong(), 1);
        dialog.moneyType1Field()->setCurrentIndex(0); // no currency chosen
        // A temporary limit without its end date sets up the final check.
        dialog.tempOverdraftField()->setText(u"2000"_s);
        // Spaces alone still count as an empty name.
        dialog.cardNameField()->setText(u"   "_s);

        // Each step holds the one message a click on OK must show, the field that must then have
        // focus, and the fill that meets the check so the next click reaches the following one.
        const struct
        {
            QString message;
            QWidget *field;
            std::function<void()> fill;
        } steps[] = {
            {u"帐户名称不能为空，请输入！"_s, dialog.cardNameField(), [&] { dialog.cardNameField()->setText(u"招行"_s); }},
            {u"卡号不能为空，请输入！"_s, dialog.cardNoField(), [&] { dialog.cardNoField()->setText(u"6225"_s); }},
            {u"开卡日期不能为空，请输入！"_s, dialog.sendDateField(), [&] { dialog.sendDateField()->setDate(QDate(2021, 3, 1)); }},
            {u"币种1不能为空，请选择！"_s, dialog.moneyType1Field(), [&] { choose(dialog.moneyType1Field(), 1); }},
            {u"卡片额度不能为空，请选择！"_s, dialog.overdraftField(), [&] { dialog.overdraftField()->setText(u"8000"_s); }},
            {u"帐单日不能为空，请选择！"_s, dialog.statementDayField(), [&] { choose(dialog.statementDayField(), 15); }},
            {u"还款日不能为空，请选择！"_s, dialog.payDayField(), [&] { choose(dialog.payDayField(), 120); }},
            {u"临时额度不为空，请输入临时额度到期日！"_s, dialog.tempOverdraftDateField(),
             [&] { dialog.tempOverdraftDateField()->setDate(QDate(2024, 6, 30)); }},
        };
        // A red "*" stands beside exactly the fields a save refuses empty (the seven before the last step).
        int marks = 0;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            marks += label->text() == u"*"_s ? 1 : 0;
        QCOMPARE(marks, 7);

        for (const auto &step : steps) {
            // Clearing before each click means exactly one message per refusal is compared.
            m_messages->messages.clear();
            dialog.okButton()->click();
            QCOMPARE(m_messages->texts(), QStringList{step.message});
            QVERIFY(dialog.isVisible());
            QCOMPARE(QApplication::focusWidget(), step.field);
            step.fill();
        }
        // No refusal has stored a card.
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM CreditCardInfo"_s), 0);

        m_messages->messages.clear();
        dialog.okButton()->click();
        // With every field filled, the dialog accepts without a message and stores the temporary
        // limit 2000 set before the first click.
        QVERIFY(m_messages->messages.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.cardId() > 0);
        QCOMPARE(db().scalarInt(u"SELECT TempOverdraft FROM CreditCardInfo WHERE CardID = ?"_s, dialog.cardId()), 2000);
    }

    void dialogRefusesTextThatIsNoDate()
    {
        const qint64 id = addCard(u"卡"_s);
        CardDialog dialog(app(), CardAccounts(db(), app().ledger).load(id));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.usefulLifeField()->clear();
        // Typed key by key into a cleared field, so the text goes through the field's own editing;
        // the dialog must refuse it and stay open.
        QTest::keyClicks(dialog.usefulLifeField(), u"2024-02-3"_s);
        dialog.okButton()->click();
        QCOMPARE(m_messages->texts(), QStringList{u"有效期止不是有效的日期，请重新输入！"_s});
        QVERIFY(dialog.isVisible());
    }

    // A card saved with opening debt 500 and then edited to 800 keeps a single Balance row,
    // updated rather than added.
    void openingDebtEditsOneRow()
    {
        CardDialog first(app(), CardAccounts::newCard());
        first.cardNameField()->setText(u"交行"_s);
        first.cardNoField()->setText(u"6222600"_s);
        choose(first.bankField(), 5);
        first.sendDateField()->setDate(QDate(2022, 1, 1));
        first.overdraftField()->setText(u"20000"_s);
        choose(first.statementDayField(), 15);
        choose(first.payDayField(), 5);
        first.startConsumeMoneyField()->setText(u"500"_s);
        first.okButton()->click();
        QCOMPARE(first.result(), int(QDialog::Accepted));
        const qint64 id = first.cardId();

        CardDialog second(app(), CardAccounts(db(), app().ledger).load(id));
        // Money comes back with two decimals.
        QCOMPARE(second.startConsumeMoneyField()->text(), u"500.00"_s);
        // Bank key 5 shows as its bank name when the card is loaded again.
        QCOMPARE(second.bankField()->currentText(), u"交通银行"_s);
        second.startConsumeMoneyField()->setText(u"800"_s);
        second.okButton()->click();
        QCOMPARE(second.result(), int(QDialog::Accepted));

        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM Balance WHERE CardID = ?"_s, id), 1);
        QCOMPARE(db().scalarInt(u"SELECT Money FROM Balance WHERE CardID = ? AND Title = '期初欠款'"_s, id), 800);
        // Available balance is the limit less the debt: 20000 − 800 = 19200.
        QCOMPARE(db().scalarInt(u"SELECT Balance FROM CreditCardInfo WHERE CardID = ?"_s, id), 19200);
        QVERIFY(m_messages->messages.isEmpty());
    }

    // addCard's cards have statement day 15: on the 20th, past it, the opening debt goes to next
    // month's bill (6); on the 10th, before it, to this month's (5).
    void openingDebtStatementMonth_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("billMonth");
        QTest::newRow("20th: next month") << QDate(2024, 5, 20) << 6;
        QTest::newRow("10th: this month") << QDate(2024, 5, 10) << 5;
    }

    void openingDebtStatementMonth()
    {
        QFETCH(QDate, today);
        QFETCH(int, billMonth);
        Clock::setToday(today);
        const qint64 id = addCard(u"建行"_s, u"李四"_s, Money::fromYuan(600));
        Statement bills = db().prepare(u"SELECT BillYear, BillMonth, Money1 FROM BillInfo WHERE CardID = ?"_s);
        bills.bindAll(id);
        QVERIFY(bills.step());
        QCOMPARE(bills.toInt(0), 2024);
        QCOMPARE(bills.toInt(1), billMonth);
        QCOMPARE(bills.toMoney(2), Money::fromYuan(600));
        // Exactly one bill row is made.
        QVERIFY(!bills.step());
    }

    void addThroughListSelectsNewCard()
    {
        addCard(u"甲"_s);
        auto window = openList();
        // The handler is set before the command because the dialog opens, is filled and is
        // accepted while trigger() runs.
        whenDialogShown<CardDialog>([](CardDialog *dialog) {
            dialog->cardNameField()->setText(u"新卡"_s);
            dialog->cardNoField()->setText(u"4367"_s);
            dialog->sendDateField()->setDate(QDate(2023, 1, 1));
            dialog->overdraftField()->setText(u"5000"_s);
            // Statement key 0 is the month-end choice; headerSortsNamesAndDaysInTheirOrder shows
            // it listed after the 31st.
            choose(dialog->statementDayField(), 0);
            choose(dialog->payDayField(), 120);
            dialog->okButton()->click();
        });
        command(window.get(), u"添加(&A)"_s)->trigger();
        QCOMPARE(listedCards(*window).size(), 2);
        QCOMPARE(window->grid()->currentValue(u"CardName"_s).toString(), u"新卡"_s);
        // After the add, the list selects the new card, whose balance is its whole limit of 5000,
        // since it has no debt.
        QCOMPARE(window->grid()->currentValue(u"Balance"_s).toDouble(), 5000.0);
    }

    void emptyListIgnoresRowCommands()
    {
        auto window = openList();
        // With no row in the list, edit, delete, close and reopen do nothing and ask nothing.
        for (const QString &text : {u"修改(&E)"_s, u"删除(&D)"_s, u"注销帐户"_s, u"取消注销"_s})
            command(window.get(), text)->trigger();
        QVERIFY(m_messages->messages.isEmpty());
    }

    // Answering No to the delete question keeps both cards; Yes removes the selected one with its
    // Balance and BillInfo rows, while the other keeps one row in each.
    void deleteRemovesCardWithItsRecords()
    {
        const qint64 doomed = addCard(u"甲"_s, u"张三"_s, Money::fromYuan(300));
        const qint64 kept = addCard(u"乙"_s, u"张三"_s, Money::fromYuan(400));
        auto window = openList();
        QVERIFY(window->grid()->selectKey(doomed));

        m_messages->answer = MessageService::Answer::No;
        command(window.get(), u"删除(&D)"_s)->trigger();
        QCOMPARE(listedCards(*window), QList<qint64>({doomed, kept}));

        m_messages->answer = MessageService::Answer::Yes;
        command(window.get(), u"删除(&D)"_s)->trigger();
        // The question has further text after a blank line.
        QVERIFY(m_messages->texts().last().startsWith(CardAccounts::DeleteQuestion + u"\n\n"_s));
        QCOMPARE(listedCards(*window), QList<qint64>({kept}));
        for (const QString &table : {u"Balance"_s, u"BillInfo"_s}) {
            QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM "_s + table + u" WHERE CardID = ?"_s, doomed), 0);
            QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM "_s + table + u" WHERE CardID = ?"_s, kept), 1);
        }
    }

    // Closing a card asks once and hides it; show-all lists it again with IsLogout 1; reopening
    // clears the flag and keeps the selection.
    void closeAndReopenWithShowAll()
    {
        const qint64 first = addCard(u"甲"_s);
        const qint64 second = addCard(u"乙"_s);
        auto window = openList();
        QVERIFY(window->grid()->selectKey(second));
        command(window.get(), u"注销帐户"_s)->trigger();
        QCOMPARE(m_messages->texts(), QStringList{CardAccounts::CloseQuestion});
        QCOMPARE(listedCards(*window), QList<qint64>({first}));

        window->showAllCommand()->trigger();
        QVERIFY(window->showAllCommand()->isChecked());
        QCOMPARE(listedCards(*window), QList<qint64>({first, second}));
        QVERIFY(window->grid()->selectKey(second));
        QCOMPARE(window->grid()->currentValue(u"IsLogout"_s).toInt(), 1);

        command(window.get(), u"取消注销"_s)->trigger();
        QCOMPARE(window->grid()->currentKey().toLongLong(), second);
        QCOMPARE(window->grid()->currentValue(u"IsLogout"_s).toInt(), 0);
        window->showAllCommand()->trigger();
        QCOMPARE(listedCards(*window), QList<qint64>({first, second}));
        QCOMPARE(m_messages->messages.size(), 1); // reopening asks nothing
    }

    // Box 0 searches names, 1 numbers, 2 holders; a quote finds the entries containing it, %
    // matches only a literal percent sign, and the injection text matches nothing.
    void quoteInEverySearchBox_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("matches");
        QTest::newRow("name quote") << 0 << u"O'B"_s << 1;
        QTest::newRow("name percent") << 0 << u"%"_s << 0;
        QTest::newRow("number quote") << 1 << u"'"_s << 0;
        QTest::newRow("holder quote") << 2 << u"李'"_s << 1;
        QTest::newRow("holder injection") << 2 << u"' OR '1'='1"_s << 0;
    }

    void quoteInEverySearchBox()
    {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(int, matches);
        addCard(u"O'Brien"_s, u"李'四"_s);
        addCard(u"普通卡"_s, u"王五"_s);
        auto window = openList();
        QLineEdit *boxes[] = {window->cardNameSearch(), window->cardNoSearch(), window->ownerSearch()};
        boxes[box]->setText(text);
        // Return starts the search from the box.
        QTest::keyClick(boxes[box], Qt::Key_Return);
        QCOMPARE(listedCards(*window).size(), matches);
        // No message means the query did not fail on the quote.
        QVERIFY(m_messages->messages.isEmpty());

        boxes[box]->clear();
        // With the box cleared, a refresh lists both cards again.
        command(window.get(), u"刷新(&R)"_s)->trigger();
        QCOMPARE(listedCards(*window).size(), 2);
    }

    // A balance recomputed by the ledger reaches the open list without a refresh: limit 10000 plus
    // a temporary 1000 that has not yet expired on the fixed date gives 11000, and the same card
    // stays selected.
    void engineFiguresReloadKeepingCard()
    {
        addCard(u"甲"_s);
        const qint64 second = addCard(u"乙"_s);
        addCard(u"丙"_s);
        auto window = openList();
        QVERIFY(window->grid()->selectKey(second));

        db().prepare(u"UPDATE CreditCardInfo SET TempOverdraft = 1000, TempOverdraftDate = '2024-05-31 00:00:00'"
                     " WHERE CardID = ?"_s).bindAll(second).run();
        app().ledger.UpdateCardBalance(second);
        // QTRY_COMPARE lets the event loop run until the reload arrives.
        QTRY_COMPARE(window->grid()->currentValue(u"Balance"_s).toDouble(), 11000.0);
        QCOMPARE(window->grid()->currentKey().toLongLong(), second);
    }

    // Footers total the listed cards: limits 10000 + 10000 = 20000.00, debt 1234.50, balance 20000
    // − 1234.50 = 18,765.50; only the balance footer shows a thousands separator.
    void columnsAndFooters()
    {
        addCard(u"甲"_s, u"张三"_s, Money::fromString(u"1234.5"));
        addCard(u"乙"_s);
        auto window = openList();
        DataGrid *grid = window->grid();
        for (const QString &field : {u"CardName"_s, u"CardNo"_s, u"Owner"_s, u"BankName"_s, u"Overdraft"_s,
                                     u"TempOverdraft"_s, u"TempOverdraftDate"_s, u"StartConsumeMoney"_s,
                                     u"ConsumeMoney"_s, u"Balance"_s, u"StatementDayName"_s, u"PayDayName"_s,
                                     u"Integral"_s, u"Remark"_s})
            QVERIFY2(grid->isColumnVisible(field), qPrintable(field));
        // These columns stay hidden; CashMoney still has a footer.
        for (const QString &field : {u"MoneyTypeName1"_s, u"MoneyTypeName2"_s, u"SendDate"_s, u"UsefulLife"_s,
                                     u"CashMoney"_s, u"ThisYearTimes"_s, u"IsLogout"_s})
            QVERIFY2(!grid->isColumnVisible(field), qPrintable(field));

        QCOMPARE(grid->footerText(u"Overdraft"_s), u"20000.00"_s);
        QCOMPARE(grid->footerText(u"StartConsumeMoney"_s), u"1234.50"_s);
        QCOMPARE(grid->footerText(u"ConsumeMoney"_s), u"1234.50"_s);
        QCOMPARE(grid->footerText(u"Balance"_s), u"18,765.50"_s);
        QCOMPARE(grid->footerText(u"CashMoney"_s), u"0.00"_s);
        // Statement day 15 shows as its day name.
        QCOMPARE(grid->model()->rawValue(0, u"StatementDayName"_s).toString(), u"每月15日"_s);
    }

    // A header click sorts names in pinyin order and day choices by the day they stand for, month
    // end after the 31st.
    void headerSortsNamesAndDaysInTheirOrder()
    {
        const struct
        {
            QString name;
            int statementDay;
        } cards[] = {{u"张三卡"_s, 0}, {u"李娜卡"_s, 5}, {u"王五卡"_s, 31}, {u"阿明卡"_s, 15}};
        // Statement days are written directly after each save so the four cards cover 0, 5, 15 and
        // 31.
        for (const auto &card : cards) {
            const qint64 id = addCard(card.name);
            db().prepare(u"UPDATE CreditCardInfo SET StatementDay = ? WHERE CardID = ?"_s)
                    .bindAll(card.statementDay, id)
                    .run();
        }
        auto window = openList();
        window->grid()->reload();
        GridModel *model = window->grid()->model();
        const auto columnValues = [&](const QString &sortField, const QString &shownField) {
            // Sorts through the view, then fetches every row before reading the shown values.
            window->grid()->view()->sortByColumn(model->columnOf(sortField), Qt::AscendingOrder);
            model->fetchAll();
            QStringList values;
            for (int row = 0; row < model->rowCount(); ++row)
                values << model->rawValue(row, shownField).toString();
            return values;
        };
        // By pinyin: a, li, wang, zhang.
        QCOMPARE(columnValues(u"CardName"_s, u"CardName"_s),
                 QStringList({u"阿明卡"_s, u"李娜卡"_s, u"王五卡"_s, u"张三卡"_s}));
        // Day 0 is the month end and sorts after the 31st.
        QCOMPARE(columnValues(u"StatementDayName"_s, u"StatementDayName"_s),
                 QStringList({u"每月5日"_s, u"每月15日"_s, u"每月31日"_s, u"每月最后一天"_s}));
    }

    // The printed list is Letter landscape with nine captioned columns, the last one wrapping; the
    // footer placeholder expands to the date it is given.
    void printLayoutIsTheAccountList()
    {
        const ReportLayout layout = CardListWindow::printLayout();
        QCOMPARE(layout.title, u"帐户列表"_s);
        QCOMPARE(layout.paper, ReportLayout::Paper::Letter);
        QCOMPARE(layout.orientation, ReportLayout::Orientation::Landscape);
        QCOMPARE(layout.marginLeftMm, 6.35);
        QStringList captions;
        double width = 0;
        for (const ReportColumn &column : layout.columns) {
            captions << column.caption;
            width += column.widthMm;
        }
        QCOMPARE(captions, (QStringList{u"序号"_s, u"帐户名称"_s, u"卡号"_s, u"户主"_s, u"发卡银行"_s, u"币种1"_s,
                                        u"开卡日期"_s, u"有效期止"_s, u"备注"_s}));
        QVERIFY(layout.columns.last().wrap);
        // Column widths must fit between the margins, with 0.01 mm allowed for floating-point
        // sums.
        QVERIFY(width <= layout.pageWidthMm() - layout.marginLeftMm - layout.marginRightMm + 0.01);
        QCOMPARE(ReportLayout::expandText(layout.pageFooter, 1, 1, u"2024-05-20"_s), u"打印日期：2024-05-20"_s);
    }

    // applyHolder copies only the customer fields that hold a value: a bare customer changes just
    // the owner, a full one also the card number, open date, limit, statement day and pay day, and
    // neither touches the remark.
    void holderFillsOnlyWhatItHas()
    {
        Customers customers(db());
        CustomerRecord bare;
        bare.customerName = u"王五"_s;
        QVERIFY(customers.save(bare).isEmpty());
        CustomerRecord full;
        full.customerName = u"赵六"_s;
        QVERIFY(customers.save(full).isEmpty());
        // Set by SQL after the save, so that only this customer has these fields.
        db().prepare(u"UPDATE CustomerInfo SET CardNo = '4392', CardDate = '2023-02-01 00:00:00',"
                     " AmountOfCard = 30000, BillDate = 8, PayDate = 120 WHERE CustomerID = ?"_s)
                .bindAll(full.customerId)
                .run();

        const qint64 id = addCard(u"甲"_s);
        CardDialog dialog(app(), CardAccounts(db(), app().ledger).load(id));
        dialog.remarkField()->setText(u"手写的备注"_s);
        const QString cardNo = dialog.cardNoField()->text();
        dialog.applyHolder(bare.customerId);
        QCOMPARE(dialog.ownerField()->text(), u"王五"_s);
        QCOMPARE(dialog.cardNoField()->text(), cardNo);
        QCOMPARE(dialog.sendDateField()->date(), QDate(2020, 1, 1));
        QCOMPARE(dialog.overdraftField()->text(), u"10000.00"_s);
        QCOMPARE(dialog.statementDayField()->currentData().toInt(), 15);

        dialog.applyHolder(full.customerId);
        QCOMPARE(dialog.ownerField()->text(), u"赵六"_s);
        QCOMPARE(dialog.cardNoField()->text(), u"4392"_s);
        QCOMPARE(dialog.sendDateField()->date(), QDate(2023, 2, 1));
        QCOMPARE(dialog.overdraftField()->text(), u"30000.00"_s);
        QCOMPARE(dialog.statementDayField()->currentData().toInt(), 8);
        QCOMPARE(dialog.payDayField()->currentData().toInt(), 120);
        QCOMPARE(dialog.remarkField()->text(), u"手写的备注"_s);
    }

    // A quote in the search leaves one customer and raises no message; a row past the end chooses
    // nothing, and row 0 accepts with that customer's id.
    void holderPickerSearchesAndChooses()
    {
        Customers customers(db());
        for (const QString &name : {u"O'Neil"_s, u"钱七"_s}) {
            CustomerRecord c;
            c.customerName = name;
            QVERIFY(customers.save(c).isEmpty());
        }
        HolderPicker picker(app());
        picker.show();
        QCOMPARE(picker.windowTitle(), u"选择客户(双击选择)"_s);
        QCOMPARE(picker.grid()->model()->rowCount(), 2);
        picker.searchBox()->setText(u"'"_s);
        picker.searchButton()->click();
        QCOMPARE(picker.grid()->model()->rowCount(), 1);
        QVERIFY(m_messages->messages.isEmpty());

        picker.choose(5); // no such row
        QVERIFY(!picker.chosenCustomerId());
        picker.choose(0);
        // The first customer saved in the fresh database has id 1.
        QCOMPARE(picker.chosenCustomerId(), std::optional<qint64>(1));
        QCOMPARE(picker.result(), int(QDialog::Accepted));
    }

    // A search that fails in the database shows one message and leaves the picker on screen.
    void holderPickerShowsAFailedSearch()
    {
        HolderPicker picker(app());
        picker.show();
        // Removing the table makes the next search query fail.
        db().exec(u"DROP TABLE CustomerInfo"_s);
        picker.searchBox()->setText(u"钱"_s);
        picker.searchButton()->click();
        QCOMPARE(m_messages->messages.size(), 1);
        QVERIFY(picker.isVisible());
    }

    // The bank button opens the screen registered as "banks" here, which inserts a bank as it is
    // built; once that dialog closes, the combo holds one more choice.
    void bankButtonReloadsChoices()
    {
        RegisteredScreen banks(u"banks"_s, false, [this](QWidget *parent) {
            db().exec(u"INSERT INTO BankInfo (BankName) VALUES ('新银行')"_s);
            return new QDialog(parent);
        });
        whenDialogShown<QDialog>([](QDialog *dialog) {
            // The card dialog is left alone; any other dialog is rejected as soon as it shows.
            if (!qobject_cast<CardDialog *>(dialog))
                dialog->reject();
        });
        CardDialog dialog(app(), CardAccounts::newCard());
        dialog.show();
        const int before = dialog.bankField()->count();
        dialog.bankButton()->click();
        QCOMPARE(dialog.bankField()->count(), before + 1);
        // Banks come in pinyin order: the new one takes its place among them.
        QVERIFY(dialog.bankField()->findText(u"新银行"_s) > 0);
    }
};

// The cases that need the test server: they run instead of the others when LUMOCARD_TEST_SERVER names
// one, as the suites on both backends do.
class CardScreensOnServerTest : public CardScreensFixture
{
    Q_OBJECT

private Q_SLOTS:
    // Another seat's save on the same server reloads the open list as a save here does.
    void anotherSeatsSaveReloadsKeepingCard()
    {
        // A database of its own on the server; the app's connection moves there and listens for
        // changes before any card is added.
        ServerSchema server;
        app().data.close();
        QVERIFY(app().data.ConnectServer(server.uri()).connected);
        app().remoteChanges.listen();
        addCard(u"甲"_s);
        const qint64 second = addCard(u"乙"_s);
        auto window = openList();
        QVERIFY(window->grid()->selectKey(second));

        // A second, separate connection acts as the other seat, with its own ledger.
        Database otherSeat;
        otherSeat.openServer(server.uri());
        Ledger otherLedger(otherSeat);
        Transactions transactions(otherSeat, otherLedger);
        TransactionRecord purchase = transactions.newTransaction(2, second);
        purchase.money = Money::fromYuan(500);
        // An empty result from save() means it succeeded.
        QVERIFY(!transactions.save(purchase));

        // The other seat's 500 lowers the balance to 10000 − 500 = 9500, which the list must show
        // within five seconds while keeping the selection.
        QTRY_COMPARE_WITH_TIMEOUT(window->grid()->currentValue(u"Balance"_s).toDouble(), 9500.0, 5000);
        QCOMPARE(window->grid()->currentKey().toLongLong(), second);
        // Window and connection close before ServerSchema's destructor drops the database at the
        // end of the scope.
        window.reset();
        app().data.close();
    }

    // A seat cut off from the server misses what others save meanwhile: once a command of its own
    // connects again, its open screens reload.
    void aSeatCutOffCatchesUpWhenItConnectsAgain()
    {
        ServerSchema server;
        app().data.close();
        QVERIFY(app().data.ConnectServer(server.uri()).connected);
        app().remoteChanges.listen();
        const qint64 card = addCard(u"甲"_s);
        auto window = openList();
        QVERIFY(window->grid()->selectKey(card));

        Database otherSeat;
        otherSeat.openServer(server.uri());
        // The other seat ends this seat's server session by its backend pid, waiting up to 5000
        // ms, so the save below happens while this seat is cut off.
        otherSeat.prepare(u"SELECT pg_terminate_backend(CAST(? AS integer), 5000)"_s)
                .bindAll(db().scalarInt(u"SELECT pg_backend_pid()"_s))
                .run();
        Ledger otherLedger(otherSeat);
        Transactions transactions(otherSeat, otherLedger);
        TransactionRecord purchase = transactions.newTransaction(2, card);
        purchase.money = Money::fromYuan(500);
        QVERIFY(!transactions.save(purchase));

        // The first command after the cut fails, as one in flight would; the next one connects again.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db().scalarInt(u"SELECT 1"_s));
        QCOMPARE(db().scalarInt(u"SELECT 1"_s), 1);
        // Once connected again, the list reloads to 10000 − 500 = 9500 and keeps the same card
        // selected.
        QTRY_COMPARE_WITH_TIMEOUT(window->grid()->currentValue(u"Balance"_s).toDouble(), 9500.0, 5000);
        QCOMPARE(window->grid()->currentKey().toLongLong(), card);
        window.reset();
        app().data.close();
    }
};

// Fixes the logical dpi at 96 so widget sizes and text do not depend on the display the tests run
// on.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    if (TestDatabase::onServer()) {
        CardScreensOnServerTest onServer;
        return QTest::qExec(&onServer, argc, argv);
    }
    CardScreensTest onFile;
    return QTest::qExec(&onFile, argc, argv);
}

#include "cardscreens_test.moc"
