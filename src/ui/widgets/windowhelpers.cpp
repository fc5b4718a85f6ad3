#include "windowhelpers.h"

#include "store/settings.h"

#include <QWidget>

void ApplyFontSize(QWidget *window, const Settings &settings)
{
    QFont font = window->font();
    font.setPointSize(settings.effectiveFontSize());
    window->setFont(font);
}
