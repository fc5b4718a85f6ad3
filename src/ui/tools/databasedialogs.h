#pragma once

#include <QDialog>

struct AppContext;
class QLineEdit;
class QListWidget;
class QPushButton;

// "数据备份": an encrypted, checked copy of the database under a name the user chooses.
class BackupDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackupDialog)

public:
    BackupDialog(AppContext &app, QWidget *parent = nullptr);
    QLineEdit *fileEdit() const { return m_file; }

public Q_SLOTS:
    void accept() override;

private:
    AppContext &m_app;
    QLineEdit *m_file = nullptr;
};

// "数据恢复": puts a checked backup in the database's place; the replaced file stays beside it.
class RestoreDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RestoreDialog)

public:
    RestoreDialog(AppContext &app, QWidget *parent = nullptr);
    QLineEdit *fileEdit() const { return m_file; }
    QListWidget *fileList() const { return m_list; }

public Q_SLOTS:
    void accept() override;

private:
    AppContext &m_app;
    QLineEdit *m_file = nullptr;
    QListWidget *m_list = nullptr;
};

// "数据库压缩": no window of its own; open lists read the compacted file afterwards.
void CompactDatabase(AppContext &app, QWidget *mainWindow);

// The save and open choosers of the backup files.
QString BrowseForBackupFile(QWidget *owner, const QString &start, bool forSaving);
