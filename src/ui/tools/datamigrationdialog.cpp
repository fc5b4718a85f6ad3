/*
 * Copies the open database, whole, into either a new local file or an empty server database
 * through DatabaseCopy, then lists each table's row count and amount sum. The constructor builds
 * two target rows whose widgets are enabled by the radio choice. onStartClicked checks the chosen
 * target, runs the copy under a modal progress dialog whose callback can cancel it, and fills the
 * result table. Failures arrive as DatabaseError and are shown as error boxes. The server path
 * retries once with a typed password when ServerPasswordRequired is thrown.
 */
#include "datamigrationdialog.h"

#include "shell/appcontext.h"
#include "store/clock.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DataMigrationDialog::DataMigrationDialog(AppContext &app, QWidget *parent) : QDialog(parent), m_app(app)
{
    setWindowTitle(u"数据迁移"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // Shows the server URI or the native file path, depending on the open connection.
    auto *source = new QLabel(u"源数据库（当前打开的数据库）: "_s
                                      + (app.db().isServer() ? app.db().serverUri() : QDir::toNativeSeparators(app.db().path())),
                              this);
    source->setWordWrap(true);

    auto *targetBox = new QGroupBox(u"迁移到"_s, this);
    m_fileChoice = new QRadioButton(u"新的本机数据库文件"_s, targetBox);
    m_serverChoice = new QRadioButton(u"空的数据库服务器"_s, targetBox);
    // Starting on the file target means enableRows disables the server field at first.
    m_fileChoice->setChecked(true);
    // The suggested file sits in the program folder and carries today's date as yyyyMMdd.
    m_file = new QLineEdit(QDir::toNativeSeparators(app.paths.programFolder() + u"LumoCreditCard"_s
                                                    + Clock::today().toString(u"yyyyMMdd"_s) + u"迁移.mdb"_s),
                           targetBox);
    m_file->setMinimumWidth(fontMetrics().averageCharWidth() * 60);
    auto *browse = new QToolButton(targetBox);
    browse->setText(u"…"_s);
    browse->setToolTip(u"浏览"_s);
    connect(browse, &QToolButton::clicked, this, [this] {
        QFileDialog chooser(this, u"新数据库文件"_s, QDir::fromNativeSeparators(m_file->text()),
                            u"数据库文件(*.mdb *.MDB)"_s);
        chooser.setAcceptMode(QFileDialog::AcceptSave);
        chooser.setDefaultSuffix(u"mdb"_s);
        // The list is checked for emptiness before constFirst() is read.
        if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
            m_file->setText(QDir::toNativeSeparators(chooser.selectedFiles().constFirst()));
    });
    m_server = new QLineEdit(targetBox);
    m_server->setPlaceholderText(u"postgresql://用户@主机:5432/数据库"_s);
    // Only m_fileChoice's toggled is connected. Both radio buttons share targetBox and are
    // auto-exclusive, so switching to either one also toggles m_fileChoice.
    const auto enableRows = [this, browse] {
        m_file->setEnabled(m_fileChoice->isChecked());
        browse->setEnabled(m_fileChoice->isChecked());
        m_server->setEnabled(m_serverChoice->isChecked());
    };
    connect(m_fileChoice, &QRadioButton::toggled, this, enableRows);
    // Sets the starting enabled state before any toggle happens.
    enableRows();

    auto *targets = new QGridLayout(targetBox);
    targets->addWidget(m_fileChoice, 0, 0);
    targets->addWidget(m_file, 0, 1);
    targets->addWidget(browse, 0, 2);
    targets->addWidget(m_serverChoice, 1, 0);
    targets->addWidget(m_server, 1, 1, 1, 2);
    auto *hint = new QLabel(u"目标必须是空的：迁移在一个事务中完成，核对各表行数与金额合计，不一致则全部撤销。"_s, targetBox);
    hint->setWordWrap(true);
    targets->addWidget(hint, 2, 0, 1, 3);

    // The table starts with no rows. It is read-only and selects whole rows.
    m_results = new QTableWidget(0, 3, this);
    m_results->setHorizontalHeaderLabels({u"表"_s, u"行数"_s, u"金额合计"_s});
    m_results->verticalHeader()->setVisible(false);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_results->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    auto *buttons = new QDialogButtonBox(this);
    // ActionRole keeps the dialog open after a start, so the results are shown in place.
    m_start = buttons->addButton(u"开始迁移(&S)"_s, QDialogButtonBox::ActionRole);
    m_start->setDefault(true);
    buttons->addButton(u"关闭(&C)"_s, QDialogButtonBox::RejectRole);
    connect(m_start, &QPushButton::clicked, this, &DataMigrationDialog::onStartClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(source);
    layout->addWidget(targetBox);
    layout->addWidget(new QLabel(u"迁移结果"_s, this));
    layout->addWidget(m_results, 1);
    layout->addWidget(buttons);
    ApplyFontSize(this, app.settings);
    resize(sizeHint().width(), 460);
}

void DataMigrationDialog::onStartClicked()
{
    const bool toFile = m_fileChoice->isChecked();
    const QString file = QDir::fromNativeSeparators(m_file->text().trimmed());
    const QString server = m_server->text().trimmed();
    if (toFile && file.isEmpty()) {
        MessageService::information(this, ChooseFileMessage);
        return;
    }
    // Only the server address gets a format check. A file name only has to be non-empty.
    if (!toFile && !DatabaseCopy::isServerAddress(server)) {
        MessageService::information(this, EnterServerMessage);
        return;
    }

    // A range of 0 to 0 shows a busy indicator, and a minimum duration of 0 shows it at once.
    QProgressDialog progress(u"正在迁移数据…"_s, u"取消"_s, 0, 0, this);
    progress.setWindowTitle(u"数据迁移"_s);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Returns true to go on and false after Cancel. processEvents keeps the label repainting and
    // the Cancel button clickable during the synchronous copy.
    const DatabaseCopy::Progress report = [&progress](const QString &table, qint64 rows) {
        progress.setLabelText(u"正在复制 %1：%2 行"_s.arg(table).arg(rows));
        QApplication::processEvents();
        return !progress.wasCanceled();
    };
    // Old results are cleared first, so a failed run leaves the table empty.
    m_results->setRowCount(0);
    try {
        // A file copy gets the key that DatabaseCopy::fileKeyFor derives from the open database.
        const QList<DatabaseCopy::TableSummary> summaries = toFile
                ? DatabaseCopy::copyToNewFile(m_app.db(), QFileInfo(file).absoluteFilePath(),
                                              DatabaseCopy::fileKeyFor(m_app.db()), report)
                : copyToServer(server, report);
        // The progress dialog is closed before any message box.
        progress.close();
        showResults(summaries);
        MessageService::information(this, DoneMessage);
    } catch (const DatabaseError &error) {
        progress.close();
        MessageService::error(this, error.message());
    }
}

QList<DatabaseCopy::TableSummary> DataMigrationDialog::copyToServer(const QString &uri,
                                                                   const DatabaseCopy::Progress &report)
{
    try {
        // The first try passes no password.
        return DatabaseCopy::copyToServer(m_app.db(), uri, {}, report);
    } catch (const ServerPasswordRequired &) {
        QString password;
        if (!InputBox(this, u"数据迁移"_s, u"请输入数据库服务器的密码:"_s, password, true))
            throw DatabaseError(DatabaseCopy::CancelledMessage);
        return DatabaseCopy::copyToServer(m_app.db(), uri, password, report);
    }
}

void DataMigrationDialog::showResults(const QList<DatabaseCopy::TableSummary> &summaries)
{
    // The row count is set first so that every setItem below addresses an existing row.
    m_results->setRowCount(int(summaries.size()));
    for (int row = 0; row < summaries.size(); ++row) {
        const DatabaseCopy::TableSummary &summary = summaries.at(row);
        m_results->setItem(row, 0, new QTableWidgetItem(summary.table));
        for (const auto &[column, text] : {std::pair{1, QString::number(summary.rows)},
                                           std::pair{2, summary.amountSum.toString(4, true)}}) {
            auto *item = new QTableWidgetItem(text);
            // The row and amount columns are right-aligned; the table name keeps the default
            // alignment.
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_results->setItem(row, column, item);
        }
    }
    m_results->resizeColumnsToContents();
}
