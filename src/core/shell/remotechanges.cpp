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
}

RemoteChanges::~RemoteChanges() = default;

void RemoteChanges::listen()
{
    m_notifier.reset();
    if (!m_db.isOpen() || !m_db.isServer())
        return;
    m_db.listen(Ledger::CardsChannel);
    const int socket = m_db.socket();
    if (socket < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &RemoteChanges::takeArrived);
}

void RemoteChanges::takeArrived()
{
    if (!m_db.isOpen())
        return;
    QList<qint64> cards;
    QSet<qint64> seen;
    try {
        for (const QString &payload : m_db.takeNotifications(Ledger::CardsChannel)) {
            for (const QString &key : payload.split(u',', Qt::SkipEmptyParts)) {
                bool ok = false;
                const qint64 cardId = key.trimmed().toLongLong(&ok);
                if (ok && !seen.contains(cardId)) {
                    seen.insert(cardId);
                    cards.append(cardId);
                }
            }
        }
    } catch (const DatabaseError &) {
        // The connection is gone; the next command reconnects and listen() starts again.
        m_notifier.reset();
        return;
    }
    for (const qint64 cardId : std::as_const(cards))
        Q_EMIT m_ledger.cardFiguresChanged(cardId);
}
