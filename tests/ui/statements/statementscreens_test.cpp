/*
 * Drives the statement screens through their widgets against a temporary database. `init` gives
 * each test a new fixture and message recorder, a clock fixed at 2024-04-20 10:30 and user 7, and
 * `cleanup` undoes them in reverse. `addCard` seeds a card and has the ledger build its February
 * to April statements. The tests then open the window and queue a dialog action with
 * `whenDialogShown` before triggering the command that opens that dialog. Afterwards they check
 * grid keys, recorded messages and table rows.
 */
#include "shelltestsupport.h"
#include "statements/billinstallmentdialog.h"
#include "statements/cardpicker.h"
#include "statements/repaymentdialog.h"
#include "statements/statementquerydialog.h"
#include "statements/statementwindow.h"
#include "store/clock.h"
#include "widgets/datagrid.h"
#include "widgets/datebox.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QList<qint64> keys(DataGrid *grid)
{
    GridModel *model = grid->model();
    // `fetchAll` runs before `rowCount` so the count covers every row the model can load, not only
    // those fetched so far.
    model->fetchAll();
    QList<qint64> list;
    for (int row = 0; row < model->rowCount(); ++row)
        list << model->key(row).toLongLong();
    return list;
}

} // namespace

class StatementScreensTest : public QObject
{
    Q_OBJECT

private:
    AppContext &app() { return m_fixture->context(); }
    Database &db() { return app().db(); }

    // A card with statement day 15 and pay day 5, and one purchase of `amount` in each of the
    // statements of February, March and April 2024.
    qint64 addCard(const QString &name, int isLogout = 0, const QString &amount = u"100"_s)
    {
        db().prepare(u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1, Overdraft,"
                     " StatementDay, IsMonthEnd, PayDay, IsLogout) VALUES (?, '6222', '张三', '工商银行', 1, 10000,"
                     " 15, 0, 5, ?)"_s)
                .bindAll(name, isLogout)
                .run();
        const qint64 card = db().lastInsertId();
        // Each purchase is dated the 1st, before the statement day of 15, so it lands in that
        // month's statement.
        for (const QString &when : {u"2024-02-01 10:00:00"_s, u"2024-03-01 10:00:00"_s, u"2024-04-01 10:00:00"_s}) {
            // The amount is dereferenced straight from `fromString`, so callers must pass text
            // that parses as money.
            db().prepare(u"INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType) VALUES (?, 2, ?, ?, 1)"_s)
                    .bindAll(card, when, *Money::fromString(amount))
                    .run();
        }
        // Statements are built oldest first; the tests expect each to carry the earlier remainder
        // on, so with 100 a month March owes 200.
        for (int month = 2; month <= 4; ++month)
            app().ledger.CreateBill(card, 2024, month);
        return card;
    }
    qint64 billId(qint64 card, int month)
    {
        // Matches on month only, which is enough because every seeded statement is in 2024.
        return db().scalarInt(u"SELECT BillID FROM BillInfo WHERE CardID = ? AND BillMonth = ?"_s, card, month);
    }

