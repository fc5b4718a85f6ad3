/*
 * Runs a three-page online-update dialog. Page one takes the service address and fetches, or only
 * tests, the file list; page two shows the list and downloads; page three hands over to a separate
 * updater program and ends the application. next() chooses the step from the current page, and
 * UpdateClient's signals move the pages and reset the buttons. askService() sets a busy cursor
 * that is restored when the list arrives, when the fetch fails, or in done(). m_testing tells a
 * test fetch apart from a real one.
 */
#include "updatewizard.h"

#include "shell/appcontext.h"
#include "tools/updateclient.h"
#include "widgets/gridcolumns.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QSysInfo>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    // Headings are bold and two points larger than the label's own font.
    font.setPointSize(font.pointSize() + 2);
    label->setFont(font);
    return label;
}

QPlainTextEdit *readOnlyText(const QString &text, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(text, parent);
    edit->setReadOnly(true);
    edit->setFrameShape(QFrame::NoFrame);
    // The text is capped at five lines high so that the page's other rows keep their room.
    edit->setMaximumHeight(edit->fontMetrics().lineSpacing() * 5);
    edit->viewport()->setAutoFillBackground(false);
    return edit;
}

} // namespace

UpdateWizard::UpdateWizard(AppContext &app, QWidget *parent)
    : QDialog(parent), m_app(app), m_client(new UpdateClient(this))
{
    setWindowTitle(u"在线升级"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // This default starts the updater as a detached process that outlives the application; because
    // startUpdater is assignable, it can be replaced.
    startUpdater = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };

    auto *step1 = new QWidget(this);
    auto *layout1 = new QVBoxLayout(step1);
    layout1->addWidget(heading(u"欢迎使用卢摩软件在线升级功能："_s, step1));
    layout1->addWidget(readOnlyText(u"    使用本功能,可将您的软件升级到最新版本。\n"
                                    "    新版本修正了软件中已发现的错误,或增加了新的功能。\n"
                                    "    点击\"下一步\"按钮开始获取升级文件列表。"_s,
                                    step1));
    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(new QLabel(u"服务地址："_s, step1));
    m_address = new QLineEdit(m_app.settings.read(OnlineUpdate::ServiceUrlKey, QString()).trimmed(), step1);
    m_address->setPlaceholderText(u"http://服务器/UpdateService.asmx"_s);
    addressRow->addWidget(m_address, 1);
    m_test = new QPushButton(u"测试"_s, step1);
    m_test->setAutoDefault(false);
    connect(m_test, &QPushButton::clicked, this, [this] { askService(true); });
    addressRow->addWidget(m_test);
    layout1->addLayout(addressRow);
    m_fetching = new QLabel(u"正在获取文件列表,请稍候......"_s, step1);
    m_fetching->setVisible(false);
    layout1->addWidget(m_fetching);
    layout1->addStretch();

    auto *step2 = new QWidget(this);
    auto *layout2 = new QVBoxLayout(step2);
    layout2->addWidget(heading(u"升级文件列表："_s, step2));
    m_grid = new QTableWidget(0, 5, step2);
    m_grid->setHorizontalHeaderLabels({u"序号"_s, u"文件名"_s, u"描述"_s, u"更新时间"_s, u"是否更新"_s});
    m_grid->verticalHeader()->setVisible(false);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setAlternatingRowColors(true);
    m_grid->horizontalHeader()->setStyleSheet(u"QHeaderView::section { background: %1; }"_s.arg(GridColors::Header.name()));
    m_grid->horizontalHeader()->setStretchLastSection(true);
    for (const auto &[column, width] : {std::pair{0, 45}, {1, 190}, {2, 170}, {3, 90}})
        m_grid->setColumnWidth(column, width);
    layout2->addWidget(m_grid, 1);
    m_progress = new QProgressBar(step2);
    m_progress->setTextVisible(false);
    // A range of 0–1 at value 0 shows an empty bar until the first progress signal arrives.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    layout2->addWidget(m_progress);
    m_status = new QLabel(u"下载进度："_s, step2);
    layout2->addWidget(m_status);

    auto *step3 = new QWidget(this);
    auto *layout3 = new QVBoxLayout(step3);
    layout3->addWidget(heading(u"下载更新完成"_s, step3));
    layout3->addWidget(readOnlyText(u"    软件新版本下载完成,需要重新启动程序才能使用新版本。\n"
                                    "    点击\"完成\"按钮将关闭程序,更新文件后重新启动。"_s,
                                    step3));
    layout3->addStretch();

    m_pages = new QStackedWidget(this);
    for (QWidget *step : {step1, step2, step3})
        m_pages->addWidget(step);

    m_next = new QPushButton(u"下一步"_s, this);
    m_next->setDefault(true);
    auto *close = new QPushButton(u"关闭"_s, this);
    connect(m_next, &QPushButton::clicked, this, &UpdateWizard::next);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_next);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    resize(720, 440);
    ApplyFontSize(this, app.settings);

    // The address is saved even for a test. A test only reports the file count and re-enables the
    // buttons; a real fetch goes on to showList(), which restores the cursor.
    connect(m_client, &UpdateClient::listFetched, this, [this](const QList<UpdateFile> &files) {
        // An address that answers is kept for the next time.
        m_app.settings.write(OnlineUpdate::ServiceUrlKey, m_address->text().trimmed());
        if (!m_testing) {
            showList(files);
            return;
        }
        QApplication::restoreOverrideCursor();
        m_fetching->setVisible(false);
        m_next->setEnabled(true);
        m_test->setEnabled(true);
        MessageService::information(this, TestPassedMessage.arg(files.size()));
    });
    connect(m_client, &UpdateClient::fetchFailed, this, [this](bool networkFailure, const QString &reason) {
        QApplication::restoreOverrideCursor();
        m_fetching->setVisible(false);
        m_next->setEnabled(true);
        m_test->setEnabled(true);
        // A network failure shows the generic fetch message; any other failure shows the client's
        // reason as an error.
        if (networkFailure)
            MessageService::information(this, OnlineUpdate::FetchFailedMessage);
        else
            MessageService::error(this, reason);
    });
    connect(m_client, &UpdateClient::fileStarted, this, [this](const QString &name) {
        m_status->setText(u"下载进度:正在下载文件:"_s + name + u"..."_s);
    });
    connect(m_client, &UpdateClient::progress, this, [this](qint64 received, qint64 total) {
        // Progress is shown in thousandths and computed in qint64 before it is narrowed. For
        // example, 250 of 1000 bytes gives 250 of 1000. When the total is 0 or negative, the bar
        // is reset to an empty 0–1 range.
        m_progress->setRange(0, total > 0 ? 1000 : 1);
        m_progress->setValue(total > 0 ? int(received * 1000 / total) : 0);
    });
    connect(m_client, &UpdateClient::fileDone, this,
            [this](const QString &name) { m_status->setText(u"文件:"_s + name + u"下载完成"_s); });
    // Finished downloads go to page three and relabel the button "完成", so the next click runs
    // handOver().
    connect(m_client, &UpdateClient::downloadsDone, this, [this] {
        m_next->setEnabled(true);
        m_next->setText(u"完成"_s);
        m_pages->setCurrentIndex(2);
    });
    // After a failed download the wizard stays on page two with the button enabled again, so the
    // downloads can be started again.
    connect(m_client, &UpdateClient::downloadFailed, this, [this](const QString &reason) {
        m_next->setEnabled(true);
        m_progress->setValue(0);
        m_status->setText(u"下载进度："_s);
        MessageService::error(this, reason);
    });
}

