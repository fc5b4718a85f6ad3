/*
 * Backs the backup and restore dialogs and the compact command, each a thin window over
 * DatabaseMaintenance. Each one gathers a path, shows a wait cursor around one maintenance call,
 * and turns the outcome it gets back (a done flag and a message) into an information or error box.
 * Two local helpers build the shared button box and a path row whose browse button fills the line
 * edit through BrowseForBackupFile. Paths are shown with native separators and are converted back
 * with fromNativeSeparators before any file call.
 */
#include "databasedialogs.h"

#include "shell/appcontext.h"
#include "store/clock.h"
#include "tools/maintenance.h"
#include "widgets/datagrid.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shared by the open and save choosers; it lists both spellings of the suffix.
const QString BackupFilter = u"Access数据库(*.MDB *.mdb)"_s;

// Builds a button box whose accept button is the default, so Enter reaches the dialog's accept(),
// which both dialogs below override with their own checks before closing.
QDialogButtonBox *okCancel(QDialog *dialog, const QString &okText)
{
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(okText, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(u"取消(&C)"_s, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Builds the edit with stretch 1 so the path grows and the browse button keeps its size. forSaving
// picks the save chooser over the open chooser.
QHBoxLayout *pathRow(QWidget *owner, QLineEdit *edit, bool forSaving)
{
    auto *row = new QHBoxLayout;
    auto *browse = new QToolButton(owner);
    browse->setText(u"…"_s);
    browse->setToolTip(u"浏览"_s);
    QObject::connect(browse, &QToolButton::clicked, owner, [owner, edit, forSaving] {
        // A cancelled chooser returns an empty string, which leaves the typed path untouched.
        const QString chosen = BrowseForBackupFile(owner, edit->text(), forSaving);
        if (!chosen.isEmpty())
            edit->setText(QDir::toNativeSeparators(chosen));
    });
    row->addWidget(edit, 1);
    row->addWidget(browse);
    return row;
}

} // namespace

QString BrowseForBackupFile(QWidget *owner, const QString &start, bool forSaving)
{
    // start is the edit's current text, often a full file path, and it serves as the chooser's
    // starting point.
    const QString folder = QDir::fromNativeSeparators(start);
    if (!forSaving)
        return QFileDialog::getOpenFileName(owner, u"选择备份文件"_s, folder, BackupFilter);
    QFileDialog dialog(owner, u"备份文件另存为"_s, folder, BackupFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix is saved as .MDB.
    dialog.setDefaultSuffix(u"MDB"_s);
    // The overwrite question is the dialog's own, asked once on 确定.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // value(0) yields an empty string when nothing was selected, so callers see either a path or
    // an empty string.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

BackupDialog::BackupDialog(AppContext &app, QWidget *parent) : QDialog(parent), m_app(app)
{
    setWindowTitle(u"数据备份"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The suggested name is built from the program folder and today's date, so each day proposes a
    // new file.
    m_file = new QLineEdit(
            QDir::toNativeSeparators(DatabaseMaintenance::defaultBackupPath(app.paths.programFolder(), Clock::today())),
            this);
    // Leaves room for about 60 average characters of path.
    m_file->setMinimumWidth(fontMetrics().averageCharWidth() * 60);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"当前数据库备份为"_s, this));
    layout->addLayout(pathRow(this, m_file, true));
    layout->addSpacing(8);
    layout->addWidget(okCancel(this, u"确定(&O)"_s));
    ApplyFontSize(this, app.settings);
}

void BackupDialog::accept()
{
    // Trimming makes a path of only spaces count as empty.
    const QString path = QDir::fromNativeSeparators(m_file->text().trimmed());
    if (path.isEmpty()) {
        MessageService::information(this, u"请输入备份文件名!"_s);
        return;
    }
    // The question is asked only for an existing file. Declining keeps the dialog open with the
    // path still there to edit.
    if (QFileInfo::exists(path) && !MessageService::confirm(this, DatabaseMaintenance::overwriteQuestion(path)))
        return;
    // The backup runs synchronously on the UI thread. The cursor is restored before any message
    // box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A relative name is resolved against the process's current directory.
    const auto outcome = DatabaseMaintenance::backup(m_app.data, QFileInfo(path).absoluteFilePath());
    QApplication::restoreOverrideCursor();
    // On failure the dialog stays open so another path can be tried.
    if (!outcome.done) {
        MessageService::error(this, outcome.message);
        return;
    }
    MessageService::information(this, outcome.message);
    QDialog::accept();
}

RestoreDialog::RestoreDialog(AppContext &app, QWidget *parent) : QDialog(parent), m_app(app)
{
    setWindowTitle(u"数据恢复"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // programFolder() is concatenated directly, so it must end with a separator.
    const QString folder = app.paths.programFolder() + u"Backup"_s;
    m_file = new QLineEdit(this);
    m_file->setMinimumWidth(fontMetrics().averageCharWidth() * 60);
    m_list = new QListWidget(this);
    // Each row shows the path and its modification time. The bare path is kept under Qt::UserRole
    // so that picking a row fills the edit without the date.
    for (const QFileInfo &file : DatabaseMaintenance::backupFiles(folder)) {
        auto *item = new QListWidgetItem(
                QDir::toNativeSeparators(file.absoluteFilePath()) + u"    ("_s
                        + file.lastModified().toString(u"yyyy-MM-dd HH:mm"_s) + u")"_s,
                m_list);
        item->setData(Qt::UserRole, QDir::toNativeSeparators(file.absoluteFilePath()));
    }
    // The files earlier restores replaced come last, so one can be put back too.
    for (const QFileInfo &file : DatabaseMaintenance::setAsideFiles(app.paths.databasePath())) {
        // The caption prefix tells these rows apart from the backup folder's files.
        auto *item = new QListWidgetItem(DatabaseMaintenance::SetAsideCaption + u" "_s
                                                 + QDir::toNativeSeparators(file.absoluteFilePath()) + u"    ("_s
                                                 + file.lastModified().toString(u"yyyy-MM-dd HH:mm"_s) + u")"_s,
                                         m_list);
        item->setData(Qt::UserRole, QDir::toNativeSeparators(file.absoluteFilePath()));
    }
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { m_file->setText(item->data(Qt::UserRole).toString()); });
    // currentItemChanged can pass null when there is no current item, hence the guard.
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item)
            m_file->setText(item->data(Qt::UserRole).toString());
    });
    auto *folderLabel = new QLabel(u"\""_s + QDir::toNativeSeparators(folder) + u"\"下的备份文件:"_s, this);
    folderLabel->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"选择备份文件"_s, this));
    layout->addLayout(pathRow(this, m_file, false));
    layout->addWidget(folderLabel);
    layout->addWidget(m_list, 1);
    layout->addWidget(okCancel(this, u"恢复(&R)"_s));
    ApplyFontSize(this, app.settings);
    // The width follows the contents; the fixed height of 360 gives the list room.
    resize(sizeHint().width(), 360);
}

