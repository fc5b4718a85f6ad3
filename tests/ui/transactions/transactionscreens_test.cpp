/*
 * Qt Test cases that drive the transaction dialog, the transaction register and the category
 * dialog against a new ShellFixture for every test. init pins Clock to 2024-05-20 10:30, so
 * default dates and "this month" ranges are fixed, and cleanup tears everything down again. The
 * helpers put cards, POS terminals and transactions straight into the fixture's database or save
 * them through a Transactions service. listed reads a register's row keys in display order.
 * Message boxes go to m_messages, which the tests read and answer, and dialogs opened by an action
 * are handled in callbacks registered with whenDialogShown before the action is triggered.
 */
#include "reports/reportlayout.h"
#include "shelltestsupport.h"
#include "store/clock.h"
#include "transactions/categorydialog.h"
#include "transactions/categorytree.h"
#include "transactions/transactiondialog.h"
#include "transactions/transactionregister.h"
#include "transactions/transactionreport.h"
#include "widgets/datagrid.h"
#include "widgets/datebox.h"
#include "widgets/dropdownpicker.h"
#include "widgets/reportpreview.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;

class TransactionScreensTest : public QObject
{
    Q_OBJECT

private:
    // Only valid between init and cleanup, because cleanup resets m_fixture and the context goes
    // with it.
    AppContext &app() { return m_fixture->context(); }
    Database &db() { return app().db(); }
    // A new service is built on each call from the database and the ledger, so helpers and checks
    // never hold a service across database changes.
    Transactions transactions() { return Transactions(db(), app().ledger); }

    // Inserts a card with fixed values: currencies 1 and 2, overdraft 10000, statement day 15, pay
    // day 5. Passing isLogout = 1 makes a closed card, as saveAndAddStartsAnEmptyRowWithoutCard
    // needs.
    qint64 addCard(const QString &name, int isLogout = 0)
    {
        db().prepare(u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1, MoneyType2, SendDate,"
                     " Overdraft, StatementDay, IsMonthEnd, PayDay, IsLogout, StartIntegral)"
                     " VALUES (?, '6222001', '张三', '工商银行', 1, 2, '2020-01-01 00:00:00', 10000, 15, 0, 5, ?, 0)"_s)
            .bindAll(name, isLogout)
            .run();
        // The id is taken right after the INSERT, so it is the new card's key before the ledger
        // updates the card's balance.
        const qint64 id = db().lastInsertId();
        app().ledger.UpdateCardBalance(id);
        return id;
    }

    qint64 addTerminal()
    {
        // With rate 0.0078, a 100 yuan transaction on this terminal gives the 0.78 fee that the
        // dialog test expects.
        db().exec(u"INSERT INTO PosInfo (PosName, Rate, TopCost) VALUES ('超市POS', 0.0078, 25)"_s);
        return db().lastInsertId();
    }

    // Saves a kind-2 transaction through the service and returns its new BalanceID. `when` must
    // match yyyy-MM-dd HH:mm:ss exactly, otherwise balanceDate is an invalid QDateTime.
    qint64 enter(qint64 card, const QString &when, qint64 yuan, const QString &title = {})
    {
        Transactions service = transactions();
        TransactionRecord record = service.newTransaction(2, card);
        record.balanceDate = QDateTime::fromString(when, u"yyyy-MM-dd HH:mm:ss"_s);
        record.money = Money::fromYuan(yuan);
        record.title = title;
        // An engaged result means the row was not saved, and qFatal then stops the whole test run
        // rather than failing just this test.
        if (const auto failure = service.save(record))
            qFatal("%s", qPrintable(failure->message));
        return record.balanceId;
    }

    // fetchAll runs first so that rowCount covers every row and not only the pages read so far.
    // Keys come back in the grid's current order.
    static QList<qint64> listed(const ListWindow &window)
    {
        GridModel *model = window.grid()->model();
        model->fetchAll();
        QList<qint64> ids;
        for (int row = 0; row < model->rowCount(); ++row)
            ids << model->key(row).toLongLong();
        return ids;
    }

