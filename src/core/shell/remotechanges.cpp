#include "remotechanges.h"

#include "ledger/ledger.h"
#include "store/database.h"

#include <QSet>
#include <QSocketNotifier>

using namespace Qt::StringLiterals;

RemoteChanges::RemoteChanges(Database &db, Ledger &ledger, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_ledger(ledger)
{
    m_look.setInterval(LookEveryMs);
    connect(&m_look, &QTimer::timeout, this, &RemoteChanges::takeArrived);
}

RemoteChanges::~RemoteChanges() = default;

void RemoteChanges::listen()
{
    m_notifier.reset();
    m_look.stop();
    if (!m_db.isOpen() || !m_db.isServer())
        return;
    m_db.listen(Ledger::CardsChannel);
    m_reconnectsSeen = m_db.reconnects();
    watchSocket();
    // Notifications that came in with the answer to a statement of this program's own are read
    // off the socket then, and the socket has nothing more to say about them.
    m_look.start();
}

void RemoteChanges::watchSocket()
{
    const int socket = m_db.socket();
    if (m_notifier && m_notifier->socket() == socket)
        return;
    m_notifier.reset();
    if (socket < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &RemoteChanges::takeArrived);
}

void RemoteChanges::takeArrived()
{
    // Inside a command of this program's own (a progress dialog lets events in) the connection is busy.
    if (!m_db.isOpen() || !m_db.isServer() || m_db.inTransaction())
        return;
    QList<qint64> cards;
    QSet<qint64> seen;
    const auto announce = [&](qint64 cardId) {
        if (!seen.contains(cardId)) {
            seen.insert(cardId);
            cards.append(cardId);
        }
    };
    try {
        for (const QString &payload : m_db.takeNotifications(Ledger::CardsChannel)) {
            for (const QString &key : payload.split(u',', Qt::SkipEmptyParts)) {
                bool ok = false;
                const qint64 cardId = key.trimmed().toLongLong(&ok);
                if (ok)
                    announce(cardId);
            }
        }
        if (m_db.reconnects() != m_reconnectsSeen) {
            Statement everyCard = m_db.prepare(u"SELECT CardID FROM CreditCardInfo ORDER BY CardID"_s);
            while (everyCard.step())
                announce(everyCard.toInt(0));
            m_reconnectsSeen = m_db.reconnects();
        }
    } catch (const DatabaseError &) {
        // The connection is gone; the next command connects again and listens again.
        m_notifier.reset();
        return;
    }
    watchSocket();
    for (const qint64 cardId : std::as_const(cards))
        Q_EMIT m_ledger.cardFiguresChanged(cardId);
}
