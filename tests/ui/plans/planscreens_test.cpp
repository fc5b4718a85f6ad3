/*
 * Tests the installment plan dialog with its fee calculator, the plan list, and the points
 * exchange list and dialog. init builds a fresh fixture and message recorder and fixes the clock
 * at 2024-04-20 10:30; cleanup frees both and resets the clock. Cards are saved through
 * CardAccounts with a 10000 limit, statement day 15 and payment day 5. Tests type into fields with
 * retype, read combo choices as text lists and read list windows as rows of values for named
 * fields.
 */
#include "cards/cardaccounts.h"
#include "plans/exchangedialog.h"
#include "plans/exchangelistwindow.h"
#include "plans/feecalculatordialog.h"
#include "plans/plandialog.h"
#include "plans/planlistwindow.h"
#include "shelltestsupport.h"
#include "store/clock.h"
#include "widgets/datagrid.h"
#include "widgets/datebox.h"
#include "widgets/gridmodel.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

class PlanScreensTest : public QObject
{
    Q_OBJECT

private:
    AppContext &app() { return m_fixture->context(); }
    Database &db() { return app().db(); }

    // A non-zero moneyType2 replaces newCard's default second currency; zero keeps it. The card
    // number is "6222" plus the name.
    qint64 addCard(const QString &name, qint64 moneyType2 = 0)
    {
        CardRecord card = CardAccounts::newCard();
        card.cardName = name;
        card.cardNo = u"6222"_s + name;
        card.sendDate = QDate(2020, 1, 1);
        card.overdraft = Money::fromYuan(10000);
        card.statementDay = 15;
        card.payDay = 5;
        if (moneyType2)
            card.moneyType2 = moneyType2;
        CardAccounts cards(db(), app().ledger);
        // A refused card ends the whole run with its failure message.
        if (const auto failure = cards.save(card))
            qFatal("%s", qPrintable(failure->message));
        return card.cardId;
    }

    // Blank entries are kept as empty strings, so a leading empty choice shows up as QString().
    static QStringList choiceTexts(const QComboBox *box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

    // Selecting all and typing replaces the text; typing nothing leaves the selection in place, so
    // Backspace is needed to delete it.
    static void retype(QLineEdit *field, const QString &text)
    {
        field->selectAll();
        QTest::keyClicks(field, text);
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
    }

    // readAll gives each row's values for the named fields; copying them into a QList lets
    // QCOMPARE check them against a literal.
    static QList<QVariantList> rows(ListWindow &window, const QStringList &fields)
    {
        const ListTable table = window.grid()->readAll(fields);
        return {table.rows.begin(), table.rows.end()};
    }

    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<MessageRecorder> m_messages;

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_messages = std::make_unique<MessageRecorder>();
        Clock::setNow(QDateTime(QDate(2024, 4, 20), QTime(10, 30)));
    }

    void cleanup()
    {
        m_messages.reset();
        m_fixture.reset();
        Clock::reset();
    }

