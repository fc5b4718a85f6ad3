/*
 * Sets the application's look at start-up. apply switches to the Fusion style, tints its palette,
 * and sets a 9-point font from the first installed family in a preference list. It then loads the
 * stylesheet from compiled-in resources and installs Qt's Chinese translations for the standard
 * dialogs. fontFamily and styleSheet can also be called on their own.
 */
#include "skin.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

using namespace Qt::StringLiterals;

// The skin is compiled into the static ui library, whose resources need registering by hand.
static void initShellResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this free function, which
    // styleSheet calls before every read.
    Q_INIT_RESOURCE(shell);
}

namespace Skin {

QString fontFamily()
{
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : {u"SimSun"_s, u"宋体"_s, u"NSimSun"_s, u"Noto Sans CJK SC"_s,
                                  u"Noto Serif CJK SC"_s, u"WenQuanYi Micro Hei"_s}) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    // When none of the listed families is installed, the current application font's family is
    // kept.
    return QApplication::font().family();
}

QString styleSheet()
{
    initShellResources();
    QFile sheet(u":/shell/skin.qss"_s);
    // A missing or unreadable resource gives an empty sheet, and an empty sheet clears any
    // stylesheet already set.
    return sheet.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(sheet.readAll()) : QString();
}

void apply(QApplication &app)
{
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));

    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, QColor(236, 240, 245));
    palette.setColor(QPalette::Button, QColor(240, 243, 247));
    palette.setColor(QPalette::Highlight, QColor(61, 149, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0, 0, 238));
    QApplication::setPalette(palette);

    QFont font(fontFamily());
    font.setPointSize(9);
    QApplication::setFont(font);

    app.setStyleSheet(styleSheet());

    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto *translator = new QTranslator(&app);
    // If loading fails, the translator is deleted; otherwise it stays installed and app, its
    // parent, owns it.
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), u"qtbase"_s, u"_"_s,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace Skin
