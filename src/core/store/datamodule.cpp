#include "datamodule.h"

#include "dbkey.h"
#include "filecheck.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Every file the program writes uses 4096-byte pages, so any other size means a damaged file.
constexpr qint64 PageSize = 4096;

bool isPlainIdentifier(const QString &name)
{
    static const QRegularExpression identifier(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    return identifier.match(name).hasMatch();
}

} // namespace

DataModule::ConnectResult DataModule::ConnectDatabase(const QString &path)
{
    m_db.close();
    const QFileInfo file(path);
    if (!file.exists())
        return {false, MissingFileMessage, path};
    if (file.size() == 0 || file.size() % PageSize != 0)
        return {false, CannotConnectMessage, u"file is empty or truncated"_s};
    try {
        m_db.open(path, databaseKey());
        // A wrong key or a plain file fails on the first read of the schema; a file of the right key
        // that is not one of ours has no card table.
        if (!m_db.tableExists(u"CreditCardInfo"_s))
            throw DatabaseError(u"not a credit card database"_s);
        openCheckedAndUpgraded(path);
    } catch (const DatabaseError &error) {
        close();
        return {false, CannotConnectMessage, error.message()};
    }
    return {true, {}, {}};
}

// Opening costs the same at any file size: the whole-file check runs here only after a run that
// did not end cleanly, or when the upgrade is about to write; otherwise later, in the background.
void DataModule::openCheckedAndUpgraded(const QString &path)
{
    m_wholeFileChecked = m_openMark.take(path);
    if (m_wholeFileChecked) {
        if (const QString finding = FileCheck::wholeFileFinding(m_db); !finding.isEmpty())
            throw DatabaseError(finding);
    }
    FileCheck::upgradeWhenSound(m_db);
}

void DataModule::close()
{
    m_db.close();
    m_openMark.release();
}

QList<LookupEntry> lookupEntries(Database &db, const QString &table, bool withAllEntry, const QString &filter,
                                 const QString &displayColumn, const QString &keyColumn)
{
    if (!isPlainIdentifier(table) || !isPlainIdentifier(displayColumn) || !isPlainIdentifier(keyColumn))
        throw DatabaseError(u"无效的名称: "_s + table);
    QList<LookupEntry> entries;
    if (withAllEntry)
        entries.append({LookupAllKey, u"   "_s});
    QString sql = u"SELECT "_s + keyColumn + u", "_s + displayColumn + u" FROM "_s + table;
    if (!filter.trimmed().isEmpty())
        sql += u" WHERE "_s + filter;
    Statement rows = db.prepare(sql);
    while (rows.step())
        entries.append({rows.toText(0), rows.toText(1)});
    return entries;
}
