#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class DataModule;

// The options dialog's tab "数据安全": sets, changes or removes the database password at once (the
// file is re-encrypted on the spot, not when the dialog's OK is pressed).
class DataSecurityPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataSecurityPage)

public:
    static inline const QString WarningText = QStringLiteral(
            "数据库密码用来加密整个数据库文件及其备份。请牢记此密码：忘记后任何人（包括软件开发者）"
            "都无法找回密码或恢复数据。新密码留空表示取消数据库密码。");

    explicit DataSecurityPage(DataModule &data, QWidget *parent = nullptr);

private:
    void onApplyClicked();
    void showState();

    DataModule &m_data;
    QLabel *m_state = nullptr;
    QLineEdit *m_current = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_confirm = nullptr;
    QPushButton *m_apply = nullptr;
};
