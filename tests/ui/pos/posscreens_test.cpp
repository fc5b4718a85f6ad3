/*
 * Tests the POS terminal list and dialog with its industry picker, the industry list, and the
 * savings card window with its terminal bindings. init builds a TestApp for every test and cleanup
 * frees it; each test makes its own MessageRecorder, some with a preset answer. Helpers add
 * industries by SQL into POS_Trade, terminals through PosTerminals and savings cards through
 * SavingsCards. Modal dialogs are handled by registering a whenModal handler before triggering the
 * window command, found by text, that opens them.
 */
#include "pos/posterminalscreens.h"
#include "pos/savingscardscreens.h"

#include "kittestsupport.h"
#include "widgets/datagrid.h"
#include "widgets/dropdownpicker.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// Collects the horizontal header text of every model column, the 序号 column included.
QStringList captions(DataGrid *grid)
{
    QStringList texts;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        texts << grid->model()->headerData(c, Qt::Horizontal).toString();
    return texts;
}

} // namespace

class PosScreensTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestApp> test;
    Database &db() { return test->db(); }

    // The rate is stored as the percentage given; the returned id is the new TradeID.
    qint64 addIndustry(const QString &code, const QString &name, double ratePercent, std::optional<double> cap)
    {
        db().prepare(u"INSERT INTO POS_Trade (TradeCode, TradeName, Rate, TopCost) VALUES (?, ?, ?, ?)"_s)
                .bindAll(code, name, ratePercent, cap)
                .run();
        return db().lastInsertId();
    }

    qint64 addTerminal(const QString &name)
    {
        PosTerminalRecord terminal;
        terminal.posName = name;
        // Terminal rates are fractions, so 0.0078 stands for 0.78 %.
        terminal.rate = 0.0078;
        PosTerminals(db()).save(terminal);
        return terminal.posId;
    }

    qint64 addCard(const QString &cardNo)
    {
        SavingsCardRecord card;
        card.cardNo = cardNo;
        card.owner = u"张三"_s;
        SavingsCards(db()).save(card);
        // The saved record's cardId is filled in and returned.
        return card.cardId;
    }

