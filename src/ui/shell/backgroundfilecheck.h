#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class QThread;
class QWidget;

// Reads the whole database file on a thread and connection of its own, so the window answers
// meanwhile; the user hears of it only when it finds damage. A child of the window: closing the
// window stops the check.
class BackgroundFileCheck final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackgroundFileCheck)

public:
    BackgroundFileCheck(QWidget *window, const QString &databasePath, const QByteArray &key);
    ~BackgroundFileCheck() override;

Q_SIGNALS:
    // Emitted on the window's thread once the check has ended; empty when the file is sound.
    void finished(const QString &finding);

private:
    QWidget *m_window;
    std::atomic_bool m_stop = false;
    QString m_finding;
    QThread *m_thread = nullptr;
};
