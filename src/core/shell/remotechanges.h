#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class Database;
class Ledger;
class QSocketNotifier;

// The cards other seats on the same database server changed: it listens on the ledger's channel and
// emits the ledger's cardFiguresChanged for each card a commit named, so open screens reload as they
// do after a change made here. After the connection was lost and made anew, every card counts as
// changed: what other seats committed meanwhile was never announced. On the file there is nothing
// to listen to.
class RemoteChanges final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteChanges)

public:
    RemoteChanges(Database &db, Ledger &ledger, QObject *parent = nullptr);
    ~RemoteChanges() override;

    // Starts listening on the connection as it is now; again after every reconnect.
    void listen();
    // Announces what has arrived; the connection's socket calls it when the server sends something.
    void takeArrived();

    // How often it also looks, for what arrived while this program's own statements ran.
    static constexpr int LookEveryMs = 500;

private:
    // Watches the connection's socket, anew when a reconnect changed it.
    void watchSocket();

    Database &m_db;
    Ledger &m_ledger;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_look;
    int m_reconnectsSeen = 0;
};
