#include "maintenance.h"

#include "backup.h"
#include "databasecopy.h"

#include "store/datamodule.h"
#include "store/dbkey.h"
#include "store/filecheck.h"
#include "store/keyedfile.h"
#include "store/paths.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace DatabaseMaintenance {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QString defaultBackupPath(const QString &programFolder, const QDate &today)
{
    return programFolder + u"Backup/LumoCreditCard"_s + today.toString(u"yyyyMMdd"_s) + u".MDB"_s;
}

QString overwriteQuestion(const QString &path)
{
    return u"文件名为\""_s + native(path) + u"\"的备份文件已经存在,是否覆盖?"_s;
}

QList<QFileInfo> backupFiles(const QString &folder)
{
    QList<QFileInfo> files;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().endsWith(u".mdb"_s, Qt::CaseInsensitive))
            files.append(entry);
    }
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() != b.lastModified() ? a.lastModified() > b.lastModified()
                                                    : a.fileName() > b.fileName();
    });
    return files;
}

QList<QFileInfo> setAsideFiles(const QString &databasePath)
{
    const QFileInfo database(databasePath);
    QString stem = database.fileName().toLower();
    if (stem.endsWith(u".mdb"_s))
        stem.chop(4);
    const QRegularExpression pattern(u"^"_s + QRegularExpression::escape(stem) + u"_[0-9]{1,3}\\.MDB$"_s);
    QList<QFileInfo> files;
    const QFileInfoList entries = database.dir().entryInfoList(QDir::Files);
    for (const QFileInfo &entry : entries) {
        if (pattern.match(entry.fileName()).hasMatch())
            files.append(entry);
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); });
    return files;
}

QString setAsideName(const QString &databasePath, int n)
{
    const QFileInfo database(databasePath);
    QString name = database.fileName().toLower();
    const QString replacement = u"_"_s + QString::number(n) + u".MDB"_s;
    if (name.endsWith(u".mdb"_s))
        name = name.chopped(4) + replacement;
    else
        name += replacement;
    return withTrailingSlash(database.absolutePath()) + name;
}

QString compactWorkPath(const QString &databasePath, const QDate &today)
{
    return withTrailingSlash(QFileInfo(databasePath).absolutePath()) + u"LumoCreditCard"_s
            + today.toString(u"yyyyMMdd"_s) + u".Mdb"_s;
}

Outcome backup(DataModule &data, const QString &target)
{
    if (!data.IsConnected())
        return {false, NotConnectedMessage, {}};
    // One missing folder level is made, as the dialog proposes a Backup folder beside the database.
    const QFileInfo file(target);
    if (!file.dir().exists() && !QDir().mkdir(file.absolutePath()))
        return {false, BackupFailedMessage + u"无法创建文件夹 "_s + native(file.absolutePath()), {}};
    try {
        DatabaseBackup::writeCopy(data.db(), file.absoluteFilePath());
    } catch (const DatabaseError &error) {
        return {false, BackupFailedMessage + error.message(), {}};
    }
    return {true, BackupDoneMessage, file.absoluteFilePath()};
}

namespace {

// The write lock on the database for the time its file is replaced: through the program's own
// connection when it has the file open, else through one of its own, whose opening also rolls back
// what a crashed writer left in the journal. A file that does not open under the key is not held
// (nobody can write it); its journal then goes along with it when it is kept.
class ReplacementHold
{
public:
    ReplacementHold(DataModule &data, const QString &databasePath, const QByteArray &key)
    {
        Database *db = &data.db();
        if (!data.IsConnected() || data.db().path() != databasePath) {
            if (!QFileInfo::exists(databasePath))
                return;
            m_own = std::make_unique<Database>();
            try {
                m_own->open(databasePath, key);
                m_own->tableExists(u"CreditCardInfo"_s);
            } catch (const DatabaseError &error) {
                if (error.fileBusy())
                    throw;
                m_own.reset();
                return;
            }
            db = m_own.get();
        }
        KeyedFile::foldInLog(*db);
        m_transaction = std::make_unique<Transaction>(*db, Transaction::Lock::KeepJournal);
        m_key = key;
    }
    // Empty when the file is not held.
    QByteArray key() const { return m_key; }

private:
    std::unique_ptr<Database> m_own;
    std::unique_ptr<Transaction> m_transaction; // ends before m_own closes
    QByteArray m_key;
};

// The restored file is upgraded and checked before it takes the database's place, so that every
// program finds it ready the moment it is there.
void prepareIncoming(const QString &path, const QByteArray &key)
{
    {
        Database incoming;
        incoming.open(path, key);
        FileCheck::upgradeWhenSound(incoming);
    }
    DatabaseBackup::verifyFile(path, key);
}

// An encrypted database is whole pages of bytes that look random: nearly every byte value turns up
// in its first kilobyte. Text, a plain database, a PDF or an office file starts with far fewer, and
// is no backup under any password.
bool mayBeEncryptedDatabase(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 1024 || file.size() % 512 != 0)
        return false;
    const QByteArray head = file.read(1024);
    QSet<char> values;
    for (const char byte : head)
        values.insert(byte);
    return values.size() >= 192;
}

