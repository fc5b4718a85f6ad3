/*
 * Tests the tool screens through a fresh ShellFixture that init() creates and cleanup() destroys:
 * the note window's category tree with password-locked categories, the note editor, compaction,
 * backup restore, data migration and the online update wizard. The wizard is served by a
 * LocalHttpServer. MessageRecorder captures each message shown. Password prompts, the log-out hook
 * and the updater launch are replaced by lambdas that count or record their calls. Helpers list
 * the tree's texts, find an item by exact text at any depth, and click an item with the mouse so
 * that the window's own selection handling runs.
 */
#include "localhttpserver.h"
#include "shelltestsupport.h"

#include "tools/databasedialogs.h"
#include "tools/datamigrationdialog.h"
#include "tools/maintenance.h"
#include "tools/noteeditordialog.h"
#include "tools/notewindow.h"
#include "tools/richtext.h"
#include "tools/updatewizard.h"
#include "widgets/datagrid.h"
#include "widgets/gridmodel.h"
#include "widgets/listwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

class ToolScreensTest : public QObject
{
    Q_OBJECT

private:
    // Dereferences m_fixture, so it is valid only between init() and cleanup().
    AppContext &app() { return m_fixture->context(); }
    Database &db() { return app().db(); }

    QStringList treeTexts(const NoteWindow &window)
    {
        QStringList texts;
        // QTreeWidgetItemIterator visits parents before their children, so the list follows the
        // tree top to bottom as displayed.
        for (QTreeWidgetItemIterator it(window.tree()); *it; ++it)
            texts << (*it)->text(0);
        return texts;
    }
    QTreeWidgetItem *item(const NoteWindow &window, const QString &text)
    {
        const auto found = window.tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        // Returns null when no item matches, leaving the caller to check.
        return found.value(0);
    }
    void clickItem(NoteWindow &window, const QString &text)
    {
        QTreeWidgetItem *target = item(window, text);
        QVERIFY(target);
        // visualItemRect only gives a usable point for a laid-out item, so the tests that click
        // first show the window and wait for it to be exposed.
        const QRect rect = window.tree()->visualItemRect(target);
        QTest::mouseClick(window.tree()->viewport(), Qt::LeftButton, {}, rect.center());
        // Lets the handling that the click queued, such as a password prompt, finish before the
        // caller checks the result.
        QCoreApplication::processEvents();
    }

    std::unique_ptr<ShellFixture> m_fixture;

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<ShellFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void notesStartWithOneNewCategory()
    {
        NoteWindow window(app());
        QCOMPARE(treeTexts(window), QStringList{u"新类别"_s});
        // An empty NoteType table gets one 新类别 category when the first window opens. A second
        // window finds it and does not add another.
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM NoteType"_s), 1);
        NoteWindow again(app());
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM NoteType"_s), 1);
    }

    void protectedCategoryAsksOncePerScreenAndAWrongPasswordKeepsTheSelection()
    {
        NoteBook book(db());
        // Two categories with parent 0. The second is then named 私人 and given a password directly
        // in NoteType.
        const qint64 open = book.addCategory(0, 1);
        const qint64 locked = book.addCategory(0, 1);
        db().prepare(u"UPDATE NoteType SET TypeName = '私人', PassWord = 'pw' WHERE TypeID = ?"_s).bindAll(locked).run();
        MessageRecorder messages;

        NoteWindow window(app());
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window opens on the unlocked category and lists it.
        QCOMPARE(window.listedTypeId(), open);
        int asked = 0;
        QString answer = u"wrong"_s;
        QStringList namesAsked;
        // Stands in for the password dialog. It records the category asked about, writes the
        // current answer into typed and returns true, as if the user pressed OK.
        window.setPasswordAsker([&](const QString &category, QString &typed) {
            namesAsked << category;
            ++asked;
            typed = answer;
            return true;
        });

        clickItem(window, u"私人"_s);
        QCOMPARE(asked, 1);
        QCOMPARE(namesAsked, QStringList{u"私人"_s});
        QCOMPARE(messages.texts(), QStringList{NoteBook::WrongPasswordMessage});
        // A wrong password keeps both the current and the listed category on the unlocked one.
        QCOMPARE(window.currentTypeId(), open);
        QCOMPARE(window.listedTypeId(), open);

        answer = u"pw"_s;
        clickItem(window, u"私人"_s);
        QCOMPARE(window.listedTypeId(), locked);
        clickItem(window, u"新类别"_s);
        clickItem(window, u"私人"_s);
        // Going back to 私人 after a correct password does not ask again in the same window, so the
        // count stays at 2.
        QCOMPARE(asked, 2);
        QCOMPARE(window.listedTypeId(), locked);

        NoteWindow reopened(app());
        reopened.setPasswordAsker([&](const QString &, QString &typed) {
            ++asked;
            typed = answer;
            return true;
        });
        // Selecting in code is enough to trigger the prompt. A new window asks again, so the count
        // reaches 3.
        reopened.tree()->setCurrentItem(item(reopened, u"私人"_s));
        QCOMPARE(asked, 3);
    }