private Q_SLOTS:
    void init() { test = std::make_unique<TestApp>(); }
    void cleanup() { test.reset(); }

    void terminalDialogTakesTheIndustryFromThePicker()
    {
        MessageRecorder messages;
        // Two names that differ only by the quote let the search show the quote is matched
        // literally.
        addIndustry(u"7011"_s, u"O'Hara 酒店"_s, 0.78, 25);
        addIndustry(u"7012"_s, u"OHara 公寓"_s, 0.38, std::nullopt);

        PosTerminalListDialog list(test->app());
        list.show();
        QCOMPARE(captions(list.grid()),
                 (QStringList{u"序号"_s, u"POS机"_s, u"行业"_s, u"MCCID"_s, u"费率(%)"_s, u"封顶费用"_s, u"停用"_s,
                              u"备注"_s}));
        // Registered before 添加 is triggered below; the checks run while the dialog is open.
        whenModal<PosTerminalDialog>([](PosTerminalDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), u"POS机信息编辑"_s);
            DropDownPicker *picker = dialog->industryPicker();
            dialog->showIndustryPicker();
            QCOMPARE(captions(picker->grid()),
                     (QStringList{u"序号"_s, u"MCCID"_s, u"行业名称"_s, u"费率(%)"_s, u"封顶费用"_s}));
            // The quote matches literally, and only the hotel has it.
            picker->searchBox()->setText(u" O'Hara "_s);
            // The spaces around the search text do not stop the match.
            QCOMPARE(gridValues(picker->grid(), u"TradeCode"_s), QStringList{u"7011"_s});
            // Choosing a row copies its MCC, name, rate and cap into the dialog.
            picker->choose(0);
            QCOMPARE(dialog->mccIdField()->text(), u"7011"_s);
            QCOMPARE(dialog->tradeNameField()->text(), u"O'Hara 酒店"_s);
            QCOMPARE(dialog->rateField()->text(), u"0.78"_s);
            // The cap shows with two decimals.
            QCOMPARE(dialog->topCostField()->text(), u"25.00"_s);
            dialog->nameField()->setText(u"酒店一号机"_s);
            dialog->okButton()->click();
        });
        findCommand(&list, u"添加"_s)->trigger();
        QVERIFY(messages.texts().isEmpty());

        Statement row = db().prepare(u"SELECT PosName, MCCID, Rate, TopCost, TradeID, AddDate FROM PosInfo"_s);
        QVERIFY(row.step());
        QCOMPARE(row.toText(0), u"酒店一号机"_s);
        QCOMPARE(row.toText(1), u"7011"_s);
        // The industry's 0.78 % is stored as the fraction 0.0078.
        QCOMPARE(row.toDouble(2), 0.0078);
        QCOMPARE(row.toMoney(3), Money::fromYuan(25));
        // The save sets an add date.
        QVERIFY(row.toDate(5).isValid());
        // The new terminal becomes the list's current row.
        QCOMPARE(list.grid()->currentValue(u"TradeName"_s).toString(), u"O'Hara 酒店"_s);

        // An industry without a cap leaves the terminal without one.
        whenModal<PosTerminalDialog>([](PosTerminalDialog *dialog) {
            // 公寓 matches only the 7012 industry.
            dialog->industryPicker()->searchBox()->setText(u"公寓"_s);
            dialog->industryPicker()->choose(0);
            QCOMPARE(dialog->rateField()->text(), u"0.38"_s);
            QVERIFY(dialog->topCostField()->text().isEmpty());
            dialog->okButton()->click();
        });
        // 修改 edits the current row, the terminal just added.
        findCommand(&list, u"修改"_s)->trigger();
        // No cap is stored as NULL, not as 0.
        QVERIFY(db().hasRow(u"SELECT 1 FROM PosInfo WHERE TopCost IS NULL AND MCCID = '7012'"_s));
    }

    void terminalDialogRefuses_data()
    {
        // Each row leaves one value the dialog must refuse with exactly that message.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("cap");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << u" "_s << u"0.78"_s << u""_s << u"POS机名称不能为空，请输入！"_s;
        // A rate of exactly 10 is refused; it must be below 10.
        QTest::newRow("rate of 10 %") << u"A"_s << u"10"_s << u""_s << u"费率10.00%过高：POS机费率应低于10%，请重新输入！"_s;
        // A lone dot is not a number.
        QTest::newRow("no number") << u"A"_s << u"."_s << u""_s << u"费率不是有效的数字，请重新输入！"_s;
    }
    void terminalDialogRefuses()
    {
        QFETCH(QString, name);
        QFETCH(QString, rate);
        QFETCH(QString, cap);
        QFETCH(QString, message);
        MessageRecorder messages;
        // An empty record stands for adding a new terminal.
        PosTerminalDialog dialog(test->app(), PosTerminalRecord());
        dialog.show();
        dialog.nameField()->setText(name);
        dialog.rateField()->setText(rate);
        dialog.topCostField()->setText(cap);
        dialog.okButton()->click();
        QCOMPARE(messages.texts(), QStringList{message});
        QVERIFY(dialog.isVisible());
        // result 0 is QDialog::Rejected: the dialog was not accepted.
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM PosInfo"_s), 0);
    }

    void aTerminalWithTransactionsIsRetiredNotDeleted()
    {
        // Every question is answered Yes.
        MessageRecorder messages(MessageService::Answer::Yes);
        const qint64 posId = addTerminal(u"一号机"_s);
        // A Balance row refers to the terminal, which blocks deleting it.
        db().prepare(u"INSERT INTO Balance (CardID, PosID, Money) VALUES (1, ?, 100)"_s).bindAll(posId).run();
        PosTerminalListDialog list(test->app());
        list.show();
        findCommand(&list, u"删除"_s)->trigger();
        // The first message is the question; the last, containing 不能删除, refuses the delete.
        QCOMPARE(messages.texts().size(), 2);
        QVERIFY(messages.texts().last().contains(u"不能删除"_s));
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM PosInfo"_s), 1);

        // 停用 and 启用 switch IsRetired on the current row between 1 and 0.
        findCommand(&list, u"停用"_s)->trigger();
        QCOMPARE(list.grid()->currentValue(u"IsRetired"_s).toInt(), 1);
        findCommand(&list, u"启用"_s)->trigger();
        QCOMPARE(list.grid()->currentValue(u"IsRetired"_s).toInt(), 0);
    }

    void terminalDialogFillsTheIndustryOfATypedMcc()
    {
        addIndustry(u"9011"_s, u"酒店"_s, 1.25, 80);
        MessageRecorder messages;
        PosTerminalDialog dialog(test->app(), PosTerminalRecord());
        dialog.show();
        dialog.nameField()->setText(u"前台"_s);
        dialog.mccIdField()->setFocus();
        QTest::keyClicks(dialog.mccIdField(), u"9011"_s);
        // Return after a typed MCC fills the industry's name, rate and cap.
        QTest::keyClick(dialog.mccIdField(), Qt::Key_Return);
        QCOMPARE(dialog.tradeNameField()->text(), u"酒店"_s);
        QCOMPARE(dialog.rateField()->text(), u"1.25"_s);
        QCOMPARE(dialog.topCostField()->text(), u"80.00"_s);

        // setText bypasses the Return lookup, so the fields keep the 9011 industry while OK checks
        // the code.
        dialog.mccIdField()->setText(u"9999"_s);
        dialog.okButton()->click();
        // The refusal names the unknown code and points to F4.
        QCOMPARE(messages.texts(), QStringList{u"行业MCCID“9999”不存在，请重新输入或按F4选择行业！"_s});
        // The cast makes both sides QWidget pointers for QCOMPARE.
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget *>(dialog.mccIdField()));
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM PosInfo"_s), 0);
    }

    void deletingATerminalAsksFirst()
    {
        // The first question is answered No; setAnswer switches to Yes before the second.
        MessageRecorder messages(MessageService::Answer::No);
        addTerminal(u"一号机"_s);
        PosTerminalListDialog list(test->app());
        list.show();
        findCommand(&list, u"删除"_s)->trigger();
        // The question names the terminal.
        QCOMPARE(messages.texts(), QStringList{u"您确信要删除POS机“一号机”吗?"_s});
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM PosInfo"_s), 1);
        messages.setAnswer(MessageService::Answer::Yes);
        findCommand(&list, u"删除"_s)->trigger();
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM PosInfo"_s), 0);
        // The grid empties along with the table.
        QCOMPARE(list.grid()->model()->rowCount(), 0);
    }

    void industryListClearsZeroCapsWhenOpening()
    {
        // A cap of 0 is stored directly.
        const qint64 zero = addIndustry(u"1"_s, u"零封顶"_s, 0.78, 0);
        PosIndustryListDialog list(test->app());
        list.show();
        QCOMPARE(list.windowTitle(), u"POS行业查询"_s);
        // Opening the list rewrote the 0 cap as NULL.
        QVERIFY(db().hasRow(u"SELECT 1 FROM POS_Trade WHERE TradeID = ? AND TopCost IS NULL"_s, zero));
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM POS_Trade WHERE TopCost = 0"_s), 0);
        QStringList tools;
        for (QAction *action : list.list()->toolBar()->actions())
            tools << action->iconText();
        // The list's toolbar holds only the exit command.
        QCOMPARE(tools, QStringList{u"退出(&X)"_s});
        list.searchBox()->setText(u"零封"_s);
        // The search matches part of the name; TradeID comes back as text.
        QCOMPARE(gridValues(list.grid(), u"TradeID"_s), QStringList{QString::number(zero)});
    }

    void savingsCardsBindAndRemoveTerminals()
    {
        MessageRecorder messages;
        const qint64 a = addTerminal(u"A机"_s);
        const qint64 b = addTerminal(u"B机"_s);
        const qint64 card1 = addCard(u"6222"_s);
        const qint64 card2 = addCard(u"6228"_s);
        // card2 is bound to B before the window opens.
        SavingsCards(db()).bind(card2, b);

        SavingsCardWindow window(test->app());
        window.show();
        QCOMPARE(captions(window.grid()), (QStringList{u"序号"_s, u"户主"_s, u"卡号"_s, u"发卡银行"_s, u"备注"_s}));
        // selectKey returns true when the key is in the grid.
        QVERIFY(window.grid()->selectKey(card1));
        QVERIFY(gridValues(window.bindingGrid(), u"PosName"_s).isEmpty());

        // The picker offers both terminals to the first card and binds the chosen one.
        whenModal<PosTerminalPicker>([&](PosTerminalPicker *picker) {
            QCOMPARE(picker->windowTitle(), u"选择POS机"_s);
            // For card1 the picker lists both terminals, A then B.
            QCOMPARE(gridValues(picker->grid(), u"PosID"_s), (QStringList{QString::number(a), QString::number(b)}));
            picker->grid()->selectKey(b);
            picker->chooseButton()->click();
        });
        // The window's choose button opens the picker for the current card.
        window.chooseButton()->click();
        QCOMPARE(gridValues(window.bindingGrid(), u"PosName"_s), QStringList{u"B机"_s});

        // Bound terminals are not offered again; "选择" on the empty list only closes it.
        SavingsCards(db()).bind(card1, a);
        whenModal<PosTerminalPicker>([](PosTerminalPicker *picker) {
            QCOMPARE(picker->grid()->model()->rowCount(), 0);
            picker->chooseButton()->click();
        });
        window.chooseButton()->click();
        // Clicking choose on the empty picker added no binding; card1 keeps 2.
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM SavingsCard_POS WHERE CardID = ?"_s, card1), 2);

        // Moving to the other card shows its own bindings.
        QVERIFY(window.grid()->selectKey(card2));
        QCOMPARE(gridValues(window.bindingGrid(), u"PosName"_s), QStringList{u"B机"_s});
        QVERIFY(window.grid()->selectKey(card1));
        // Back on card1, both of its bindings show.
        QCOMPARE(gridValues(window.bindingGrid(), u"PosName"_s).size(), 2);

        // Removal asks nothing.
        window.removeButton()->click();
        // One of card1's two bindings is removed.
        QCOMPARE(gridValues(window.bindingGrid(), u"PosName"_s).size(), 1);
        QVERIFY(messages.texts().isEmpty());

        // Deleting the card asks, then takes its bindings along; the other card keeps its own.
        findCommand(&window, u"删除"_s)->trigger();
        // The question ends with the owner and the card number.
        QCOMPARE(messages.texts(), QStringList{u"您确认要删除当前记录吗\n\n张三  6222"_s});
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM SavingsCard_POS WHERE CardID = ?"_s, card1), 0);
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM SavingsCard_POS WHERE CardID = ?"_s, card2), 1);
        // After the delete card2 becomes current and its binding shows.
        QCOMPARE(window.grid()->currentKey().toLongLong(), card2);
        QCOMPARE(gridValues(window.bindingGrid(), u"PosName"_s), QStringList{u"B机"_s});
    }

    void pickerRacingAnotherBindingStaysOpen()
    {
        MessageRecorder messages;
        const qint64 a = addTerminal(u"A机"_s);
        const qint64 card = addCard(u"6222"_s);
        // The picker lists A for the card before the binding below is made.
        PosTerminalPicker picker(test->app(), card);
        picker.show();
        SavingsCards(db()).bind(card, a); // meanwhile, elsewhere
        // Choosing A now finds it already bound.
        picker.chooseButton()->click();
        QCOMPARE(messages.texts(), QStringList{SavingsCards::AlreadyBoundMessage});
        // No binding id is set, and the list reloads empty.
        QVERIFY(!picker.bindingId());
        QCOMPARE(picker.grid()->model()->rowCount(), 0);
        // Only the binding made directly exists.
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM SavingsCard_POS"_s), 1);
    }

    void savingsCardDialogStoresTheBankName()
    {
        MessageRecorder messages;
        SavingsCardWindow window(test->app());
        window.show();
        whenModal<SavingsCardDialog>([](SavingsCardDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), u"储蓄卡编辑"_s);
            dialog->cardNoField()->setText(u"6222 0212"_s);
            dialog->ownerField()->setText(u"张三"_s);
            // Chooses the bank by position in the combo.
            dialog->bankField()->setCurrentIndex(2);
            dialog->okButton()->click();
        });
        findCommand(&window, u"添加"_s)->trigger();
        // The join checks the stored bank name equals the name of the BankInfo row the card points
        // to.
        Statement row = db().prepare(u"SELECT s.BankName, b.BankName FROM SavingsCard s JOIN BankInfo b ON b.BankID = s.BankID"_s);
        QVERIFY(row.step());
        QVERIFY(!row.toText(0).isEmpty());
        QCOMPARE(row.toText(0), row.toText(1));
        QCOMPARE(window.grid()->currentValue(u"Owner"_s).toString(), u"张三"_s);
        // The choose button is enabled once a card is current.
        QVERIFY(window.chooseButton()->isEnabled());
    }

    // A refused value is the user's to mend: a warning, the dialog stays open and nothing is stored.
    void savingsCardDialogWarnsOfARefusedCard()
    {
        MessageRecorder messages;
        // The count is taken first rather than assuming the table is empty.
        const qint64 cardsBefore = db().scalarInt(u"SELECT COUNT(*) FROM SavingsCard"_s);
        SavingsCardWindow window(test->app());
        window.show();
        whenModal<SavingsCardDialog>([&messages](SavingsCardDialog *dialog) {
            dialog->ownerField()->setText(u"张三"_s);
            // No card number is given, so OK must warn once.
            dialog->okButton()->click();
            QVERIFY(dialog->isVisible());
            QCOMPARE(messages.messages.size(), 1);
            QCOMPARE(messages.messages.first().first, MessageService::Kind::Warning);
            QCOMPARE(messages.messages.first().second, u"卡号不能为空，请输入！"_s);
            // Cancelling closes the dialog so the command's modal call returns.
            dialog->cancelButton()->click();
        });
        findCommand(&window, u"添加"_s)->trigger();
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM SavingsCard"_s), cardsBefore);
    }
};

QTEST_MAIN(PosScreensTest)
#include "posscreens_test.moc"