    // The window is sized and shown so the grid lays out its rows. The caller owns it, and it
    // closes when the unique_ptr goes out of scope.
    std::unique_ptr<TransactionRegister> openRegister()
    {
        auto window = std::make_unique<TransactionRegister>(app());
        window->resize(1200, 600);
        window->show();
        return window;
    }

    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<MessageRecorder> m_messages;

private Q_SLOTS:
    // With this clock the register opens on 2024-05-01 to 2024-06-19, and a new dialog's date is
    // 2024-05-20. Both are asserted below.
    void init()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_messages = std::make_unique<MessageRecorder>();
        Clock::setNow(QDateTime(QDate(2024, 5, 20), QTime(10, 30)));
    }

    // The recorder goes before the fixture, and the clock is reset so that no later test sees the
    // fixed time.
    void cleanup()
    {
        m_messages.reset();
        m_fixture.reset();
        Clock::reset();
    }

    // The three checks in order, each keeping the dialog open on its field; then the card picker
    // fills the card's values and OK stores the row with its fee.
    void dialogChecksRunInOrderAndThePickersFillTheRow()
    {
        addCard(u"工行卡"_s);
        const qint64 pos = addTerminal();
        TransactionDialog dialog(app(), transactions().newTransaction(2));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The date is cleared so the first OK click fails on the date check, which is the first
        // entry in steps.
        dialog.dateField()->clearDate();

        // Each entry gives the message one OK click must raise, the field that must then hold
        // focus, and the fill that satisfies that check so the next click reaches the next one.
        // Reordering the entries breaks the sequence.
        const struct
        {
            QString message;
            QWidget *field;
            std::function<void()> fill;
        } steps[] = {
            { u"请输入交易日期!"_s, dialog.dateField(), [&] { dialog.dateField()->setDate(QDate(2024, 5, 15)); } },
            { u"请输入金额!"_s, dialog.moneyField(), [&] { dialog.moneyField()->setText(u"100"_s); } },
            { u"请选择交易帐户!"_s, dialog.cardField(),
                [&] {
                    // The picker is anchored to the card field, and row 0 is the only card added,
                    // 工行卡.
                    dialog.cardPicker()->popup(dialog.cardField());
                    dialog.cardPicker()->choose(0);
                } },
        };
        for (const auto &step : steps) {
            // Cleared on every pass, so the comparison sees only the message from this click.
            m_messages->messages.clear();
            dialog.okButton()->click();
            QCOMPARE(m_messages->texts(), QStringList { step.message });
            QVERIFY(dialog.isVisible());
            QCOMPARE(QApplication::focusWidget(), step.field);
            step.fill();
        }
        // Choosing the card fills its owner, a balance of 10000.00 (the overdraft, since nothing
        // has been spent yet), and its two currencies.
        QCOMPARE(dialog.cardOwnerField()->text(), u"张三"_s);
        QCOMPARE(dialog.restField()->text(), u"10000.00"_s);
        QCOMPARE(dialog.currencyField()->count(), 2);
        QCOMPARE(dialog.currencyField()->currentText(), u"人民币"_s);
        dialog.posPicker()->popup(dialog.posField());
        dialog.posPicker()->choose(0);
        QCOMPARE(dialog.posField()->text(), u"超市POS"_s);
        // Fee = 100 × 0.0078 = 0.78.
        QCOMPARE(dialog.feeField()->text(), u"0.78"_s);

        m_messages->messages.clear();
        dialog.okButton()->click();
        QVERIFY(m_messages->messages.isEmpty());
        // The dialog accepts only after all three checks pass, and no message is shown on the way.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const TransactionRecord stored = transactions().load(dialog.savedId());
        QCOMPARE(stored.posId, std::optional<qint64>(pos));
        QCOMPARE(stored.totalRate, std::optional<Money>(*Money::fromString(u"0.78")));
        QCOMPARE(stored.balanceDate.date(), QDate(2024, 5, 15));
    }

    void pointsMenuAndAmountFollowEachOther()
    {
        const qint64 card = addCard(u"工行卡"_s);
        TransactionDialog dialog(app(), transactions().newTransaction(2, card));
        dialog.show();
        // The points menu has 11 entries. With 123.50 entered, entry 2 gives points starting with
        // 247, that is 123.50 × 2.
        QCOMPARE(dialog.pointsMenu()->actions().size(), 11);
        dialog.moneyField()->setText(u"123.50"_s);
        dialog.pointsMenu()->actions().at(2)->trigger(); // "双倍积分"
        QVERIFY(dialog.pointsField()->text().startsWith(u"247"_s));
        dialog.moneyField()->setText(u"3.50"_s);
        // At multiple 1, 3.50 yuan shows as 4 points, and 4 is what gets stored.
        dialog.choosePointsMultiple(1);
        QVERIFY(dialog.pointsField()->text().startsWith(u"4 "_s));
        dialog.okButton()->click();
        QCOMPARE(transactions().load(dialog.savedId()).integral, std::optional<qint64>(4));

        // A currency the card no longer offers is kept, not swapped for the card's first.
        db().prepare(u"UPDATE Balance SET MoneyType = 5 WHERE BalanceID = ?"_s).bindAll(dialog.savedId()).run();
        // Currency 5 is neither of the card's currencies, 1 and 2. The edit dialog keeps it, and
        // saving does not change it.
        TransactionDialog edit(app(), transactions().load(dialog.savedId()));
        QCOMPARE(edit.currencyField()->currentText(), u"日元"_s);
        edit.okButton()->click();
        QCOMPARE(transactions().load(dialog.savedId()).moneyType, std::optional<qint64>(5));
    }

    // A refund is typed as a positive amount and stored below zero, without points; shown again as typed.
    void aRefundIsItsOwnKind()
    {
        const qint64 card = addCard(u"工行卡"_s);
        TransactionDialog dialog(app(), transactions().newTransaction(2, card));
        dialog.show();
        // A minus amount under the normal kind is refused. The same 30 typed as 退款 is stored as
        // −30 with no points.
        dialog.moneyField()->setText(u"-30"_s);
        dialog.okButton()->click();
        QCOMPARE(m_messages->texts(), QStringList { u"金额必须大于零，请重新输入!"_s });
        dialog.kindField()->setCurrentText(u"退款"_s);
        dialog.moneyField()->setText(u"30"_s);
        dialog.okButton()->click();
        const TransactionRecord stored = transactions().load(dialog.savedId());
        QCOMPARE(stored.money, Money::fromString(u"-30"));
        QVERIFY(stored.refund);
        QCOMPARE(stored.integral, std::nullopt);

        // Reopening the stored refund shows the kind again and the amount as a positive 30.00.
        TransactionDialog edit(app(), stored);
        QCOMPARE(edit.kindField()->currentText(), u"退款"_s);
        QCOMPARE(edit.moneyField()->text(), u"30.00"_s);
    }

    void saveAndAddStartsAnEmptyRowWithoutCard()
    {
        const qint64 card = addCard(u"工行卡"_s);
        const qint64 closed = addCard(u"旧卡"_s, 1);
        TransactionDialog dialog(app(), transactions().newTransaction(2, card));
        dialog.show();
        dialog.moneyField()->setText(u"50"_s);
        QVERIFY(dialog.statusLine()->text().isEmpty());
        // saveAndAdd returns true on success and leaves the dialog open. The status line confirms
        // the saved row, and the card and amount are cleared for the next entry.
        QVERIFY(dialog.saveAndAdd());
        QVERIFY(dialog.isVisible());
        const QString confirmed = dialog.statusLine()->text();
        QVERIFY2(confirmed.startsWith(u"已保存：2024-05-20 工行卡"_s) && confirmed.contains(u" 50.00，"_s),
                 qPrintable(confirmed));
        QVERIFY(dialog.cardField()->text().isEmpty());
        QVERIFY(dialog.moneyField()->text().isEmpty());
        // The date goes back to the clock's day, 2024-05-20, and exactly one row has been stored.
        QCOMPARE(dialog.dateField()->date(), QDate(2024, 5, 20));
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM Balance"_s), 1);

        // A row of a closed card shows no card until one in use is chosen.
        TransactionRecord old = transactions().load(dialog.savedId());
        // Changed only in memory and never saved: the dialog gets a record that points at the
        // closed card.
        old.cardId = closed;
        TransactionDialog edit(app(), old);
        QVERIFY(edit.cardField()->text().isEmpty());
        // With no card shown, OK stops at the card check, just as for a new row.
        edit.okButton()->click();
        QCOMPARE(m_messages->texts(), QStringList { u"请选择交易帐户!"_s });
    }

    void registerOpensOnThisMonthAndFilters()
    {
        const qint64 card = addCard(u"工行卡"_s);
        const qint64 other = addCard(u"招行卡"_s);
        // The April row ends one second before the range starts, and the 06-20 00:00 row starts
        // just after it ends. Only may, otherMay and lateJune fall inside: 20 + 40 + 30 = 90.
        const qint64 april = enter(card, u"2024-04-30 23:59:59"_s, 10);
        const qint64 may = enter(card, u"2024-05-02 09:00:00"_s, 20, u"O'Brien"_s);
        const qint64 lateJune = enter(card, u"2024-06-19 23:59:00"_s, 30); // the to-date's last minute
        const qint64 otherMay = enter(other, u"2024-05-03 09:00:00"_s, 40, u"OXBrien"_s);
        enter(card, u"2024-06-20 00:00:00"_s, 50);

        auto window = openRegister();
        QCOMPARE(window->fromField()->date(), QDate(2024, 5, 1));
        QCOMPARE(window->toField()->date(), QDate(2024, 6, 19));
        QCOMPARE(listed(*window), (QList<qint64> { may, otherMay, lateJune }));
        // QTRY_COMPARE keeps polling until the footer sum shows the value or the timeout runs out.
        QTRY_COMPARE(window->grid()->footerText(u"Money"_s), u"90.00"_s);

        // "OXBrien" differs only where the quote stands. Excluding it shows the quote in the
        // filter is matched as a literal character.
        window->titleField()->setText(u"O'B"_s);
        window->quickSearch();
        QCOMPARE(listed(*window), (QList<qint64> { may }));

        window->selectCard(card);
        QCOMPARE(window->cardSelector()->text(), u"工行卡"_s);
        // The All preset clears the title filter but keeps the card, so the list shows the card's
        // four rows, April included, and not the other card's row.
        window->applyPreset(DatePreset::All);
        QVERIFY(window->titleField()->text().isEmpty());
        QCOMPARE(listed(*window).size(), 4);
        QVERIFY(!listed(*window).contains(otherMay));
        QVERIFY(listed(*window).contains(april));

        // From 2024-06-01 with an amount above 45, only the 50 yuan row is left, so the footer is
        // 50.00.
        window->runAdvancedSearch({ .from = QDate(2024, 6, 1), .moneyAbove = Money::fromYuan(45) });
        QCOMPARE(listed(*window).size(), 1);
        QTRY_COMPARE(window->grid()->footerText(u"Money"_s), u"50.00"_s);
        // A search result says so until the quick filters run again; the bar shows the search's dates.
        QVERIFY(window->isSearchResult());
        QCOMPARE(window->windowTitle(), u"消费明细（查询结果）"_s);
        QCOMPARE(window->fromField()->date(), QDate(2024, 6, 1));
        QVERIFY(window->toField()->isEmpty());
        QCOMPARE(window->listHeading(u"消费明细"_s), u"消费明细（查询结果，2024-06-01 起，金额大于 45.00）"_s);
        // A quick preset ends search-result mode. The heading then shows the period and the card
        // filter that is still set.
        window->applyPreset(DatePreset::ThisMonth);
        QVERIFY(!window->isSearchResult());
        QCOMPARE(window->windowTitle(), u"消费明细"_s);
        QCOMPARE(window->listHeading(u"消费明细"_s), u"消费明细（2024-05-01 至 2024-06-19，交易帐户：工行卡）"_s);
    }

    // The printout's title names the period and filter; its last line holds the exact sums.
    void printoutCarriesPeriodAndTotals()
    {
        const qint64 card = addCard(u"工行卡"_s);
        // Two rows, 10 + 20, so the printout has three rows: two data rows and a 合计 row whose
        // Money is 30.
        enter(card, u"2024-05-02 09:00:00"_s, 10);
        enter(card, u"2024-05-03 09:00:00"_s, 20);
        auto window = openRegister();

        QString title;
        ListTable printed;
        // Registered before the trigger. The callback reads the preview's title and rows, then
        // rejects it to close it.
        whenDialogShown<ReportPreview>([&](ReportPreview *preview) {
            title = preview->renderer().layout().title;
            printed = preview->renderer().rows();
            preview->reject();
        });
        window->printAction()->trigger();
        QCOMPARE(title, u"消费明细（2024-05-01 至 2024-06-19）"_s);
        QCOMPARE(printed.rows.size(), 3);
        const QVariantList &total = printed.rows.back();
        QVERIFY(total.contains(u"合计"_s));
        QCOMPARE(total.at(printed.fieldIndex(u"Money"_s)).toDouble(), 30.0);
    }

    // By transaction date, newest at the bottom, today's last row current; entry order one
    // command away and the "序号" header back. The edit dialog shows the card's credit as it is now.
    void registerListsByDateWithTodayInView()
    {
        const qint64 card = addCard(u"工行卡"_s);
        const qint64 tenth = enter(card, u"2024-05-10 09:00:00"_s, 10);
        const qint64 second = enter(card, u"2024-05-02 09:00:00"_s, 20);
        const qint64 ahead = enter(card, u"2024-05-25 09:00:00"_s, 30);
        const qint64 today = enter(card, u"2024-05-20 08:00:00"_s, 40);
        const qint64 todayLater = enter(card, u"2024-05-20 08:00:00"_s, 50); // same moment: by entry

        auto window = openRegister();
        // In date order: 05-02, 05-10, the two rows of 05-20 08:00 in entry order, then 05-25. The
        // current row is the last one dated on the clock's day, todayLater.
        QCOMPARE(listed(*window), (QList<qint64> { second, tenth, today, todayLater, ahead }));
        QCOMPARE(window->grid()->currentKey().toLongLong(), todayLater);

        window->entryOrderAction()->trigger();
        // Entry order is BalanceID order, and the current key stays the same across the switch.
        QCOMPARE(listed(*window), (QList<qint64> { tenth, second, ahead, today, todayLater }));
        QCOMPARE(window->grid()->currentKey().toLongLong(), todayLater);
        // Sorting column 0 ascending puts second, the earliest date, first again.
        window->grid()->view()->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        QCOMPARE(listed(*window).constFirst(), second);

        const TransactionRecord first = transactions().load(tenth);
        // The balance saved with the first row is the figure from when it was entered. The dialog
        // instead shows the card's current balance, which the later entries have changed.
        QCOMPARE(first.rest, Money::fromYuan(10000)); // stored when it was entered
        TransactionDialog dialog(app(), first);
        QCOMPARE(dialog.restField()->text(), transactions().card(card)->balance->toString(2));
        QVERIFY(dialog.restField()->text() != u"10000.00"_s);
    }

    // Postings made elsewhere show at once, and the current row stays current.
    void registerFollowsTheLedgerKeepingTheRow()
    {
        const qint64 card = addCard(u"工行卡"_s);
        enter(card, u"2024-05-02 09:00:00"_s, 20);
        const qint64 second = enter(card, u"2024-05-03 09:00:00"_s, 30);
        auto window = openRegister();
        // Selection succeeds at once because the row is within the first page read.
        QVERIFY(window->grid()->selectKey(second));

        // Saved through a separate service and not through the window. QTRY_COMPARE waits for the
        // register to pick the row up, and the selected row stays current.
        enter(card, u"2024-05-04 09:00:00"_s, 40);
        QTRY_COMPARE(listed(*window).size(), 3);
        QCOMPARE(window->grid()->currentKey().toLongLong(), second);

        // Delete asks, then refreshes the statement and the list.
        m_messages->answer = MessageService::Answer::Yes;
        // With the recorder answering Yes, one question is recorded, starting with DeleteQuestion
        // and the card's name. May's statement sum falls to 20 + 40 = 60 once the 30 row is gone.
        window->deleteAction()->trigger();
        QCOMPARE(m_messages->texts().size(), 1);
        QVERIFY(m_messages->texts().first().startsWith(Transactions::DeleteQuestion + u"\n\n工行卡"_s));
        QCOMPARE(listed(*window).size(), 2);
        QCOMPARE(db().scalarInt(u"SELECT Money1 FROM BillInfo WHERE CardID = ? AND BillMonth = 5"_s, card), 60);
    }

    // A row another writer deleted meanwhile: the delete says it is gone, as a warning, and changes nothing.
    void deletingARowAlreadyGoneWarnsWithItsMessage()
    {
        const qint64 card = addCard(u"工行卡"_s);
        const qint64 row = enter(card, u"2024-05-02 09:00:00"_s, 20);
        auto window = openRegister();
        QVERIFY(window->grid()->selectKey(row));
        // The row is removed behind the window's back, so the delete finds nothing. It records the
        // question first and then a warning as its second message.
        db().prepare(u"DELETE FROM Balance WHERE BalanceID = ?"_s).bindAll(row).run();

        m_messages->answer = MessageService::Answer::Yes;
        window->deleteAction()->trigger();
        QCOMPARE(m_messages->messages.size(), 2);
        QCOMPARE(m_messages->messages.constLast().kind, MessageService::Kind::Warning);
        QCOMPARE(m_messages->messages.constLast().text, u"消费记录不存在或已被删除。"_s);
    }

    // Add opens the dialog with the selected card; the stored row is listed and current.
    void addThroughTheRegisterShowsTheNewRow()
    {
        addCard(u"工行卡"_s);
        const qint64 card = addCard(u"招行卡"_s);
        enter(card, u"2024-05-02 09:00:00"_s, 20);
        auto window = openRegister();
        // The second card, 招行卡, is selected, so the add dialog opens with it. The saved row, the
        // largest BalanceID, is listed and becomes current.
        window->selectCard(card);
        QString presetCard;
        whenDialogShown<TransactionDialog>([&](TransactionDialog *dialog) {
            presetCard = dialog->cardField()->text();
            dialog->moneyField()->setText(u"66.60"_s);
            dialog->okButton()->click();
        });
        window->addAction()->trigger();
        QVERIFY(presetCard.startsWith(u"招行卡"_s));
        const qint64 added = db().scalarInt(u"SELECT MAX(BalanceID) FROM Balance"_s);
        QCOMPARE(listed(*window).size(), 2);
        QCOMPARE(window->grid()->currentKey().toLongLong(), added);
        QCOMPARE(transactions().load(added).cardId, card);
    }

    void printUsesTheDefaultLayoutFromTheDropDownOnly()
    {
        auto window = openRegister();
        ReportLayout stored = TransactionReport::builtInLayout();
        stored.title = u"我的明细"_s;
        // Stores a layout marked as default under the title 我的明细, alongside the built-in one.
        db().prepare(u"INSERT INTO ReportList (ReportTypeID, TwoTypeID, ReportName, ReportContent, IsDefault)"
                     " VALUES (1, 1, '默认', ?, 1)"_s)
            .bindAll(stored.toBytes())
            .run();

        QString previewed;
        // Armed again before each trigger. The callback records the previewed title and closes the
        // preview.
        const auto closePreview = [&] {
            whenDialogShown<ReportPreview>([&](ReportPreview *preview) {
                previewed = preview->renderer().layout().title;
                preview->reject();
            });
        };
        closePreview();
        // The print action keeps the built-in title. Only the list print from the drop-down uses
        // the stored default. Both add the period.
        window->printAction()->trigger();
        QCOMPARE(previewed, u"消费明细（2024-05-01 至 2024-06-19）"_s);
        closePreview();
        window->printListAction()->trigger();
        QCOMPARE(previewed, u"我的明细（2024-05-01 至 2024-06-19）"_s);
        QCOMPARE(window->reportLayout(), stored);
    }

    void categoryTreeCommandsFollowTheNode()
    {
        // The dialog opens on the root, id 0. Adding a sibling, moving up and deleting are
        // disabled there, and only adding a child is enabled.
        CategoryDialog dialog(app());
        dialog.show();
        QCOMPARE(dialog.currentId(), 0);
        QVERIFY(!dialog.addAction()->isEnabled());
        QVERIFY(dialog.addChildAction()->isEnabled());
        QVERIFY(!dialog.moveUpAction()->isEnabled());
        QVERIFY(!dialog.deleteAction()->isEnabled());
        QVERIFY(dialog.listGrid()->model()->rowCount() > 0);

        // The child is stored at once, so it has an id above 0. It goes last under the root, named
        // NewName.
        dialog.addChild();
        const qint64 added = dialog.currentId();
        QVERIFY(added > 0);
        QCOMPARE(dialog.rootItem()->child(dialog.rootItem()->childCount() - 1)->text(0), CategoryTree::NewName);
        QCOMPARE(dialog.nameField()->text(), CategoryTree::NewName);

        // Renamed, then cancelled: the stored name comes back on the node.
        dialog.nameField()->setText(u"宠物"_s);
        // Emitted by hand because setText does not emit editingFinished. The node's text then
        // follows the field before anything is saved.
        Q_EMIT dialog.nameField()->editingFinished();
        QCOMPARE(dialog.itemOf(added)->text(0), u"宠物"_s);
        dialog.cancelButton()->click();
        QCOMPARE(dialog.itemOf(added)->text(0), CategoryTree::NewName);
        QCOMPARE(dialog.statusLine()->text(), u"已取消..."_s);
        dialog.nameField()->setText(u"宠物"_s);
        dialog.saveButton()->click();
        QCOMPARE(dialog.statusLine()->text(), u"已保存..."_s);
        QCOMPARE(CategoryTree(db()).find(added)->name, u"宠物"_s);

        // The last child does not move down; up it swaps with its neighbour.
        const int index = dialog.rootItem()->indexOfChild(dialog.itemOf(added));
        // The node is the last child, so moving down leaves its index alone. Moving up takes it to
        // index − 1, and it stays current.
        dialog.moveDown();
        QCOMPARE(dialog.rootItem()->indexOfChild(dialog.itemOf(added)), index);
        dialog.moveUp();
        QCOMPARE(dialog.rootItem()->indexOfChild(dialog.itemOf(added)), index - 1);
        QCOMPARE(dialog.currentId(), added);

        // A used category is not deleted; an unused one is, after the question.
        const qint64 card = addCard(u"工行卡"_s);
        const qint64 id = enter(card, u"2024-05-02 09:00:00"_s, 20);
        // While a Balance row points at the category, deleting only warns with UsedWarning and
        // keeps the node. Once the references are cleared, the delete asks its question and
        // removes the node from both the tree and the store.
        db().prepare(u"UPDATE Balance SET BalanceTypeID = ? WHERE BalanceID = ?"_s).bindAll(added, id).run();
        dialog.deleteCurrent();
        QCOMPARE(m_messages->texts(), QStringList { CategoryTree::UsedWarning });
        QVERIFY(dialog.itemOf(added));
        db().exec(u"UPDATE Balance SET BalanceTypeID = NULL"_s);
        m_messages->messages.clear();
        dialog.deleteCurrent();
        QCOMPARE(m_messages->texts(), QStringList { CategoryTree::DeleteQuestion });
        QVERIFY(!dialog.itemOf(added));
        QVERIFY(!CategoryTree(db()).find(added));
    }
};

// QTEST_MAIN supplies main, which runs every private slot as a test. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TransactionScreensTest)
#include "transactionscreens_test.moc"