    void aLockedCategoryIsRenamedOrDeletedOnlyWithItsPassword()
    {
        NoteBook book(db());
        const qint64 locked = book.addCategory(0, 1);
        // Its first argument makes it a child of the locked category.
        const qint64 child = book.addCategory(locked, 1);
        db().prepare(u"UPDATE NoteType SET TypeName = '私人', PassWord = 'pw' WHERE TypeID = ?"_s).bindAll(locked).run();
        db().prepare(u"UPDATE NoteType SET TypeName = '孩子' WHERE TypeID = ?"_s).bindAll(child).run();
        MessageRecorder messages;

        // The first category is locked: nothing is listed, 添加 waits, and the body says why.
        NoteWindow window(app());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A listed id of 0 means no category is listed, because the first category is locked.
        QCOMPARE(window.listedTypeId(), 0);
        QAction *add = nullptr;
        for (QAction *action : window.noteList()->toolBar()->actions())
            if (action->iconText().contains(u"添加"_s))
                add = action;
        QVERIFY(add);
        QVERIFY(!add->isEnabled());
        QCOMPARE(window.body()->placeholderText(), NoteBook::LockedListHint);

        QStringList asked;
        QString answer = u"wrong"_s;
        window.setPasswordAsker([&](const QString &category, QString &typed) {
            asked << category;
            typed = answer;
            return true;
        });
        // The unlocked child is listed straight away even though its parent is locked, and no
        // password is asked for.
        window.tree()->setCurrentItem(item(window, u"孩子"_s));
        QCOMPARE(window.listedTypeId(), child);
        QVERIFY(add->isEnabled());
        QVERIFY(asked.isEmpty());

        // Under the locked 私人: F2 and 删除 ask 私人's password; a wrong one changes nothing.
        QTest::keyClick(window.tree(), Qt::Key_F2);
        QCOMPARE(asked, QStringList{u"私人"_s});
        // No line editor in the viewport means the F2 rename editor never opened.
        QVERIFY(!window.tree()->viewport()->findChild<QLineEdit *>());
        window.deleteCategory();
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM NoteType"_s), 2);
        // One wrong-password message for F2 and one for the delete, and both categories still
        // exist.
        QCOMPARE(messages.texts(), (QStringList{NoteBook::WrongPasswordMessage, NoteBook::WrongPasswordMessage}));

        // A rename typed in regardless is refused by the book and the name comes back.
        item(window, u"孩子"_s)->setText(0, u"别的"_s);
        // The refusal message names the locked parent whose password is needed.
        QVERIFY(messages.texts().last().contains(u"私人"_s));
        QCOMPARE(book.categories().last().typeName, u"孩子"_s);
        QVERIFY(item(window, u"孩子"_s));

        answer = u"pw"_s;
        // Cleared so that the count below covers only the delete that follows.
        messages.messages.clear();
        window.deleteCategory();
        // Three prompts: F2 and the two deletes. The direct setText rename asked for no password.
        QCOMPARE(asked.size(), 3);
        QCOMPARE(messages.messages.size(), 1); // only the question
        // With the right password, the current category 孩子 is deleted and only 私人 is left.
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM NoteType"_s), 1);
    }

    void deletingACategoryRemovesItsSubtree()
    {
        NoteWindow window(app());
        // Each call with true adds a child under the current category and selects it, so
        // currentTypeId below is the grandchild.
        window.addCategory(true);  // a child of 新类别
        window.addCategory(true);  // its child
        const qint64 child = window.currentTypeId();
        NoteRecord note;
        note.noteTypeId = child;
        note.subject = u"深处的资料"_s;
        NoteBook book(db());
        book.save(note);
        window.addCategory(false); // a sibling of the grandchild
        // The four categories are 新类别, its child, the grandchild and the grandchild's sibling.
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM NoteType"_s), 4);

        MessageRecorder messages;
        window.tree()->setCurrentItem(window.tree()->topLevelItem(0));
        window.deleteCategory();
        QCOMPARE(messages.messages.size(), 1);
        // The single message is the confirmation, and it counts the whole subtree together with
        // the note stored in it.
        QVERIFY(messages.texts().first().contains(u"4 个类别"_s));
        QVERIFY(messages.texts().first().contains(u"1 条资料"_s));
        QCOMPARE(window.tree()->topLevelItemCount(), 0);
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM NoteType"_s), 0);
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM NoteMain"_s), 0);
    }

