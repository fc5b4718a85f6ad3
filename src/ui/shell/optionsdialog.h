#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class DatabaseServerPage;
struct AppContext;

// "选项": the preferences of section System, written only by "确定(&O)".
class OptionsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionsDialog)

public:
    static inline const QString BrowsePrompt = QStringLiteral("请选择文件自动备份目录");

    OptionsDialog(AppContext &context, QWidget *parent = nullptr);

    // After OK: the point size the main window takes now, or 0 to keep its size (large fonts
    // chosen without a valid size).
    int mainWindowFontSize() const { return m_mainWindowFontSize; }

private:
    void onOkClicked();
    void onBrowseClicked();
    void onSizeChosen();

    AppContext &m_context;
    QTabWidget *m_tabs = nullptr;
    QSpinBox *m_alertDays = nullptr;
    QRadioButton *m_smallFonts = nullptr;
    QRadioButton *m_largeFonts = nullptr;
    QComboBox *m_fontSize = nullptr;
    QCheckBox *m_trayOn = nullptr;
    QCheckBox *m_exitTip = nullptr;
    QCheckBox *m_showCardOverview = nullptr;
    QLineEdit *m_databasePath = nullptr;
    QLineEdit *m_backupPath = nullptr;
    QCheckBox *m_autoBack = nullptr;
    DatabaseServerPage *m_databasePage = nullptr;
    int m_mainWindowFontSize = 0;
};
