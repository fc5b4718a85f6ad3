#pragma once

#include <QObject>

class QWidget;
class Settings;

// Where windows open and how large. Every dialog opens centred on the window it belongs to (on the
// screen while that is hidden, as at the first login) and within the screen; one the user can
// resize opens at the size it was last closed with. The main window opens where and as large as
// it was last closed.
class WindowPlacement final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowPlacement)

public:
    // Watches every dialog of the application from now on; the sizes live in `settings`.
    explicit WindowPlacement(const Settings &settings, QObject *parent = nullptr);

    // Shows the main window as it was last closed; maximised the first time.
    void showMainWindow(QWidget *window) const;
    void rememberMainWindow(const QWidget *window) const;

    // The name a dialog's size is kept under: its class, and its caption for a generic class.
    static QString nameOf(const QWidget *dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place(QWidget *dialog) const;

    const Settings &m_settings;
};