    // Only a change of the rate sets the fee; what the calculator's fields hold goes back to the plan.
    void calculatorSetsTheFeeFromTheRate()
    {
        PlanDialog dialog(app(), InstallmentPlans::newPlan());
        dialog.show();
        dialog.totalMoneyField()->setText(u"6000"_s);
        dialog.timesField()->setCurrentText(u"12"_s);
        // Registered before the button is clicked; the checks run while the calculator is open.
        whenDialogShown<FeeCalculatorDialog>([this](FeeCalculatorDialog *calculator) {
            // The calculator starts from the plan's amount with a rate of 0.
            QCOMPARE(calculator->amountField()->text(), u"6000"_s);
            QCOMPARE(calculator->rateField()->text(), u"0"_s);
            retype(calculator->rateField(), u"0.6"_s);
            // 6000 at 0.6 % for 12 times: 6000 × 0.006 × 12 = 432.00.
            QCOMPARE(calculator->feeField()->text(), u"432.00"_s);

            // An unreadable rate keeps the last fee and shows the note.
            retype(calculator->rateField(), u"0.6x"_s);
            QCOMPARE(calculator->feeField()->text(), u"432.00"_s);
            QVERIFY(calculator->rateNote()->isVisible());

            // Changing the amount alone does not recompute the fee.
            retype(calculator->amountField(), u"1000"_s);
            QCOMPARE(calculator->feeField()->text(), u"432.00"_s);
            // With times empty, a new rate empties the fee; 0.5 is a valid rate, so the note
            // hides.
            retype(calculator->timesField(), QString());
            retype(calculator->rateField(), u"0.5"_s);
            QCOMPARE(calculator->feeField()->text(), QString());
            QVERIFY(!calculator->rateNote()->isVisible());

            retype(calculator->timesField(), u"10"_s);
            retype(calculator->rateField(), u"0.8"_s);
            // 1000 × 0.008 × 10 = 80.00.
            QCOMPARE(calculator->feeField()->text(), u"80.00"_s);
            calculator->okButton()->click();
        });
        // The click returns once the calculator has closed.
        dialog.calculatorButton()->click();
        // Amount, times and fee all come back to the plan, not just the fee.
        QCOMPARE(dialog.totalMoneyField()->text(), u"1000"_s);
        QCOMPARE(dialog.timesField()->currentText(), u"10"_s);
        QCOMPARE(dialog.chargeField()->text(), u"80.00"_s);
        QVERIFY(m_messages->messages.isEmpty());
    }

    void planDialogChecksThenSavesAndPosts()
    {
        // Only this card gets money type 2, which later yields two currency choices.
        const qint64 card = addCard(u"工行"_s, 2);
        addCard(u"建行"_s);
        PlanDialog dialog(app(), InstallmentPlans::newPlan());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // A new plan is dated by the fixed clock.
        QCOMPARE(dialog.planDateField()->date(), QDate(2024, 4, 20));
        QCOMPARE(dialog.timesField()->itemText(0), u"2"_s);
        // 35 choices start at 2; the steps below see 37 refused and 3 accepted.
        QCOMPARE(dialog.timesField()->count(), 35);
        QCOMPARE(dialog.moneyTypeField()->count(), 1); // nothing to choose before a card

        // A back-dated plan is accepted; no step complains about it.
        dialog.planDateField()->setDate(QDate(2024, 2, 10));
        // Each step clicks OK, expects exactly its message with the dialog still open and focus on
        // its field, then fill mends that one problem so the next click reaches the next check:
        // card, amount, then times.
        const struct
        {
            QString message;
            QWidget *field;
            std::function<void()> fill;
        } steps[] = {
            {u"请选择分期帐户！"_s, dialog.cardField(),
             [&] { dialog.cardField()->setCurrentIndex(dialog.cardField()->findData(card)); }},
            {u"分期金额必须大于0！"_s, dialog.totalMoneyField(), [&] { dialog.totalMoneyField()->setText(u"300"_s); }},
            {InstallmentFee::TimesMessage, dialog.timesField(), [&] { dialog.timesField()->setCurrentText(u"37"_s); }},
            {InstallmentFee::TimesMessage, dialog.timesField(), [&] { dialog.timesField()->setCurrentText(u"3"_s); }},
        };
        // Times 0 makes the times check fail once an amount is given.
        dialog.timesField()->setCurrentText(u"0"_s);
        for (const auto &step : steps) {
            m_messages->messages.clear();
            dialog.okButton()->click();
            QCOMPARE(m_messages->texts(), QStringList{step.message});
            QVERIFY(dialog.isVisible());
            QCOMPARE(QApplication::focusWidget(), step.field);
            step.fill();
        }
        // After the card is chosen, the currency choices are a blank and two currencies.
        QCOMPARE(choiceTexts(dialog.moneyTypeField()), (QStringList{QString(), u"人民币"_s, u"美元"_s}));
        // None of the refused clicks stored a plan.
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM InstallmentPlan"_s), 0);

        dialog.chargeField()->setText(u"30"_s);
        dialog.remarkField()->setText(u"手机"_s);
        m_messages->messages.clear();
        dialog.okButton()->click();
        QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The count equals the 3 installments chosen.
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM Balance WHERE OperType = 101 AND PriKey = ?"_s, dialog.planId()),
                 3);

