#include "aboutdialog.h"

#include "shellicons.h"

#include "store/version.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

HoverLink::HoverLink(const QString &text, const QString &url, QWidget *parent)
    : QLabel(text, parent)
    , m_url(url)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 238));
    setPalette(palette);
    // Starts in the unhovered look, so the label is underlined with an arrow cursor before the
    // mouse ever reaches it.
    setHovered(false);
}

void HoverLink::setHovered(bool hovered)
{
    QFont font = this->font();
    font.setUnderline(true);
    font.setBold(hovered);
    font.setItalic(hovered);
    setFont(font);
    setCursor(hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HoverLink::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    setHovered(true);
}

void HoverLink::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    setHovered(false);
}

void HoverLink::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Opening only when the left button is released inside the label lets a press that is dragged
    // off the link cancel the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OpenWithDesktop(this, QUrl(m_url));
}

AboutDialog::AboutDialog(const Settings &settings, QWidget *parent)
    : QDialog(parent)
{
    // Applied before any child exists, so the title font read from the product label below starts
    // from the dialog's font as set here and is 3 points larger.
    ApplyFontSize(this, settings);
    setObjectName(u"aboutDialog"_s);
    setWindowTitle(MessageService::ApplicationTitle);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *logo = new QLabel(this);
    logo->setPixmap(ShellIcons::logo(96));
    // Keeps the logo at the top of its row when the text column beside it is taller.
    logo->setAlignment(Qt::AlignTop);

    auto *product = new QLabel(u"卢摩信用卡管理软件专业版"_s, this);
    QFont titleFont = product->font();
    titleFont.setBold(true);
    titleFont.setPointSize(titleFont.pointSize() + 3);
    product->setFont(titleFont);
    auto *legal = new QLabel(u"版权所有 © "_s + GetCopyrightYears() + u"，保留所有权利。"_s, this);
    auto *maker = new QLabel(u"卢摩软件工作室"_s, this);

    m_version = new QLabel(this);
    m_version->setObjectName(u"versionLabel"_s);
    auto *web = new HoverLink(WebAddress, WebAddress, this);
    web->setObjectName(u"webLink"_s);
    // The mail link shows the bare address but opens it as a mailto: URL.
    auto *mail = new HoverLink(MailAddress, u"mailto:"_s + MailAddress, this);
    mail->setObjectName(u"mailLink"_s);

    auto *details = new QGridLayout;
    details->addWidget(new QLabel(u"版本："_s, this), 0, 0);
    details->addWidget(m_version, 0, 1);
    details->addWidget(new QLabel(u"网址："_s, this), 1, 0);
    details->addWidget(web, 1, 1);
    details->addWidget(new QLabel(u"邮箱："_s, this), 2, 0);
    details->addWidget(mail, 2, 1);
    // Only the value column stretches, so the captions in column 0 keep their own width.
    details->setColumnStretch(1, 1);

    auto *text = new QVBoxLayout;
    text->addWidget(product);
    text->addWidget(legal);
    text->addWidget(maker);
    text->addSpacing(10);
    text->addLayout(details);

    auto *top = new QHBoxLayout;
    top->addWidget(logo);
    top->addSpacing(12);
    top->addLayout(text, 1);

    auto *ok = new QPushButton(u"确定"_s, this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 12);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    // Fixes the size to the layout's hint, so the dialog cannot be resized.
    setFixedSize(sizeHint());
}

void AboutDialog::showEvent(QShowEvent *event)
{
    m_version->setText(GetVersionLabel());
    QDialog::showEvent(event);
}