void RestoreDialog::accept()
{
    const QString path = QDir::fromNativeSeparators(m_file->text().trimmed());
    // An empty entry stays empty rather than being resolved to a directory, so restore receives an
    // empty path.
    const QString backupFile = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    // The lambda captures by reference, so both attempts use the same backupFile. The callback
    // handed to restore calls logOut only if the context has one.
    const auto restoreWith = [&](const std::optional<QString> &password) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto outcome = DatabaseMaintenance::restore(
                m_app.data, m_app.paths.databasePath(), backupFile,
                [this] {
                    if (m_app.logOut)
                        m_app.logOut();
                },
                {}, password);
        QApplication::restoreOverrideCursor();
        return outcome;
    };
    // Every seat sees a server's restore at once.
    if (m_app.db().isServer() && !backupFile.isEmpty()
        && !MessageService::confirm(this, DatabaseMaintenance::ServerRestoreQuestion))
        return;
    // The first attempt passes no password. passwordRequired in the outcome triggers the second
    // attempt.
    auto outcome = restoreWith(std::nullopt);
    // A backup made under another database password is brought under the current one.
    QString password;
    // If the password box is cancelled, the first outcome, which is not done, is the one reported
    // below.
    if (outcome.passwordRequired
        && InputBox(this, u"数据恢复"_s, DatabaseMaintenance::BackupPasswordPrompt, password, true))
        outcome = restoreWith(password);
    if (!outcome.done) {
        // These three messages concern the user's input. They are shown as information, and the
        // dialog stays open for another choice.
        const bool validation = outcome.message == DatabaseMaintenance::ChooseBackupMessage
                || outcome.message == DatabaseMaintenance::BackupMissingMessage
                || outcome.message == DatabaseMaintenance::SameFileMessage;
        if (validation)
            MessageService::information(this, outcome.message);
        else
            MessageService::error(this, outcome.message);
        // A failed replacement has logged out already; the dialog has nothing more to offer then.
        if (!validation && !outcome.message.startsWith(DatabaseMaintenance::NotABackupMessage))
            QDialog::reject();
        return;
    }
    MessageService::information(this, outcome.message);
    QDialog::accept();
}

void CompactDatabase(AppContext &app, QWidget *mainWindow)
{
    // There is no dialog: the compaction runs synchronously under a wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto outcome = DatabaseMaintenance::compact(app.data, app.paths.databasePath(), Clock::today());
    // The lists read the new file; their old result sets belonged to the closed connection.
    for (DataGrid *grid : mainWindow->findChildren<DataGrid *>())
        grid->reload();
    // The cursor is restored only after the grids have reloaded, so the wait cursor covers the
    // reloads too.
    QApplication::restoreOverrideCursor();
    // The grids reload whether or not the compaction succeeded.
    if (outcome.done)
        MessageService::information(mainWindow, outcome.message);
    else
        MessageService::error(mainWindow, outcome.message);
}