        PlanListWindow list(app());
        list.show();
        // Amounts come back as doubles and times as an integer.
        QCOMPARE(rows(list, {u"CardName"_s, u"TotalMoney"_s, u"Times"_s, u"MoneyTypeName"_s}),
                 (QList<QVariantList>{{u"工行"_s, 300.0, 3, u"人民币"_s}}));
    }

    void closedCardIsNotOfferedButItsExchangesStayListed()
    {
        const qint64 open = addCard(u"工行"_s);
        const qint64 closing = addCard(u"旧卡"_s);
        PointsExchanges exchanges(db(), app().ledger);
        ExchangeRecord first{.cardId = closing, .changeDate = QDate(2024, 3, 1), .goodsName = u"毛巾"_s, .integral = 100};
        ExchangeRecord second{.cardId = open, .changeDate = QDate(2024, 3, 2), .goodsName = u"水杯"_s, .integral = 50};
        // save returns an empty result on success and fills the change ids used below.
        QVERIFY(!exchanges.save(first) && !exchanges.save(second));
        // The card is closed only after both exchanges are stored.
        CardAccounts(db(), app().ledger).close(closing);

        ExchangeListWindow list(app());
        list.show();
        // The newest exchange comes first, and the closed card's exchange stays listed.
        QCOMPARE(rows(list, {u"CardName"_s, u"GoodsName"_s}),
                 (QList<QVariantList>{{u"工行"_s, u"水杯"_s}, {u"旧卡"_s, u"毛巾"_s}}));

        ExchangeDialog fresh(app(), {});
        // A new exchange offers only the open card, after a blank choice.
        QCOMPARE(choiceTexts(fresh.cardField()), (QStringList{QString(), u"工行"_s}));
        ExchangeDialog existing(app(), exchanges.load(first.changeId));
        // An existing exchange still shows its closed card.
        QCOMPARE(existing.cardField()->currentText(), u"旧卡"_s);

        // Deleting the newest row gives its points back and leaves the next row current.
        list.grid()->selectKey(second.changeId);
        m_messages->answer = MessageService::Answer::Yes;
        // Finds the delete command by its text, like the command helpers in the other tests.
        const auto actions = list.findChildren<QAction *>();
        for (QAction *action : actions) {
            if (action->text() == u"删除(&D)"_s) {
                action->trigger();
                break;
            }
        }
        // The question names the row it deletes.
        QCOMPARE(m_messages->texts().size(), 1);
        // The question is DeleteQuestion followed by a blank line, then text naming the row.
        QVERIFY(m_messages->texts().first().startsWith(PointsExchanges::DeleteQuestion + u"\n\n"_s));
        QCOMPARE(rows(list, {u"GoodsName"_s}), (QList<QVariantList>{{u"毛巾"_s}}));
        // After the delete the remaining row becomes current.
        QCOMPARE(list.grid()->currentKey().toLongLong(), first.changeId);
        // 工行's integral is 0 again once its exchange is gone.
        QCOMPARE(db().scalarInt(u"SELECT Integral FROM CreditCardInfo WHERE CardID = ?"_s, open), 0);
    }

    void exchangeDialogRefusesPointsThatAreNoWholeNumber()
    {
        const qint64 card = addCard(u"工行"_s);
        ExchangeDialog dialog(app(), {});
        dialog.show();
        dialog.changeDateField()->setDate(QDate(2024, 4, 1));
        dialog.cardField()->setCurrentIndex(dialog.cardField()->findData(card));
        // Typed, not set: the field keeps what it cannot hold ("12.5" is not turned into 125).
        retype(dialog.pointsField(), u"12.5"_s);
        // The typed "12.5" is kept as typed.
        QCOMPARE(dialog.pointsField()->text(), u"12.5"_s);
        dialog.okButton()->click();
        // Only the whole-number warning appears, and nothing is stored.
        QCOMPARE(m_messages->texts(), QStringList{PointsExchanges::PointsNotWholeMessage});
        QVERIFY(dialog.isVisible());
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM IntegralChange"_s), 0);
    }
};

QTEST_MAIN(PlanScreensTest)
#include "planscreens_test.moc"
