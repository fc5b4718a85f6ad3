/*
 * Implements backup, restore, compact, copy and check-update on top of DatabaseMaintenance,
 * DatabaseCopy and UpdateClient. Each command checks its arguments (exit 2) and calls one routine.
 * It then prints a small tab-separated result through printLine, or that routine's message with
 * exit 1. Passwords come from environment variables, and for a server also from a terminal prompt.
 * copy builds two separate CliContext and DataModule pairs so that source and target are open side
 * by side, each chosen from a server URI, program folder or file path by chooseDatabase.
 */
#include "clicommand.h"
#include "secretinput.h"

#include "store/clock.h"
#include "store/dbkey.h"
#include "store/settings.h"
#include "tools/databasecopy.h"
#include "tools/maintenance.h"
#include "tools/updateclient.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace {

int backup(CliContext &context, const QStringList &arguments)
{
    QStringList plain = arguments;
    // --overwrite may appear anywhere and any number of times. What remains must be at most one
    // path that does not start with "--".
    const bool overwrite = plain.removeAll(u"--overwrite"_s) > 0;
    if (plain.size() > 1 || (!plain.isEmpty() && plain.constFirst().startsWith(u"--"_s))) {
        context.err << "用法: lumocard backup [FILE] [--overwrite]\n";
        return 2;
    }
    // Without a path, the backup gets the default name in the program folder for today's date; a
    // given path is made absolute.
    const QString target = plain.isEmpty()
            ? DatabaseMaintenance::defaultBackupPath(context.paths.programFolder(), Clock::today())
            : QFileInfo(plain.constFirst()).absoluteFilePath();
    // An existing target stops with exit 1 and the overwrite question, unless --overwrite was
    // given.
    if (QFileInfo::exists(target) && !overwrite) {
        context.err << DatabaseMaintenance::overwriteQuestion(target) << " (--overwrite)\n";
        return 1;
    }
    const auto outcome = DatabaseMaintenance::backup(context.data, target);
    if (!outcome.done) {
        context.err << outcome.message << '\n';
        return 1;
    }
    printLine(context.out, {u"File"_s});
    // Prints the path the outcome reports, in native separators.
    printLine(context.out, {QDir::toNativeSeparators(outcome.path)});
    return 0;
}

int restore(CliContext &context, const QStringList &arguments)
{
    if (arguments.size() != 1) {
        context.err << "用法: lumocard restore FILE\n";
        return 2;
    }
    // A restore never lowers the book's protection: the restored copy comes under its password,
    // which is therefore needed first (a damaged database is replaced under the one given).
    const QByteArray variable = DbPasswordVariable.toLatin1();
    // An unset variable reads as an empty password.
    const QString password = qEnvironmentVariable(variable.constData());
    if (!context.serverUri.isEmpty()) {
        // The backup replaces the server database's rows.
        if (!connectCli(context))
            return 1;
    } else if (QFileInfo::exists(context.databasePath)) {
        const auto connection = context.data.ConnectDatabase(context.databasePath, password);
        // Stops only when the database needs a password and the variable is not set at all. A set
        // but wrong value, or a damaged file, falls through so the restored copy is placed under
        // the password given.
        if (!connection.connected && connection.passwordRequired && !qEnvironmentVariableIsSet(variable.constData())) {
            context.err << connection.message << ' ' << connection.detail << "\n数据库设有密码时，恢复的数据库仍置于该密码之下，请用环境变量 "
                        << DbPasswordVariable << " 提供它\n";
            return 1;
        }
        if (!connection.connected)
            context.data.assumePassword(password);
    } else {
        context.data.assumePassword(password);
    }
    // A backup made under another database password than today's.
    const QByteArray backupVariable = BackupPasswordVariable.toLatin1();
    // nullopt only when the variable is unset, so a variable set to empty still counts as a given
    // backup password.
    const std::optional<QString> backupPassword = qEnvironmentVariableIsSet(backupVariable.constData())
            ? std::optional<QString>(qEnvironmentVariable(backupVariable.constData()))
            : std::nullopt;
    const auto outcome = DatabaseMaintenance::restore(context.data, context.databasePath,
                                                      QFileInfo(arguments.constFirst()).absoluteFilePath(), {}, {},
                                                      backupPassword);
    if (!outcome.done) {
        context.err << outcome.message << '\n';
        // A password failure adds a hint to supply the backup-time password in
        // BackupPasswordVariable.
        if (outcome.passwordRequired)
            context.err << "如果备份时数据库设有其他密码，请用环境变量 " << BackupPasswordVariable << " 提供那时的密码\n";
        return 1;
    }
    // outcome.path is where the replaced database was set aside under a new name.
    printLine(context.out, {u"SetAside"_s});
    printLine(context.out, {QDir::toNativeSeparators(outcome.path)});
    return 0;
}

