#include "datamodule.h"

#include "dbkey.h"
#include "filecheck.h"
#include "keyedfile.h"
#include "recordmap.h"
#include "shell/declaredtables.h"
#include "upgrade.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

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

// Opening costs the same at any file size: the whole-file check runs here only after a run that did
// not end cleanly; otherwise before the upgrade writes, or later in the background.
void DataModule::openChecked(const QString &path, const QByteArray &key, bool readOnly)
{
    if (readOnly)
        m_db.openReadOnly(path, key);
    else
        m_db.open(path, key);
    // A wrong key or a plain file fails on the first read of the schema; a file of the right key
    // that is not one of ours has no card table.
    if (!m_db.tableExists(u"CreditCardInfo"_s))
        throw DatabaseError(u"not a credit card database"_s);
    const bool endedUncleanly = m_openMark.take(path);
    m_wholeFileChecked = endedUncleanly && !m_checkAfterCrashLater;
    m_writesHeld = endedUncleanly && m_checkAfterCrashLater && !readOnly;
    if (m_wholeFileChecked) {
        if (const QString finding = FileCheck::wholeFileFinding(m_db); !finding.isEmpty())
            throw Damaged(finding);
        KeyedFile::removeLeftovers(path);
    }
}

void DataModule::wholeFileCheckEnded(const QString &finding)
{
    if (!m_writesHeld || !m_db.isOpen())
        return;
    if (!finding.isEmpty()) {
        Database::holdWrites(m_db.path(), FileCheck::DamagedMessage + u"\n"_s + finding, true);
        return;
    }
    m_writesHeld = false;
    Database::releaseWrites(m_db.path());
    KeyedFile::removeLeftovers(m_db.path());
}

DataModule::ConnectResult DataModule::ConnectDatabase(const QString &path, const std::optional<QString> &given)
{
    const QString password = given.value_or(m_password);
    releaseHeldWrites();
    m_db.close();
    const QFileInfo file(path);
    if (!file.exists())
        return {false, MissingFileMessage, path};
    if (file.size() == 0 || file.size() % PageSize != 0)
        return {false, CannotConnectMessage, u"文件已损坏（file is empty or truncated）"_s};
    // The journal or write-ahead log is written beside the file, so its folder must be writable too.
    const bool readOnly = !file.isWritable() || !QFileInfo(file.absolutePath()).isWritable();
    try {
        openChecked(path, keyForPassword(password), readOnly);
    } catch (const DatabaseError &error) {
        close();
        ConnectResult result{false, CannotConnectMessage, describeFailure(u"打开数据库"_s, error)};
        result.passwordRequired = error.code() == SQLITE_NOTADB;
        return result;
    }
    try {
        // On a file that cannot be written, an upgrade with work to do fails on its first write.
        // An upgrade that writes reads the whole file first, also after a run that ended uncleanly.
        FileCheck::upgradeWhenSound(m_db);
        if (m_writesHeld)
            Database::holdWrites(path, FileCheck::CheckingMessage);
    } catch (const DatabaseError &error) {
        close();
        if (readOnly)
            return {false, ReadOnlyUpgradeMessage, error.message(), false, true};
        return {false, CannotConnectMessage, describeFailure(u"打开数据库"_s, error)};
    }
    if (const QString missing = missingColumnsDetail(); !missing.isEmpty()) {
        close();
        return {false, CannotConnectMessage, missing};
    }
    m_password = password;
    return {true, {}, {}, false, readOnly};
}

DataModule::ConnectResult DataModule::ConnectServer(const QString &uri, const QString &password)
{
    close();
    try {
        m_db.openServer(uri, password);
        if (!m_db.tableExists(u"CreditCardInfo"_s))
            throw DatabaseError(u"not a credit card database"_s);
        UpgradeSchema(m_db);
    } catch (const DatabaseError &error) {
        // A refused connection names the server and the cause already.
        const bool refused = !m_db.isOpen();
        close();
        ConnectResult result{false, CannotConnectMessage,
                             refused ? error.message() : describeFailure(u"连接数据库服务器"_s, error)};
        result.passwordRequired = dynamic_cast<const ServerPasswordRequired *>(&error) != nullptr;
        result.serverUnreachable = refused && !result.passwordRequired;
        return result;
    }
    if (const QString missing = missingColumnsDetail(); !missing.isEmpty()) {
        close();
        return {false, CannotConnectMessage, missing};
    }
    return {true, {}, {}, false, false};
}