UpdateWizard::~UpdateWizard() = default;

int UpdateWizard::page() const
{
    // Pages are numbered from 1.
    return m_pages->currentIndex() + 1;
}

QString UpdateWizard::installFolder() const
{
    return m_app.paths.executableFolder();
}

QString UpdateWizard::updaterPath() const
{
    // The two strings are joined as they are, so the install folder string has to end with a
    // separator.
    return installFolder() + UpdaterFileName;
}

void UpdateWizard::next()
{
    switch (page()) {
    case 1:
        fetchList();
        break;
    case 2:
        startDownloads();
        break;
    // Page three, and anything past it, hands over to the updater.
    default:
        handOver();
        break;
    }
}

void UpdateWizard::fetchList()
{
    askService(false);
}

void UpdateWizard::askService(bool testOnly)
{
    // An empty address, or one that QUrl cannot accept, stops here with the focus on the field.
    // Nothing is fetched and the buttons stay enabled.
    const QUrl url = QUrl::fromUserInput(m_address->text().trimmed());
    if (m_address->text().trimmed().isEmpty() || !url.isValid()) {
        MessageService::information(this, NoAddressMessage);
        m_address->setFocus();
        return;
    }
    m_testing = testOnly;
    m_fetching->setVisible(true);
    m_next->setEnabled(false);
    m_test->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The machine's unique id goes to the service as a Latin-1 string.
    m_client->fetchList(url, QString::fromLatin1(QSysInfo::machineUniqueId()));
}