// The backup, upgraded and checked in a private folder, replaces the server's rows in one
// transaction: other seats never see a half-restored book.
Outcome restoreIntoServer(DataModule &data, const QString &backupFile, const QByteArray &backupKey,
                          const std::function<void()> &beforeClose)
{
    QTemporaryDir work;
    const QString incoming = work.filePath(u"incoming.mdb"_s);
    try {
        if (!work.isValid())
            throw DatabaseError(u"无法创建临时文件夹"_s);
        KeyedFile::writeCopy(backupFile, backupKey, incoming, backupKey);
        prepareIncoming(incoming, backupKey);
        Database restored;
        restored.open(incoming, backupKey);
        if (beforeClose)
            beforeClose();
        DatabaseCopy::copyDatabase(restored, data.db(), {}, DatabaseCopy::Into::ReplacedContents);
    } catch (const DatabaseError &error) {
        return {false, ServerRestoreFailedMessage + error.message(), {}};
    }
    return {true, RestoreDoneMessage, {}};
}

} // namespace

Outcome restore(DataModule &data, const QString &databasePath, const QString &backupFile,
                const std::function<void()> &beforeClose, const std::function<int()> &draw,
                const std::optional<QString> &backupPassword)
{
    if (backupFile.trimmed().isEmpty())
        return {false, ChooseBackupMessage, {}};
    if (!QFileInfo(backupFile).isFile())
        return {false, BackupMissingMessage, {}};
    if (QFileInfo(backupFile).canonicalFilePath() == QFileInfo(databasePath).canonicalFilePath())
        return {false, SameFileMessage, {}};
    // Known before any password is asked for.
    if (!mayBeEncryptedDatabase(backupFile))
        return {false, NotABackupMessage, {}};
    const QByteArray databaseKey = data.currentKey();
    QByteArray backupKey = backupPassword ? keyForPassword(*backupPassword) : databaseKey;
    // A backup made before the database had its password opens with the built-in key; it is
    // brought under the password like any other.
    if (!backupPassword && !KeyedFile::opensWith(backupFile, backupKey) && KeyedFile::opensWith(backupFile, ::databaseKey()))
        backupKey = ::databaseKey();
    // Another password and a file of another kind look alike: both are unreadable under this key.
    if (!KeyedFile::opensWith(backupFile, backupKey))
        return {false, NotABackupMessage, {}, true};
    try {
        DatabaseBackup::verifyFile(backupFile, backupKey);
    } catch (const DatabaseError &error) {
        return {false, NotABackupMessage + u"\n"_s + error.message(), {}};
    }

    if (data.IsConnected() && data.db().isServer())
        return restoreIntoServer(data, backupFile, backupKey, beforeClose);

    // An earlier set-aside file is never overwritten.
    QString setAside;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        setAside = setAsideName(databasePath, draw ? draw() : QRandomGenerator::global()->bounded(1000));
        if (!QFileInfo::exists(setAside))
            break;
    }
    if (QFileInfo::exists(setAside))
        return {false, RestoreFailedMessage + u"无法为当前数据库取得备用文件名"_s, {}};

    // The backup comes over as a copy under the database's key (and its own file mode), ready.
    const QString incoming = KeyedFile::restoreWorkPath(databasePath);
    try {
        KeyedFile::writeCopy(backupFile, backupKey, incoming, databaseKey);
        prepareIncoming(incoming, databaseKey);
    } catch (const DatabaseError &error) {
        QFile::remove(incoming);
        QFile::remove(incoming + u"-journal"_s);
        return {false, RestoreFailedMessage + error.message(), {}};
    }

    if (beforeClose)
        beforeClose();
    const bool existed = QFileInfo::exists(databasePath);
    try {
        ReplacementHold hold(data, databasePath, databaseKey);
        KeyedFile::replaceFile(databasePath, incoming, setAside, hold.key());
    } catch (const DatabaseError &error) {
        QFile::remove(incoming);
        QString message = RestoreFailedMessage + error.message();
        if (const auto connection = data.ConnectDatabase(databasePath); !connection.connected)
            message += u"\n"_s + connection.message;
        return {false, message, {}};
    }
    const auto connection = data.ConnectDatabase(databasePath);
    if (!connection.connected)
        return {false, connection.message + u" "_s + connection.detail, existed ? setAside : QString()};
    return {true, RestoreDoneMessage, existed ? setAside : QString()};
}

Outcome compact(DataModule &data, const QString &databasePath, const QDate &today)
{
    if (!data.IsConnected())
        return {false, NotConnectedMessage, {}};
    // A file already under the work name may be a backup: the copy is written beside it.
    const QString work = compactWorkPath(databasePath, today) + KeyedFile::PartSuffix;
    QString reason;
    try {
        ReplacementHold hold(data, databasePath, data.db().key());
        KeyedFile::writeCopy(databasePath, data.db().key(), work, data.db().key());
        KeyedFile::replaceFile(databasePath, work);
    } catch (const DatabaseError &error) {
        QFile::remove(work);
        reason = error.message();
    }
    const auto connection = data.ConnectDatabase(databasePath);
    if (!reason.isEmpty())
        return {false, CompactFailedMessage + reason, {}};
    if (!connection.connected)
        return {false, connection.message + u" "_s + connection.detail, {}};
    return {true, CompactDoneMessage, {}};
}

} // namespace DatabaseMaintenance
