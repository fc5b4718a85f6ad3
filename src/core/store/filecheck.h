#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

class Database;
class QLockFile;

// The whole-file check reads every page of the encrypted file, so its cost grows with the file. It
// runs where it protects something: before the upgrade writes, after a run that did not end
// cleanly, and otherwise in the background once the user is at work.
namespace FileCheck {

inline const QString DamagedMessage = QStringLiteral("数据库文件已损坏，请从备份恢复数据。");
// Writes wait while the file is checked after a run that did not end cleanly.
inline const QString CheckingMessage =
        QStringLiteral("上次程序未正常退出，正在检查数据库文件，检查完成前不能修改数据，请稍后再试。");

// The engine's finding on the open database; empty when the file is sound.
QString wholeFileFinding(Database &db);
// The same over a connection of its own, so it may run on another thread. A file that cannot be
// opened is a finding too. Setting `stop` ends the check early, with no finding.
QString wholeFileFinding(const QString &path, const QByteArray &key, const std::atomic_bool *stop = nullptr);
// Runs the upgrade in one transaction kept in memory; when it changed anything, the whole file is
// checked before the commit, so a damaged file is never written. Throws DatabaseError.
void upgradeWhenSound(Database &db);

} // namespace FileCheck

// Marks a database file as in use while the program holds it. A mark left behind by a program that
// is no longer running means that run ended without closing the file.
class OpenMark
{
public:
    OpenMark();
    ~OpenMark();
    OpenMark(const OpenMark &) = delete;
    OpenMark &operator=(const OpenMark &) = delete;

    // Takes the mark; true when the previous holder left it behind (or it cannot be told).
    bool take(const QString &databasePath);
    void release();

private:
    std::unique_ptr<QLockFile> m_lock;
};