int compact(CliContext &context, const QStringList &arguments)
{
    if (!arguments.isEmpty()) {
        context.err << "用法: lumocard compact\n";
        return 2;
    }
    // The size is read before and after from the same path; QFileInfo gives 0 for a missing file.
    const qint64 before = QFileInfo(context.databasePath).size();
    const auto outcome = DatabaseMaintenance::compact(context.data, context.databasePath, Clock::today());
    if (!outcome.done) {
        context.err << outcome.message << '\n';
        return 1;
    }
    printLine(context.out, {u"SizeBefore"_s, u"SizeAfter"_s});
    printLine(context.out, {QString::number(before), QString::number(QFileInfo(context.databasePath).size())});
    return 0;
}

// A database given on the command line: a server URI, a program folder (its settings may name a
// server) or a database file.
void chooseDatabase(CliContext &context, const QString &text)
{
    // The server test comes first, so a URI is never taken as a path; it is stored trimmed.
    if (DatabaseCopy::isServerAddress(text)) {
        context.serverUri = text.trimmed();
        return;
    }
    const QFileInfo file(text);
    // Anything that is not an existing directory, including a path that does not exist yet, is
    // taken as a database file.
    if (!file.isDir()) {
        context.databasePath = file.absoluteFilePath();
        return;
    }
    const AppPaths folder = AppPaths::forFolder(file.absoluteFilePath(), context.paths.executableFolder());
    context.databasePath = folder.databasePath();
    // A folder's settings decide the server; an empty setting leaves the folder's database file in
    // use.
    context.serverUri = Settings(folder.settingsPath()).databaseServer();
}

int copyDatabase(CliContext &context, const QStringList &arguments)
{
    QString from;
    QString to;
    // Reads options as name-value pairs in either order; the total must be exactly four. "--from a
    // --to b" sets both, while "--from a --from b" leaves to empty and fails.
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == u"--from")
            from = arguments.at(i + 1);
        else if (arguments.at(i) == u"--to")
            to = arguments.at(i + 1);
    }
    if (arguments.size() != 4 || from.trimmed().isEmpty() || to.trimmed().isEmpty()) {
        context.err << "用法: lumocard copy --from FILE|URI --to FILE|URI\n";
        return 2;
    }

    // Each side gets its own DataModule, so the two connections stay separate from each other and
    // from the caller's.
    DataModule sourceData;
    CliContext source{context.paths, {}, sourceData, context.out, context.err};
    chooseDatabase(source, from);
    if (!connectCli(source))
        return 1;

    QList<DatabaseCopy::TableSummary> summaries;
    DataModule targetData;
    CliContext target{context.paths, {}, targetData, context.out, context.err};
    chooseDatabase(target, to);
    // A file target that does not exist yet is created by copyToNewFile, with the key fileKeyFor
    // derives from the source database.
    if (target.serverUri.isEmpty() && !QFileInfo::exists(target.databasePath)) {
        summaries = DatabaseCopy::copyToNewFile(source.db(), target.databasePath, DatabaseCopy::fileKeyFor(source.db()));
    } else if (!target.serverUri.isEmpty()) {
        // An empty server database is no database of the program yet: it is connected as it is.
        try {
            target.db().openServer(target.serverUri);
        } catch (const ServerPasswordRequired &) {
            const std::optional<QString> typed = readSecret(u"请输入数据库服务器密码: "_s);
            if (!typed)
                throw;
            // Same prompt-once rule as init: no input rethrows, and a second failure propagates.
            target.db().openServer(target.serverUri, *typed);
        }
        summaries = DatabaseCopy::copyDatabase(source.db(), target.db());
    } else {
        if (!connectCli(target))
            return 1;
        summaries = DatabaseCopy::copyDatabase(source.db(), target.db());
    }
    // One line per table, with its row count and amount total to four decimals, to check the copy
    // against the source.
    printLine(context.out, {u"表"_s, u"行数"_s, u"金额合计"_s});
    for (const auto &summary : std::as_const(summaries))
        printLine(context.out, {summary.table, QString::number(summary.rows), summary.amountSum.toString(4)});
    return 0;
}

