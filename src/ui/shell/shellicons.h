#pragma once

#include <QIcon>
#include <QString>

// The icons of the command map: the desktop's icon theme when it has the icon, otherwise one drawn
// here, so no button is ever blank.
namespace ShellIcons {

QIcon icon(const QString &key);
// The product's own picture: window, tray and about box.
QIcon appIcon();
QPixmap logo(int size);

} // namespace ShellIcons