    void editorCountsChecksTheSubjectAndKeepsFormattingAndPictures()
    {
        NoteBook book(db());
        const qint64 type = book.addCategory(0, 1);
        NoteRecord note;
        note.noteTypeId = type;
        note.noteDate = QDateTime(QDate(2024, 5, 3), QTime(9, 30));
        NoteEditorDialog dialog(book, note);
        dialog.editor()->setPlainText(u"一二三 四五六 七八九 十"_s);
        QCOMPARE(dialog.statusLine()->text(), u"已输入字数:11字,去除空格后字数:10."_s);
        QCOMPARE(dialog.backgroundBox()->count(), 17);

        // Bold on a selection, a background colour and a picture.
        QTextCursor cursor = dialog.editor()->textCursor();
        cursor.setPosition(0);
        // Selects characters 0 to 3 so that bold applies to the first three characters.
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        dialog.editor()->setTextCursor(cursor);
        dialog.command(u"粗体"_s)->trigger();
        dialog.backgroundBox()->setCurrentIndex(11);
        // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice,
        // so the signal is raised by hand.
        Q_EMIT dialog.backgroundBox()->activated(11); // 黄色
        cursor.movePosition(QTextCursor::End);
        dialog.editor()->setTextCursor(cursor);
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::red);
        RichText::insertImage(dialog.editor(), picture);

        MessageRecorder messages;
        // A subject of spaces counts as empty. The dialog is not accepted, the result stays
        // Rejected and the note is not saved.
        dialog.subjectEdit()->setText(u"   "_s);
        dialog.accept();
        QCOMPARE(messages.texts(), QStringList{NoteBook::EmptySubjectMessage});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(dialog.note().isNew());

        dialog.subjectEdit()->setText(u"带格式的资料"_s);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The note is reloaded from the book by the id that accept gave it. The date set before
        // editing is kept as is.
        const NoteRecord stored = book.load(dialog.note().noteId);
        QCOMPARE(stored.noteDate, note.noteDate);

