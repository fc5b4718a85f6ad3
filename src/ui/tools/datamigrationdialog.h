#pragma once

#include "tools/databasecopy.h"

#include <QDialog>

struct AppContext;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

// "数据迁移": copies the open database, whole, into a new local file or an empty server database, and
// shows each table's rows and amount sum as both sides agreed on them.
class DataMigrationDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataMigrationDialog)

public:
    static inline const QString DoneMessage = QStringLiteral("数据迁移完成，各表的行数与金额合计两边核对一致。");
    static inline const QString ChooseFileMessage = QStringLiteral("请输入新数据库文件的文件名!");
    static inline const QString EnterServerMessage =
            QStringLiteral("请输入数据库服务器地址（postgresql://用户@主机:端口/数据库）!");

    DataMigrationDialog(AppContext &app, QWidget *parent = nullptr);
    QRadioButton *fileChoice() const { return m_fileChoice; }
    QRadioButton *serverChoice() const { return m_serverChoice; }
    QLineEdit *fileEdit() const { return m_file; }
    QLineEdit *serverEdit() const { return m_server; }
    QTableWidget *resultTable() const { return m_results; }

public Q_SLOTS:
    void onStartClicked();

private:
    // Asks for the server's password when libpq found none, then tries once more.
    QList<DatabaseCopy::TableSummary> copyToServer(const QString &uri, const DatabaseCopy::Progress &report);
    void showResults(const QList<DatabaseCopy::TableSummary> &summaries);

    AppContext &m_app;
    QRadioButton *m_fileChoice = nullptr;
    QRadioButton *m_serverChoice = nullptr;
    QLineEdit *m_file = nullptr;
    QLineEdit *m_server = nullptr;
    QTableWidget *m_results = nullptr;
    QPushButton *m_start = nullptr;
};