void UpdateWizard::showList(const QList<UpdateFile> &files)
{
    QApplication::restoreOverrideCursor();
    m_next->setEnabled(true);
    m_files = files;
    // The install folder goes to markUpdates() before the rows are built, and the rows then read
    // each file's isUpdate: an isUpdate of 1 shows column 4 in red. Row numbers start at 1.
    OnlineUpdate::markUpdates(m_files, installFolder());
    m_grid->setRowCount(int(m_files.size()));
    for (int row = 0; row < m_files.size(); ++row) {
        const UpdateFile &file = m_files.at(row);
        const QStringList texts{QString::number(row + 1), file.fileName, file.description,
                                file.updateDate.toString(u"yyyy-MM-dd"_s), file.updateName()};
        for (int column = 0; column < texts.size(); ++column) {
            auto *item = new QTableWidgetItem(texts.at(column));
            if (column == 0)
                item->setTextAlignment(Qt::AlignCenter);
            if (column == 4 && file.isUpdate == 1)
                item->setForeground(Qt::red);
            m_grid->setItem(row, column, item);
        }
    }
    m_pages->setCurrentIndex(1);
    m_fetching->setVisible(false);
}

void UpdateWizard::startDownloads()
{
    // At least one file has to be marked for update and not refused; otherwise the wizard stays on
    // page two.
    const bool any = std::any_of(m_files.cbegin(), m_files.cend(),
                                 [](const UpdateFile &file) { return file.isUpdate == 1 && !file.refused; });
    if (!any) {
        MessageService::information(this, OnlineUpdate::NoUpdateMessage);
        return;
    }
    try {
        // A download folder that cannot be prepared is reported and stops the step before anything
        // is downloaded.
        OnlineUpdate::prepareDownloadFolder(downloadFolder());
    } catch (const UpdateError &error) {
        MessageService::error(this, error.message());
        return;
    }
    // Next stays disabled until downloadsDone or downloadFailed enables it again.
    m_next->setEnabled(false);
    m_client->download(m_files, downloadFolder());
}

void UpdateWizard::handOver()
{
    // Without an executable updater the wizard stays on page three and nothing is started.
    if (!QFileInfo(updaterPath()).isExecutable()) {
        MessageService::information(this, UpdaterMissingMessage);
        return;
    }
    // The updater gets the download folder, the install folder and this executable's path.
    // "--folder" is added only when the program folder differs from the install folder.
    QStringList arguments{downloadFolder(), installFolder(), QApplication::applicationFilePath()};
    // The program comes back on the same data folder.
    if (m_app.paths.programFolder() != installFolder())
        arguments << u"--folder"_s << m_app.paths.programFolder();
    startUpdater(updaterPath(), arguments);
    // The program ends without the exit question and without the backup on exit.
    QDialog::accept();
    QCoreApplication::exit(0);
}

void UpdateWizard::done(int result)
{
    // Closing in any way cancels a running fetch or download and restores the busy cursor first.
    if (m_client->isBusy()) {
        QApplication::restoreOverrideCursor();
        m_client->cancel();
    }
    QDialog::done(result);
}
