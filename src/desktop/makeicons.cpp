// Writes the program's icon, drawn by the program itself, as the PNG sizes a desktop's icon theme
// looks for: OUTDIR/hicolor/NxN/apps/lumocreditcard.png.
#include "shell/shellicons.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fputs("usage: makeicons OUTDIR\n", stderr);
        return 2;
    }
    const QString out = app.arguments().at(1);
    const QIcon icon = ShellIcons::appIcon();
    for (const int size : { 16, 24, 32, 48, 64, 128, 256 }) {
        const QString folder = out + u"/hicolor/%1x%1/apps"_s.arg(size);
        QDir().mkpath(folder);
        const QPixmap pixmap = icon.pixmap(size, size).scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!pixmap.save(folder + u"/lumocreditcard.png"_s))
            return 1;
    }
    return 0;
}