int checkUpdate(CliContext &context, const QStringList &arguments)
{
    QString url;
    // --url overrides the URL in the settings; any other arguments are a usage error.
    if (arguments.size() == 2 && arguments.at(0) == u"--url")
        url = arguments.at(1);
    else if (!arguments.isEmpty()) {
        context.err << "用法: lumocard check-update [--url URL]\n";
        return 2;
    } else
        url = Settings(context.paths.settingsPath()).read(OnlineUpdate::ServiceUrlKey, QString());
    // A blank URL, whether from the option or the settings, exits 1 with the service's message.
    if (url.trimmed().isEmpty()) {
        context.err << OnlineUpdate::NoServiceMessage << '\n';
        return 1;
    }
    try {
        // The machine's unique id is sent with the request. Only UpdateError is caught here; other
        // exceptions propagate.
        QList<UpdateFile> files = UpdateClient::fetchListAndWait(QUrl(url.trimmed()), QString::fromLatin1(QSysInfo::machineUniqueId()));
        // Sets each file's update flag by comparing it with the files in the executable folder.
        OnlineUpdate::markUpdates(files, context.paths.executableFolder());
        printLine(context.out, {u"FileName"_s, u"Description"_s, u"UpdateDate"_s, u"DownAddress"_s, u"IsUpdate"_s,
                                u"UpdateName"_s});
        for (const UpdateFile &file : std::as_const(files))
            printLine(context.out, {file.fileName, file.description, file.updateDate.toString(u"yyyy-MM-dd"_s),
                                    file.downAddress, QString::number(file.isUpdate), file.updateName()});
    } catch (const UpdateError &error) {
        context.err << error.message() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

// The restore description names DbPasswordVariable, the same variable restore reads.
QList<CliCommand> toolCommands()
{
    return {
        {u"backup"_s, u"[FILE] [--overwrite]"_s, u"写入数据库的加密备份（默认 Backup/LumoCreditCard+日期.MDB）"_s, true, backup},
        {u"restore"_s, u"FILE"_s, u"检查备份文件后用它替换数据库（置于 $"_s + DbPasswordVariable + u" 的密码之下），原数据库改名保留"_s, false, restore},
        {u"compact"_s, QString(), u"压缩数据库文件"_s, true, compact},
        {u"copy"_s, u"--from FILE|URI --to FILE|URI"_s,
         u"把整个数据库复制到空数据库（文件、程序文件夹或 postgresql:// 服务器），核对各表行数与金额合计"_s, false,
         copyDatabase},
        {u"check-update"_s, u"[--url URL]"_s, u"从在线升级服务取得文件列表及是否需要更新"_s, false, checkUpdate, true},
    };
}
