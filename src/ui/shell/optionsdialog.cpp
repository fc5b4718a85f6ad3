/*
 * Builds the options dialog from two pages made here, System and Data, and two pages made
 * elsewhere, Database Server and Data Security. It fills every control from the settings in
 * AppContext. Nothing is written until OK is pressed; then the database page saves first, and only
 * if it succeeds are the other values written to the settings and the context. Choosing a size in
 * the combo box changes this dialog's font at once as a preview, and the font size meant for the
 * main window is left in m_mainWindowFontSize.
 */
#include "optionsdialog.h"

#include "databaseserverpage.h"
#include "datasecuritypage.h"
#include "shell/appcontext.h"
#include "widgets/checkedspinbox.h"
#include "widgets/windowhelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

OptionsDialog::OptionsDialog(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
{
    setObjectName(u"optionsDialog"_s);
    setWindowTitle(u"选项"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const Settings &settings = context.settings;

    // "系统"
    auto *systemPage = new QWidget;
    m_alertDays = new CheckedSpinBox(u"提前提醒天数"_s);
    m_alertDays->setObjectName(u"alertDays"_s);
    // The allowed range is 1 to 20 days, so any stored value outside it is clamped by the spin box
    // when it is set below.
    m_alertDays->setRange(1, 20);
    m_alertDays->setSuffix(u" 天"_s);
    m_smallFonts = new QRadioButton(u"小字体"_s);
    m_smallFonts->setObjectName(u"smallFonts"_s);
    m_largeFonts = new QRadioButton(u"大字体"_s);
    m_largeFonts->setObjectName(u"largeFonts"_s);
    // The buttons are put in a group owned by the dialog, so exactly one font style can be chosen.
    auto *styles = new QButtonGroup(this);
    styles->addButton(m_smallFonts);
    styles->addButton(m_largeFonts);
    m_fontSize = new QComboBox;
    m_fontSize->setObjectName(u"fontSize"_s);
    // Only these five sizes can be chosen; a stored size outside the list leaves the combo box
    // without a selection.
    m_fontSize->addItems({u"9"_s, u"10"_s, u"11"_s, u"12"_s, u"13"_s});
    m_trayOn = new QCheckBox(u"启用右下角托盘图标"_s);
    m_trayOn->setObjectName(u"trayOn"_s);
    m_exitTip = new QCheckBox(u"退出系统时提示"_s);
    m_exitTip->setObjectName(u"exitTip"_s);
    m_showCardOverview = new QCheckBox(u"登录后显示卡片总览"_s);
    m_showCardOverview->setObjectName(u"showCardOverview"_s);

    auto *alertRow = new QHBoxLayout;
    alertRow->addWidget(new QLabel(u"提前提醒天数"_s));
    alertRow->addWidget(m_alertDays);
    alertRow->addStretch();
    auto *fontGroup = new QGroupBox(u"系统字体"_s);
    auto *fontLayout = new QVBoxLayout(fontGroup);
    fontLayout->addWidget(m_smallFonts);
    auto *largeRow = new QHBoxLayout;
    largeRow->addWidget(m_largeFonts);
    largeRow->addSpacing(16);
    largeRow->addWidget(new QLabel(u"字号"_s));
    largeRow->addWidget(m_fontSize);
    largeRow->addStretch();
    fontLayout->addLayout(largeRow);
    auto *systemLayout = new QVBoxLayout(systemPage);
    systemLayout->addLayout(alertRow);
    systemLayout->addWidget(fontGroup);
    systemLayout->addWidget(m_trayOn);
    systemLayout->addWidget(m_exitTip);
    systemLayout->addWidget(m_showCardOverview);
    systemLayout->addStretch();

    // "数据"
    auto *dataPage = new QWidget;
    m_databasePath = new QLineEdit;
    m_databasePath->setObjectName(u"databasePath"_s);
    m_databasePath->setReadOnly(true);
    m_backupPath = new QLineEdit;
    m_backupPath->setObjectName(u"backupPath"_s);
    m_backupPath->setReadOnly(true);
    auto *browse = new QToolButton;
    browse->setObjectName(u"browseButton"_s);
    browse->setText(u"…"_s);
    m_autoBack = new QCheckBox(u"退出系统时自动备份数据"_s);
    m_autoBack->setObjectName(u"autoBack"_s);
    auto *backupRow = new QHBoxLayout;
    backupRow->setSpacing(2);
    backupRow->addWidget(m_backupPath);
    backupRow->addWidget(browse);
    auto *dataLayout = new QVBoxLayout(dataPage);
    dataLayout->addWidget(new QLabel(u"数据文件路径"_s));
    dataLayout->addWidget(m_databasePath);
    dataLayout->addSpacing(8);
    dataLayout->addWidget(new QLabel(u"自动备份路径"_s));
    dataLayout->addLayout(backupRow);
    dataLayout->addSpacing(8);
    dataLayout->addWidget(m_autoBack);
    dataLayout->addStretch();

    m_tabs = new QTabWidget;
    m_tabs->addTab(systemPage, u"系统"_s);
    m_tabs->addTab(dataPage, u"数据"_s);
    m_databasePage = new DatabaseServerPage(settings);
    m_tabs->addTab(m_databasePage, u"数据库"_s);
    m_tabs->addTab(new DataSecurityPage(context.data), u"数据安全"_s);

    auto *ok = new QPushButton(u"确定(&O)"_s);
    ok->setObjectName(u"okButton"_s);
    ok->setDefault(true);
    auto *cancel = new QPushButton(u"取消(&C)"_s);
    cancel->setObjectName(u"cancelButton"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &OptionsDialog::onOkClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QToolButton::clicked, this, &OptionsDialog::onBrowseClicked);
    // The size list is usable only while large fonts are chosen.
    connect(m_largeFonts, &QRadioButton::toggled, m_fontSize, &QWidget::setEnabled);
    // activated fires only on a choice made by the user, so setting the index in code below does
    // not start a preview.
    connect(m_fontSize, &QComboBox::activated, this, &OptionsDialog::onSizeChosen);

    m_exitTip->setChecked(settings.exitTip());
    m_showCardOverview->setChecked(settings.showCardOverview());
    m_trayOn->setChecked(settings.trayOn());
    m_autoBack->setChecked(settings.autoBack());
    const QString style = settings.fontSizeStyle().trimmed();
    // The stored style "1" means large fonts and "2" means small. Any other value leaves both
    // buttons unchecked, and OK then keeps the stored style.
    m_largeFonts->setChecked(style == u"1");
    m_smallFonts->setChecked(style == u"2");
    m_fontSize->setEnabled(m_largeFonts->isChecked());
    // findText returns -1 for a size not in the list, which leaves the combo box empty;
    // onOkClicked checks for that case.
    m_fontSize->setCurrentIndex(m_fontSize->findText(settings.fontSizeText().trimmed()));
    m_alertDays->setValue(settings.preAlertDays());
    m_backupPath->setText(QDir::toNativeSeparators(context.autoBackFolder));
    m_databasePath->setText(QDir::toNativeSeparators(context.paths.databasePath()));

    ApplyFontSize(this, settings);
    // The dialog is held at least 333 by 381 pixels: a size hint of 300 by 400 becomes a fixed 333
    // by 400.
    setFixedSize(sizeHint().expandedTo(QSize(333, 381)));
}

void OptionsDialog::onSizeChosen()
{
    // A preview: the dialog itself takes the chosen size at once.
    if (const int size = m_fontSize->currentText().toInt(); size > 0)
        SetFontSize(this, size);
}

void OptionsDialog::onBrowseClicked()
{
    const QString folder = BrowseForFolder(this, BrowsePrompt, QDir::fromNativeSeparators(m_backupPath->text()));
    // An empty result keeps the path that was already shown.
    if (!folder.isEmpty())
        m_backupPath->setText(QDir::toNativeSeparators(folder));
}

void OptionsDialog::onOkClicked()
{
    // The database page is saved first. If it refuses, its tab is brought to the front, nothing
    // else is written and the dialog stays open.
    if (!m_databasePage->save()) {
        m_tabs->setCurrentWidget(m_databasePage);
        return;
    }
    const Settings &settings = m_context.settings;
    settings.setExitTip(m_exitTip->isChecked());
    settings.setShowCardOverview(m_showCardOverview->isChecked());
    settings.setTrayOn(m_trayOn->isChecked());
    settings.setPreAlertDaysText(QString::number(m_alertDays->value()));
    // Without a chosen size (a stored size outside the list) the stored size is kept, so the
    // program never ends up with a size it cannot use.
    const bool sizeChosen = m_fontSize->currentIndex() >= 0;
    if (sizeChosen)
        settings.setFontSizeText(m_fontSize->currentText());
    if (m_largeFonts->isChecked()) {
        settings.setFontSizeStyle(u"1"_s);
        // A value of 0 stands for no size chosen; small fonts always give 9, and with no style
        // chosen the field keeps its earlier value.
        m_mainWindowFontSize = sizeChosen ? m_fontSize->currentText().toInt() : 0;
    } else if (m_smallFonts->isChecked()) {
        settings.setFontSizeStyle(u"2"_s);
        m_mainWindowFontSize = 9;
    }
    const QString folder = withTrailingSlash(m_backupPath->text().trimmed());
    settings.setAutoBackPath(folder);
    // The folder goes to both the stored settings and the running context, so the current session
    // backs up to the new place as well.
    m_context.autoBackFolder = folder;
    settings.setAutoBack(m_autoBack->isChecked());
    accept();
}
