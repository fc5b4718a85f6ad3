#include "splashwindow.h"

#include "aboutdialog.h"
#include "shellicons.h"

#include "store/version.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

using namespace Qt::StringLiterals;

SplashWindow::SplashWindow(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"splashWindow"_s);
    setFixedSize(Width, Height);
    // Closing only hides the window, so whoever created it keeps it and must free it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *version = new QLabel(u"V"_s + GetVersionLabel() + u"版"_s, this);
    version->setObjectName(u"versionLabel"_s);
    QFont versionFont = version->font();
    versionFont.setPointSize(14);
    versionFont.setBold(true);
    version->setFont(versionFont);
    version->setStyleSheet(u"color: red; background: transparent;"_s);
    version->adjustSize();
    // adjustSize() first gives the label its text's width, so its right edge lands 24 px from the
    // window's edge; a 120 px label goes to x = 562 − 120 − 24 = 418, at y 196 on the pale band.
    version->move(Width - version->width() - 24, 196);

    auto *link = new HoverLink(AboutDialog::WebAddress, AboutDialog::WebAddress, this);
    link->setStyleSheet(u"background: transparent;"_s);
    link->adjustSize();
    // Same right margin as the version label, with the link's bottom 14 px above the window's
    // bottom.
    link->move(Width - link->width() - 24, Height - link->height() - 14);

    // Moves by the difference of the two centres; rect() is local, so its centre is (280, 146) for
    // 562 × 293. Without a primary screen the window stays where Qt puts it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void SplashWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient sky(0, 0, 0, Height);
    sky.setColorAt(0, QColor(28, 78, 150));
    // The stops at 0.62 and 0.621 give a hard edge instead of a blend: blue down to about 182 px
    // of the 293, pale grey below.
    sky.setColorAt(0.62, QColor(60, 130, 210));
    sky.setColorAt(0.621, QColor(238, 242, 248));
    sky.setColorAt(1, QColor(222, 230, 240));
    painter.fillRect(rect(), sky);

    // Soft arcs behind the title.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 18));
    painter.drawEllipse(QPointF(420, -40), 260, 190);
    painter.drawEllipse(QPointF(520, 60), 150, 120);

    painter.drawPixmap(34, 34, ShellIcons::logo(116));

    QFont title = font();
    title.setPixelSize(34);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(168, 44, Width - 180, 48), Qt::AlignLeft | Qt::AlignVCenter, u"卢摩信用卡管理软件"_s);

    QFont subtitle = font();
    subtitle.setPixelSize(16);
    painter.setFont(subtitle);
    painter.setPen(QColor(220, 232, 250));
    painter.drawText(QRect(170, 98, Width - 180, 28), Qt::AlignLeft | Qt::AlignVCenter,
                     u"专业版 · 多卡帐单、还款提醒、分期与POS管理"_s);

    QFont small = font();
    small.setPixelSize(12);
    painter.setFont(small);
    painter.setPen(QColor(90, 100, 115));
    painter.drawText(QRect(24, Height - 52, 360, 20), Qt::AlignLeft | Qt::AlignVCenter, u"正在启动，请稍候…"_s);
    painter.drawText(QRect(24, Height - 30, 360, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     u"© "_s + GetCopyrightYears() + u" 卢摩软件工作室"_s);

    painter.setPen(QColor(20, 50, 100));
    painter.setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the right and bottom lines of the one-pixel outline inside the
    // widget rather than clipped off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