        QTextDocument reloaded;
        RichText::setHtml(&reloaded, stored.content);
        QTextCursor bold(&reloaded);
        // charFormat reads the character before the cursor, so position 1 checks the first, bold
        // character.
        bold.setPosition(1);
        QCOMPARE(bold.charFormat().fontWeight(), int(QFont::Bold));
        QCOMPARE(bold.charFormat().background().color(), QColor(0xFF, 0xFF, 0x00));
        // The picture is embedded in the HTML as a PNG data URL. Its source is the text from the
        // first src=" up to the next quote.
        const QString source = stored.content.section(u"src=\""_s, 1).section(u'"', 0, 0);
        QVERIFY(source.startsWith(u"data:image/png;base64,"_s));
        // The reloaded document resolves the data URL itself, and the decoded image keeps the 8 by
        // 6 size.
        const QImage back = reloaded.resource(QTextDocument::ImageResource, QUrl(source)).value<QImage>();
        QCOMPARE(back.size(), picture.size());
    }

    void compactionReloadsOpenLists()
    {
        QWidget frame;
        // Parented to frame, which owns and deletes it. The same frame is the parent handed to
        // CompactDatabase.
        auto *window = new NoteWindow(app(), &frame);
        NoteRecord note;
        note.noteTypeId = window->listedTypeId();
        note.subject = u"压缩前"_s;
        note.content = u"<p>正文</p>"_s;
        NoteBook(db()).save(note);
        window->noteList()->grid()->reload();
        QCOMPARE(window->noteList()->grid()->model()->rowCount(), 1);

        // Written behind the list's back: only a reload shows it.
        NoteRecord later{.noteTypeId = note.noteTypeId, .subject = u"压缩后"_s};
        // Saved without telling the list, which still shows 1 row until compaction makes it reload
        // and show 2.
        NoteBook(db()).save(later);
        MessageRecorder messages;
        CompactDatabase(app(), &frame);
        QCOMPARE(messages.texts(), QStringList{DatabaseMaintenance::CompactDoneMessage});
        QVERIFY(app().data.IsConnected());
        QCOMPARE(window->noteList()->grid()->model()->rowCount(), 2);
    }

    void restoreFromTheDialogLogsOutAndReconnects()
    {
        const QString backup = app().paths.programFolder() + u"Backup/LumoCreditCard20240503.MDB"_s;
        QVERIFY(DatabaseMaintenance::backup(app().data, backup).done);
        db().exec(u"INSERT INTO SwingCardMan (ManName) VALUES ('备份后')"_s);
        int logOuts = 0;
        // Replaces the log-out hook so the test can count how many times restore logs out.
        app().logOut = [&] { ++logOuts; };

        MessageRecorder messages;
        RestoreDialog dialog(app());
        QCOMPARE(dialog.fileList()->count(), 1);
        // Accepting with no file chosen only shows ChooseBackupMessage.
        dialog.accept();
        QCOMPARE(messages.texts(), QStringList{DatabaseMaintenance::ChooseBackupMessage});
        dialog.fileList()->setCurrentRow(0);
        // Picking the listed backup fills the file field. The path is converted back from native
        // separators to compare with backup.
        QCOMPARE(QDir::fromNativeSeparators(dialog.fileEdit()->text()), backup);
        dialog.accept();
        QCOMPARE(messages.texts().last(), DatabaseMaintenance::RestoreDoneMessage);
        QCOMPARE(logOuts, 1);
        QVERIFY(app().data.IsConnected());
        // The row added after the backup is gone, which shows the backup was restored.
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM SwingCardMan WHERE ManName = '备份后'"_s), 0);
    }

    void dataMigrationCopiesIntoANewFileOnceAndShowsTheFigures()
    {
        db().exec(u"INSERT INTO CreditCardInfo (CardName, Balance) VALUES ('招行卡', -1234.56)"_s);
        const QString target = app().paths.programFolder() + u"moved.mdb"_s;
        MessageRecorder messages;
        DataMigrationDialog dialog(app());

        dialog.fileEdit()->clear();
        // Each start with missing input is refused with a message: ChooseFileMessage first, then
        // EnterServerMessage once the server choice is on.
        dialog.onStartClicked();
        dialog.serverChoice()->setChecked(true);
        QVERIFY(!dialog.fileEdit()->isEnabled());
        dialog.serverEdit()->setText(u"localhost:5432/lumo"_s);
        dialog.onStartClicked();
        QCOMPARE(messages.texts(),
                 (QStringList{DataMigrationDialog::ChooseFileMessage, DataMigrationDialog::EnterServerMessage}));

        dialog.fileChoice()->setChecked(true);
        dialog.fileEdit()->setText(QDir::toNativeSeparators(target));
        dialog.onStartClicked();
        QCOMPARE(messages.texts().last(), DataMigrationDialog::DoneMessage);
        const auto found = dialog.resultTable()->findItems(u"CreditCardInfo"_s, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        // In the result table, column 1 is the copied row count and column 2 the Balance sum,
        // formatted with four decimals.
        QCOMPARE(dialog.resultTable()->item(found.first()->row(), 1)->text(), u"1"_s);
        QCOMPARE(dialog.resultTable()->item(found.first()->row(), 2)->text(), u"-1,234.5600"_s);
        // A separate connection opens the new file to check that the row was really copied.
        DataModule moved;
        QVERIFY(moved.ConnectDatabase(target).connected);
        QCOMPARE(moved.db().scalarInt(u"SELECT COUNT(*) FROM CreditCardInfo WHERE CardName = '招行卡'"_s), 1);

        // Once there, the file is never overwritten.
        dialog.onStartClicked();
        QVERIFY(messages.texts().last().startsWith(DatabaseCopy::TargetExistsMessage));
        // A second start onto the existing file is refused, and the message is an error.
        QCOMPARE(messages.messages.last().kind, MessageService::Kind::Error);
    }

    void updateWizardFetchesDownloadsAndHandsOver()
    {
        LocalHttpServer server;
        server.route(u"/files/new.dat"_s, {200, QByteArray(50000, 'n')});
        // The list offers two files: new.dat with a download address, and a name starting with ../
        // that the wizard must refuse rather than write outside its folder.
        const QString list = u"<Files><FileInfo><FileName>new.dat</FileName><Description>新文件</Description>"
                             "<UpdateDate>2009/5/6 0:00:00</UpdateDate><DownAddress>%1</DownAddress></FileInfo>"
                             "<FileInfo><FileName>../outside.dat</FileName><UpdateDate>2009-05-06</UpdateDate>"
                             "</FileInfo></Files>"_s.arg(server.url(u"/files/new.dat"_s).toString());
        server.route(u"/webserver/onlineupdate.asmx"_s, {200, soapResponse(list)});
        MessageRecorder messages;

        UpdateWizard wizard(app());
        QCOMPARE(wizard.page(), 1);
        // Next on page 1 with no address entered shows NoAddressMessage and does not move on.
        wizard.next();
        QCOMPARE(messages.texts(), QStringList{UpdateWizard::NoAddressMessage});

        // 测试 asks the address typed, stays on the first page and keeps the address that answered.
        const QString address = server.url(u"/webserver/onlineupdate.asmx"_s).toString();
        wizard.addressField()->setText(address);
        wizard.testButton()->click();
        // The test call is asynchronous, so QTRY_COMPARE waits for its message to arrive.
        QTRY_COMPARE(messages.texts().size(), 2);
        QCOMPARE(messages.texts().last(), UpdateWizard::TestPassedMessage.arg(2));
        QCOMPARE(wizard.page(), 1);
        QCOMPARE(app().settings.read(OnlineUpdate::ServiceUrlKey, QString()), address);

        wizard.next();
        QTRY_COMPARE(wizard.page(), 2);
        QCOMPARE(wizard.fileGrid()->rowCount(), 2);
        QCOMPARE(wizard.fileGrid()->item(0, 4)->text(), OnlineUpdate::NeedsUpdateText);
        QCOMPARE(wizard.fileGrid()->item(1, 4)->text(), OnlineUpdate::RefusedText);

        int maximum = 0;
        // Keeps the highest progress value seen, because the bar drops back to 0 once the download
        // ends.
        connect(wizard.progressBar(), &QProgressBar::valueChanged, this, [&](int value) { maximum = std::max(maximum, value); });
        wizard.next();
        // Next stays disabled while downloading, until page 3 relabels it 完成.
        QVERIFY(!wizard.nextButton()->isEnabled());
        QTRY_COMPARE(wizard.page(), 3);
        QCOMPARE(wizard.nextButton()->text(), u"完成"_s);
        QCOMPARE(wizard.statusLine()->text(), u"文件:new.dat下载完成"_s);
        QCOMPARE(maximum, 1000); // the whole file, then back to 0
        QCOMPARE(wizard.progressBar()->value(), 0);
        QCOMPARE(QFileInfo(wizard.downloadFolder() + u"new.dat"_s).size(), 50000);
        // The refused ../outside.dat was not written into the install folder.
        QVERIFY(!QFileInfo::exists(wizard.installFolder() + u"outside.dat"_s));

        QStringList started;
        // Replaces the launch of the updater and records the program followed by its arguments
        // instead of starting anything.
        wizard.startUpdater = [&](const QString &program, const QStringList &arguments) {
            started = QStringList{program} + arguments;
            return true;
        };
        // Which branch runs depends on whether an executable updater exists at updaterPath on the
        // test machine.
        if (!QFileInfo(wizard.updaterPath()).isExecutable()) {
            wizard.next();
            QCOMPARE(messages.texts().last(), UpdateWizard::UpdaterMissingMessage);
            QVERIFY(started.isEmpty());
        } else {
            wizard.next();
            // value(0) is the program, so the first two arguments are the download folder and then
            // the install folder.
            QCOMPARE(started.value(1), wizard.downloadFolder());
            QCOMPARE(started.value(2), wizard.installFolder());
        }
    }

    void closingTheWizardCancelsADownload()
    {
        LocalHttpServer server;
        // Announces more than it sends: the download would wait for the rest.
        server.route(u"/files/slow.dat"_s, {200, QByteArray(1000, 's'), 10000000});
        server.route(u"/list"_s, {200, soapResponse(u"<F><FileInfo><FileName>slow.dat</FileName><UpdateDate>2009-05-06"
                                                    "</UpdateDate><DownAddress>%1</DownAddress></FileInfo></F>"_s
                                                            .arg(server.url(u"/files/slow.dat"_s).toString()))});
        // Writing the service address into the settings first lets the first next() go straight to
        // fetching the list.
        app().settings.write(OnlineUpdate::ServiceUrlKey, server.url(u"/list"_s).toString());
        UpdateWizard wizard(app());
        wizard.next();
        QTRY_COMPARE(wizard.page(), 2);
        wizard.next();
        // The .part file shows that the download has started and is waiting for the bytes that
        // were announced but never sent.
        QTRY_VERIFY(QFileInfo::exists(wizard.downloadFolder() + u"slow.dat.part"_s));
        wizard.reject();
        // Rejecting the wizard cancels the download and removes the partial file without leaving a
        // finished one.
        QVERIFY(!QFileInfo::exists(wizard.downloadFolder() + u"slow.dat.part"_s));
        QVERIFY(!QFileInfo::exists(wizard.downloadFolder() + u"slow.dat"_s));
    }
};

// Generates main() for the slots. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(ToolScreensTest)
#include "toolscreens_test.moc"
