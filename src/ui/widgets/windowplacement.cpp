#include "windowplacement.h"

#include "store/settings.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString MainWindowName = u"MainWindow"_s;

bool isResizable(const QWidget *window)
{
    return window->minimumSize() != window->maximumSize();
}

// The part of the screen a window may take: the screen of the window it belongs to, or the one
// under the mouse.
QRect availableArea(const QWidget *owner)
{
    const QScreen *screen = owner ? owner->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

WindowPlacement::WindowPlacement(const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    qApp->installEventFilter(this);
}

QString WindowPlacement::nameOf(const QWidget *dialog)
{
    const QString className = QString::fromLatin1(dialog->metaObject()->className());
    // Classes shared by several dialogs (the list dialogs, Qt's own) are told apart by caption.
    const bool shared = className.startsWith(u'Q') || className == u"ListDialog"_s
            || className == u"CodeListDialog"_s;
    return shared ? className + u'.' + dialog->windowTitle() : className;
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
        return false;
    auto *dialog = qobject_cast<QDialog *>(watched);
    if (!dialog || !dialog->isWindow() || (dialog->windowFlags() & Qt::Popup) == Qt::Popup)
        return false;
    if (event->type() == QEvent::Show) {
        place(dialog);
    } else if (isResizable(dialog)) {
        m_settings.setWindowPlace(nameOf(dialog), {dialog->geometry(), false});
    }
    return false;
}

void WindowPlacement::place(QWidget *dialog) const
{
    if (isResizable(dialog)) {
        if (const auto kept = m_settings.windowPlace(nameOf(dialog)))
            dialog->resize(kept->rect.size());
    }
    QWidget *owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const bool ownerShown = owner && owner->isVisible() && !owner->isMinimized();
    const QRect area = availableArea(ownerShown ? owner : nullptr);
    if (area.isEmpty())
        return;
    QRect frame(QPoint(), dialog->size().boundedTo(area.size()));
    frame.moveCenter(ownerShown ? owner->geometry().center() : area.center());
    // Within the screen, its title bar above all.
    frame.moveLeft(qBound(area.left(), frame.left(), area.right() - frame.width() + 1));
    frame.moveTop(qBound(area.top(), frame.top(), area.bottom() - frame.height() + 1));
    dialog->setGeometry(frame);
}

void WindowPlacement::showMainWindow(QWidget *window) const
{
    const std::optional<Settings::WindowPlace> kept = m_settings.windowPlace(MainWindowName);
    if (!kept) {
        window->showMaximized();
        return;
    }
    const QRect area = availableArea(nullptr);
    QRect rect = kept->rect;
    // A screen smaller than the one the window was closed on still shows all of it.
    if (!area.isEmpty() && !area.intersects(rect))
        rect.moveCenter(area.center());
    window->setGeometry(rect.intersected(area.isEmpty() ? rect : area));
    if (kept->maximized)
        window->showMaximized();
    else
        window->showNormal();
}

void WindowPlacement::rememberMainWindow(const QWidget *window) const
{
    // A maximised window keeps the size it returns to when it is restored.
    m_settings.setWindowPlace(MainWindowName, {window->normalGeometry(), window->isMaximized()});
}