    std::unique_ptr<StatementWindow> openWindow()
    {
        auto window = std::make_unique<StatementWindow>(app());
        // A fixed size keeps grid and column layout the same from run to run.
        window->resize(1200, 700);
        window->show();
        return window;
    }

    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<MessageRecorder> m_messages;

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_messages = std::make_unique<MessageRecorder>();
        // The fixed clock is why the repayment date defaults to 2024-04-20 and the query month to
        // 04.
        Clock::setNow(QDateTime(QDate(2024, 4, 20), QTime(10, 30)));
        // Repayments store this user, checked later through `UserNum`.
        app().session.userId = 7;
    }

    void cleanup()
    {
        // The recorder goes first so its handler is cleared before the context it served is
        // destroyed.
        m_messages.reset();
        m_fixture.reset();
        Clock::reset();
    }

    void withoutCardsEverythingIsEmptyAndCommandsAreOff()
    {
        auto window = openWindow();
        QCOMPARE(window->cardSelector()->count(), 0);
        QVERIFY(keys(window->grid()).isEmpty());
        QVERIFY(keys(window->repaymentList()->grid()).isEmpty());
        QVERIFY(!window->rebuildCommand()->isEnabled());
        QVERIFY(!window->installmentCommand()->isEnabled());
        QVERIFY(!window->detailCommand()->isEnabled());
    }

    // The selector holds the open cards; the list shows the first card's statements newest first;
    // a repayment through the dialog refreshes the statement and keeps it selected.
    void repaymentThroughTheDialogRefreshesTheSelectedStatement()
    {
        const qint64 card = addCard(u"招行"_s);
        // IsLogout 1 marks this card closed, which keeps it out of the selector, so the count
        // below is 2.
        addCard(u"旧卡"_s, 1);
        const qint64 other = addCard(u"交行"_s);
        auto window = openWindow();
        QCOMPARE(window->cardSelector()->count(), 2);
        QCOMPARE(window->currentCardId(), card);
        // Newest first: April, March, February.
        QCOMPARE(keys(window->grid()), (QList<qint64>{billId(card, 4), billId(card, 3), billId(card, 2)}));

        const qint64 march = billId(card, 3);
        QVERIFY(window->grid()->selectKey(march));
        // The action must be queued before the trigger, because the timer only finds the dialog
        // once it is shown as the active modal widget.
        whenDialogShown<RepaymentDialog>([](RepaymentDialog *dialog) {
            QCOMPARE(dialog->dateField()->date(), QDate(2024, 4, 20));
            dialog->amountField()->setText(u"200"_s);
            dialog->okButton()->click();
        });
        window->addRepaymentCommand()->trigger();
        QVERIFY(m_messages->messages.isEmpty());
        QCOMPARE(window->currentBillId(), march);
        QCOMPARE(keys(window->repaymentList()->grid()).size(), 1);
        QCOMPARE(db().scalarInt(u"SELECT UserNum FROM RepaymentDetail"_s), 7);
        QCOMPARE(window->grid()->currentValue(u"Retain"_s).toDouble(), 0.0); // 100 carried + 100 − 200
        window->grid()->selectKey(billId(card, 4));
        // March paid in full leaves nothing for April to carry from it.
        QCOMPARE(window->grid()->currentValue(u"LastArreras"_s).toDouble(), 0.0);
        // The repayment list follows the selected statement, and April has none.
        QVERIFY(keys(window->repaymentList()->grid()).isEmpty());

        QVERIFY(window->showCard(other));
        QCOMPARE(keys(window->grid()).constFirst(), billId(other, 4));
    }

    // "还款登记" shows the statement it pays and offers what is still owed: March owes its own 100
    // and February's 100, of which 10 % is the minimum.
    void repaymentDialogShowsTheStatementAndOffersWhatIsOwed()
    {
        const qint64 card = addCard(u"招行"_s);
        auto window = openWindow();
        QVERIFY(window->grid()->selectKey(billId(card, 3)));
        // 10 % of the 200 owed (March's 100 plus February's 100) gives 20.
        QCOMPARE(window->grid()->currentValue(u"MinPayment"_s).toDouble(), 20.0);
        QString owed;
        QString minimum;
        QString amount;
        // Captured by reference and read inside, because the dialog is gone once the trigger
        // returns.
        whenDialogShown<RepaymentDialog>([&](RepaymentDialog *dialog) {
            owed = dialog->owedLabel()->text();
            minimum = dialog->minPaymentLabel()->text();
            amount = dialog->amountField()->text();
            QStringList texts;
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                texts << label->text();
            const QString shown = texts.join(u'|');
            QVERIFY2(shown.contains(u"招行"_s), qPrintable(shown));
            QVERIFY2(shown.contains(u"2024年3月"_s), qPrintable(shown));
            dialog->okButton()->click();
        });
        window->addRepaymentCommand()->trigger();
        QCOMPARE(owed, u"200.00"_s);
        QCOMPARE(minimum, u"20.00"_s);
        // The amount field starts at the full 200 owed.
        QCOMPARE(amount, u"200.00"_s);
        // Accepting the offered 200 clears March.
        QCOMPARE(window->grid()->currentValue(u"Retain"_s).toDouble(), 0.0);
    }

    void installmentAboveWhatIsOwedIsRefusedInTheDialog()
    {
        const qint64 card = addCard(u"招行"_s, 0, u"1200"_s);
        auto window = openWindow();
        // Three purchases of 1,200 give 3,600.
        QVERIFY(window->grid()->selectKey(billId(card, 4))); // owes 3,600
        whenDialogShown<BillInstallmentDialog>([](BillInstallmentDialog *dialog) {
            dialog->amountField()->setText(u"5000"_s);
            dialog->okButton()->click();
            // A refused amount keeps the dialog open; `reject` closes it so the trigger can
            // return.
            QVERIFY(dialog->isVisible());
            dialog->reject();
        });
        window->installmentCommand()->trigger();
        // Exactly one message, naming both the asked 5,000 and the owed 3,600.
        QCOMPARE(m_messages->texts().size(), 1);
        QVERIFY2(m_messages->texts().constFirst().contains(u"5,000.00"_s), qPrintable(m_messages->texts().constFirst()));
        QVERIFY2(m_messages->texts().constFirst().contains(u"3,600.00"_s), qPrintable(m_messages->texts().constFirst()));
        // A refused installment writes no schedule rows.
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM BillInstallmentDetail"_s), 0);
    }

    // 取消分期 on April (nothing billed yet) undoes it; on a statement without one it says so.
    void cancellingAnInstallmentUndoesIt()
    {
        const qint64 card = addCard(u"招行"_s, 0, u"1200"_s);
        auto window = openWindow();
        QVERIFY(window->grid()->selectKey(billId(card, 4)));
        whenDialogShown<BillInstallmentDialog>([](BillInstallmentDialog *dialog) {
            dialog->amountField()->setText(u"1000"_s);
            dialog->okButton()->click();
        });
        window->installmentCommand()->trigger();
        // Two schedule rows come from the times the dialog offers by default.
        QCOMPARE(keys(window->scheduleList()->grid()).size(), 2);

        window->removeInstallmentCommand()->trigger();
        // The recorder's default Yes answers the question, so the cancel goes ahead.
        QCOMPARE(m_messages->texts(), QStringList{StatementBook::RemoveInstallmentQuestion});
        QVERIFY(keys(window->scheduleList()->grid()).isEmpty());
        // With the installment gone, April again owes the full 3,600.
        QCOMPARE(window->grid()->currentValue(u"Retain"_s).toDouble(), 3600.0);

        window->removeInstallmentCommand()->trigger();
        // The second cancel finds no installment and reports that instead of asking.
        QCOMPARE(m_messages->texts().constLast(), StatementBook::NoInstallmentMessage);
    }

    // "重新生成" on the oldest statement counts a purchase entered behind the engine's back, and the
    // later statements carry the new remainder on; the selection stays.
    void rebuildRefreshesTheSelectedStatementAndTheLaterOnes()
    {
        const qint64 card = addCard(u"招行"_s);
        // Written straight into Balance, so February leaves it out until rebuilt.
        db().prepare(u"INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType) VALUES (?, 2, ?, 50, 1)"_s)
                .bindAll(card, u"2024-02-02 10:00:00"_s)
                .run();
        auto window = openWindow();
        const qint64 february = billId(card, 2);
        QVERIFY(window->grid()->selectKey(february));
        window->rebuildCommand()->trigger();

        QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
        QCOMPARE(window->currentBillId(), february);
        // The rebuilt February counts 100 plus the extra 50.
        QCOMPARE(window->grid()->currentValue(u"Money1"_s).toDouble(), 150.0);
        QVERIFY(window->grid()->selectKey(billId(card, 4)));
        // April carries February's 150 and March's 100, then adds its own 100 to owe 350.
        QCOMPARE(window->grid()->currentValue(u"LastArreras"_s).toDouble(), 250.0);
        QCOMPARE(window->grid()->currentValue(u"Retain"_s).toDouble(), 350.0);
    }

    void pickingAClosedCardChangesNothing()
    {
        const qint64 card = addCard(u"招行"_s);
        const qint64 closed = addCard(u"旧卡"_s, 1);
        auto window = openWindow();
        // The picker lists closed cards too; choosing one must leave the window on the first open
        // card.
        whenDialogShown<CardPicker>([closed](CardPicker *picker) {
            QCOMPARE(keys(picker->grid()).size(), 2); // closed cards listed
            picker->grid()->selectKey(closed);
            picker->choose();
        });
        window->pickCardButton()->click();
        QCOMPARE(window->currentCardId(), card);
        // Still the first card's three statements.
        QCOMPARE(keys(window->grid()).size(), 3);
    }

    // Saving the installment dialog again over a paid month asks first; No keeps the schedule.
    void replacingAPaidScheduleAsksFirst()
    {
        const qint64 card = addCard(u"招行"_s, 0, u"1200"_s);
        auto window = openWindow();
        QVERIFY(window->grid()->selectKey(billId(card, 4)));
        whenDialogShown<BillInstallmentDialog>([](BillInstallmentDialog *dialog) {
            dialog->amountField()->setText(u"1000"_s);
            // Selects the item whose data is 3, giving three schedule rows.
            dialog->timesField()->setCurrentIndex(dialog->timesField()->findData(3));
            dialog->okButton()->click();
        });
        window->installmentCommand()->trigger();
        QCOMPARE(keys(window->scheduleList()->grid()).size(), 3);
        // The 1,000 moved into the installment comes off what April owes.
        QCOMPARE(window->grid()->currentValue(u"Retain"_s).toDouble(), 3600.0 - 1000.0);

        // Marks one schedule row paid, which makes replacing the schedule need a question.
        window->payScheduleCommand()->trigger();
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM BillInstallmentDetail WHERE IsPay = 1"_s), 1);

        // Answering No must keep the paid schedule as it is.
        m_messages->answer = MessageService::Answer::No;
        whenDialogShown<BillInstallmentDialog>([](BillInstallmentDialog *dialog) {
            dialog->timesField()->setCurrentIndex(dialog->timesField()->findData(6));
            dialog->okButton()->click();
            QVERIFY(dialog->isVisible());
            dialog->reject();
        });
        window->installmentCommand()->trigger();
        // The only message is the replace question; a second one would mean the save went on.
        QCOMPARE(m_messages->texts(), QStringList{StatementBook::ReplacePaidScheduleQuestion});
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM BillInstallmentDetail WHERE IsPay = 1"_s), 1);
        QCOMPARE(keys(window->scheduleList()->grid()).size(), 3);
    }

    void queryDialogShowsTheMonthInItsTabs()
    {
        addCard(u"招行"_s);
        StatementQueryDialog dialog(app());
        // The year list ends at the clock's year.
        QCOMPARE(dialog.yearField()->itemText(dialog.yearField()->count() - 1), u"2024"_s);
        QCOMPARE(dialog.monthField()->currentText(), u"04"_s);
        const QList<int> april = {1, 0, 0, 0}; // 04-15 reached, due 05-05: owing, not overdue
        // The four tabs must hold exactly the counts listed for April.
        for (int tab = 0; tab < 4; ++tab)
            QCOMPARE(int(keys(dialog.grids().at(tab)).size()), april.at(tab));
        // The month change alone doesn't refresh; `runQuery` must be called to reload the tabs.
        dialog.monthField()->setCurrentIndex(1);
        dialog.runQuery();
        QCOMPARE(keys(dialog.grids().at(2)).size(), 1); // February, due 03-05, still owing
    }
};

// `QTEST_MAIN` creates the application the widgets need, and the moc include builds the Q_OBJECT
// class declared in this file.
QTEST_MAIN(StatementScreensTest)
#include "statementscreens_test.moc"