// A database the upgrade could not bring to the columns the services read and write would fail on
// the first screen that touches them; it is refused, naming what is missing.
QString DataModule::missingColumnsDetail()
{
    const QStringList missing = missingDeclaredColumns(m_db, declaredTables());
    return missing.isEmpty() ? QString() : u"数据库缺少以下列：%1"_s.arg(missing.join(u", "_s));
}

void DataModule::setDatabasePassword(const QString &newPassword)
{
    if (!m_db.isOpen())
        throw DatabaseError(u"数据库未连接"_s);
    if (m_db.isServer())
        throw DatabaseError(NotOnServerMessage); // the server's own roles and passwords guard it
    if (m_db.isReadOnly())
        throw DatabaseError(u"数据库为只读，无法更改数据库密码"_s);
    if (sqlite3_get_autocommit(m_db.handle()) == 0)
        throw DatabaseError(u"事务进行中，无法更改数据库密码"_s);
    // sqlite3_rekey reports success even when the disk is full and the file keeps the old key.
    const QString path = m_db.path();
    const QString copy = path + u".newkey"_s + KeyedFile::PartSuffix;
    KeyedFile::foldInLog(m_db);
    {
        Transaction hold(m_db, Transaction::Lock::KeepJournal);
        KeyedFile::writeCopy(path, m_db.key(), copy, keyForPassword(newPassword));
        try {
            KeyedFile::replaceFile(path, copy);
        } catch (const DatabaseError &) {
            QFile::remove(copy);
            throw;
        }
    }
    const ConnectResult result = ConnectDatabase(path, newPassword);
    if (!result.connected)
        throw DatabaseError(result.message + u" "_s + result.detail);
}

DataModule::PasswordChange DataModule::changeDatabasePassword(const QString &current, const QString &newPassword,
                                                             const QString &confirm)
{
    if (hasDatabasePassword() && current != m_password)
        return {false, WrongCurrentPasswordMessage};
    if (newPassword != confirm)
        return {false, PasswordMismatchMessage};
    setDatabasePassword(newPassword);
    return {true, newPassword.isEmpty() ? PasswordRemovedMessage : PasswordSetMessage};
}

void DataModule::releaseHeldWrites()
{
    if (m_writesHeld && m_db.isOpen())
        Database::releaseWrites(m_db.path());
    m_writesHeld = false;
}

void DataModule::close()
{
    releaseHeldWrites();
    m_db.close();
    m_openMark.release();
}

QList<LookupEntry> lookupEntries(Database &db, const QString &table, bool withAllEntry, const QString &filter,
                                 const QString &displayColumn, const QString &keyColumn, LookupOrder order)
{
    if (!isPlainIdentifier(table) || !isPlainIdentifier(displayColumn) || !isPlainIdentifier(keyColumn))
        throw Invalid(u"table"_s, u"无效的名称: "_s + table);
    QList<LookupEntry> entries;
    if (withAllEntry)
        entries.append({LookupAllKey, u"   "_s});
    QString sql = u"SELECT "_s + keyColumn + u", "_s + displayColumn + u" FROM "_s + table;
    if (!filter.trimmed().isEmpty())
        sql += u" WHERE "_s + filter;
    sql += u" ORDER BY "_s;
    if (order == LookupOrder::TextInPinyin)
        sql += displayColumn + db.dialect().pinyinOrder() + u", "_s;
    sql += keyColumn;
    Statement rows = db.prepare(sql);
    while (rows.step())
        entries.append({rows.toText(0), rows.toText(1)});
    return entries;
}
