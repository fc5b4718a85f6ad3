#pragma once

#include "paths.h"
#include "settings.h"

#include <QDate>
#include <QString>

// The headless steps of a start: the program folder's files, the first database, the backup folder
// and the date of the previous start.
class FirstRun
{
public:
    enum class DatabaseFile { Existing, Created, TemplateMissing, CopyFailed, DiskFull };

    static inline const QString TemplateMissingMessage = QStringLiteral("无法找到数据库文件!");
    static inline const QString CopyFailedMessage =
            QStringLiteral("无法创建软件数据文件，请右键软件图标以管理员身份重\n新运行软件！");
    static inline const QString DiskFullMessage = QStringLiteral("创建数据库失败：磁盘空间不足");

    // Creates the program folder and Cfg/ when missing (failures are not reported) and copies the
    // template to the database path when no database exists; an existing file is never replaced.
    static DatabaseFile prepareFolder(const AppPaths &paths);
    // Builds a new database at `target` from the template: copied and upgraded under a temporary
    // name, then renamed into place, so a failure (a full disk) leaves nothing behind and a file at
    // `target` is always complete. An existing `target` is never replaced (Existing).
    static DatabaseFile createDatabase(const QString &templatePath, const QString &target, QString *detail = nullptr);
    // The message to show for a failed preparation, or empty.
    static QString messageFor(DatabaseFile result);

    // The automatic-backup folder, never empty: an empty setting is replaced by Backup/ and written back.
    static QString autoBackFolder(const Settings &settings, const AppPaths &paths);

    // True when the previous start was in another calendar year; records today for the next start.
    // The very first start counts as today, so nothing is recounted.
    static bool yearChangedSinceLastStart(const Settings &settings, const QDate &today);
};
