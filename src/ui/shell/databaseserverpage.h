#pragma once

#include "store/serveraddress.h"

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QThread;
class Settings;

// The options dialog's tab "数据库": the folder's local file or a database server, written by the
// dialog's OK and taken on the next start. No password is ever kept: one typed for "测试连接" is
// forgotten with the dialog.
class DatabaseServerPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DatabaseServerPage)

public:
    static inline const QString NextStartText = QStringLiteral("更改在下次启动程序时生效。");
    static inline const QString SavedMessage = QStringLiteral("数据库的选择已保存，下次启动程序时生效。");

    explicit DatabaseServerPage(const Settings &settings, QWidget *parent = nullptr);
    ~DatabaseServerPage() override;

    // Writes the choice to the settings file, saying so when it changed; false, after saying why
    // with the field in focus, when the server's values are refused.
    bool save();

private:
    void onTestClicked();
    void onProbeFinished();
    void startProbe(const ServerAddress &address);
    void showResult(bool good, const QString &text);
    ServerAddress enteredAddress() const;
    void focusField(const QString &field);

    const Settings &m_settings;
    QRadioButton *m_localFile = nullptr;
    QRadioButton *m_server = nullptr;
    QGroupBox *m_serverFields = nullptr;
    QLineEdit *m_host = nullptr;
    QSpinBox *m_port = nullptr;
    QLineEdit *m_database = nullptr;
    QLineEdit *m_user = nullptr;
    QComboBox *m_sslMode = nullptr;
    QPushButton *m_test = nullptr;
    QLabel *m_result = nullptr;

    QThread *m_probeThread = nullptr;
    ServerAddress m_probedAddress;
    ServerProbe m_probe;
    QString m_password;
};
