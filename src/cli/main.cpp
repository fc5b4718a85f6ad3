// lumocard: the headless companion of the program, for administrators, scripts, tests and benchmarks.

#include "clicommand.h"
#include "secretinput.h"

#include "store/clock.h"
#include "store/dbkey.h"
#include "store/privatefiles.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Every command the tool knows, gathered from each group's list. main and printUsage both call it,
// so usage lines follow this order, and a name listed twice resolves to its first entry.
QList<CliCommand> allCommands()
{
    return storeCommands() + ledgerCommands() + statementCommands() + posCommands() + planCommands()
        + transactionCommands() + overviewCommands() + toolCommands() + statisticsCommands()
        + importCommands() + reportCommands() + cardCommands() + masterDataCommands();
}

// Writes the usage text to the given stream: main sends it to stdout for --help (exit 0), and to
// stderr when no command or an unknown one is given (exit 2).
void printUsage(QTextStream &out)
{
    out << "用法: lumocard [--folder DIR | --db FILE] [--server URI] [--today yyyy-MM-dd] COMMAND [ARGS]\n\n"
           "  --folder DIR   程序文件夹（数据库、设置文件所在处），默认为程序所在文件夹或 $"
        << AppPaths::FolderVariable << "\n"
           "  --db FILE      直接指定数据库文件\n"
           "  --server URI   使用 PostgreSQL 数据库服务器（libpq 连接 URI，如 postgresql://用户@主机:5432/数据库）；\n"
           "                 未指定时用文件夹设置文件中 [Database] Server= 的服务器，密码按 PGPASSWORD、~/.pgpass 或在终端询问\n"
           "  --today DATE   固定“今天”的日期\n\n"
           "数据库密码从环境变量 $"
        << DbPasswordVariable << " 读取，未设置时在终端询问。\n"
           "退出码: 0 成功，1 其他错误，2 用法错误，3 记录不存在，4 输入无效，5 数据库忙（可重试），6 文件已损坏\n\n命令:\n";
    // One line per command: the name and argument pattern padded to 28 characters, then the
    // summary. A longer pattern is not cut and pushes the summary to the right.
    for (const CliCommand &command : allCommands())
        out << "  " << QString(command.name + u' ' + command.arguments).leftJustified(28) << command.summary << '\n';
    out << "\n列表命令另可加 --json，输出一个 JSON 对象数组（键为表头的列名，值均为文本，金额为精确小数）。\n";
}

} // namespace

// The password comes from the environment, else from the terminal (three tries), never from the
// command line, where every user of the machine can read it.
bool connectCliServer(CliContext &context)
{
    // The first try uses no password. Only a server that answers that a password is required gets
    // one typed attempt, and a declined prompt keeps the first result and its message.
    auto result = context.data.ConnectServer(context.serverUri);
    if (result.passwordRequired) {
        if (const std::optional<QString> typed = readSecret(u"请输入数据库服务器密码: "_s))
            result = context.data.ConnectServer(context.serverUri, *typed);
    }
    if (result.connected)
        return true;
    context.err << result.message << ' ' << result.detail << '\n';
    return false;
}

// Opens the file database unless a server URI is set; in that case the server connection alone
// decides the result.
bool connectCli(CliContext &context)
{
    if (!context.serverUri.isEmpty())
        return connectCliServer(context);
    // The variable named by DbPasswordVariable is read once; when it is unset, an empty password
    // is passed.
    QString password = qEnvironmentVariable(DbPasswordVariable.toLatin1().constData());
    auto result = context.data.ConnectDatabase(context.databasePath, password);
    // Prompting happens only when no password came from the environment, so a wrong environment
    // password fails without asking.
    const bool mayAsk = result.passwordRequired && password.isEmpty();
    // Up to three typed tries. The loop stops early on success, on a failure no longer about the
    // password, or when readSecret gives nothing. E.g. two wrong entries and then the right one
    // connect on the third try, while three wrong entries leave the last failure to be reported.
    for (int attempt = 0; mayAsk && !result.connected && result.passwordRequired && attempt < 3; ++attempt) {
        const std::optional<QString> typed = readSecret(u"请输入数据库密码: "_s);
        if (!typed)
            break;
        password = *typed;
        result = context.data.ConnectDatabase(context.databasePath, password);
    }
    if (result.connected) {
        if (result.readOnly)
            context.err << "数据库所在位置不可写入，以只读方式打开\n";
        return true;
    }
    context.err << result.message << ' ' << result.detail << '\n';
    return false;
}

namespace {

// Scripts tell a missing row, a refused value and a busy file (worth a retry) apart from the rest.
int exitCodeOf(const DatabaseError &error)
{
    // The first matching type decides. The codes match the exit-code table printed by printUsage.
    if (dynamic_cast<const NotFound *>(&error))
        return 3;
    if (dynamic_cast<const Invalid *>(&error))
        return 4;
    if (dynamic_cast<const Conflict *>(&error))
        return 5;
    if (dynamic_cast<const Damaged *>(&error))
        return 6;
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Printing needs fonts and a paint engine: that command runs as a windowless GUI application.
    const bool printing = std::any_of(argv, argv + argc, [](const char *a) { return qstrcmp(a, "print-register") == 0; });
    // The variable is set only when unset, so a platform the user chose stays, and it is set
    // before the application object that reads it is built. The scan covers every argument, so the
    // word given as an option value also selects the GUI application.
    if (printing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application = printing
        ? std::make_unique<QGuiApplication>(argc, argv)
        : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList arguments = app.arguments().mid(1);
    QString folder;
    QString databaseFile;
    QString server;
    // Global options come before the command name. Parsing stops at the first argument not
    // starting with "--", and everything from there on is the command and its arguments.
    while (!arguments.isEmpty() && arguments.constFirst().startsWith(u"--"_s)) {
        const QString option = arguments.takeFirst();
        if (option == u"--help") {
            printUsage(out);
            return 0;
        }
        // Every option but --help takes the next argument as its value. An unknown option
        // therefore swallows one argument before it is reported, and an unknown option left last
        // reports a missing value instead.
        if (arguments.isEmpty()) {
            err << option << " 缺少参数\n";
            return 2;
        }
        const QString value = arguments.takeFirst();
        // An unset shell variable must not silently mean the default database.
        if ((option == u"--folder" || option == u"--db" || option == u"--server") && value.trimmed().isEmpty()) {
            err << option << " 的值不能为空\n";
            return 2;
        }
        if (option == u"--folder") {
            folder = value;
        } else if (option == u"--db") {
            // A relative --db path is resolved against the current working directory at this
            // point.
            databaseFile = QFileInfo(value).absoluteFilePath();
        } else if (option == u"--server") {
            server = value;
        } else if (option == u"--today") {
            const QDate today = QDate::fromString(value, u"yyyy-MM-dd"_s);
            if (!today.isValid()) {
                err << "无效的日期: " << value << '\n';
                return 2;
            }
            // Fixed before the command runs; the overview commands take their default day from
            // Clock::today().
            Clock::setToday(today);
        } else {
            err << "未知选项: " << option << '\n';
            return 2;
        }
    }
    if (arguments.isEmpty()) {
        printUsage(err);
        return 2;
    }

    const QString name = arguments.takeFirst();
    const QList<CliCommand> commands = allCommands();
    const auto command = std::find_if(commands.cbegin(), commands.cend(),
                                      [&](const CliCommand &candidate) { return candidate.name == name; });
    if (command == commands.cend()) {
        err << "未知命令: " << name << '\n';
        printUsage(err);
        return 2;
    }

    // A listing asked for JSON prints into a buffer that becomes the JSON text once it is complete.
    const bool json = command->listing && arguments.removeAll(u"--json"_s) > 0;
    // Holds a JSON listing's table text until the command returns; it is unused otherwise.
    QString listing;
    QTextStream listingOut(&listing);

    // Called before the data module and the paths are set up. tightenExisting comes after resolve
    // because it needs the resolved paths.
    PrivateFiles::restrictNewFiles();
    DataModule data;
    // An empty folder leaves the default to resolve, which the usage text describes as the
    // program's folder or the folder variable.
    const AppPaths paths = AppPaths::resolve(QCoreApplication::applicationDirPath(), folder);
    PrivateFiles::tightenExisting(paths);
    // The folder's settings may name a server; a file given by --db is always the file.
    if (server.isEmpty() && databaseFile.isEmpty())
        server = Settings(paths.settingsPath()).databaseServer();
    // The database path is the --db file when given, else the folder's database. Output goes to
    // the JSON buffer instead of stdout when a listing is asked for JSON.
    CliContext context{paths, databaseFile.isEmpty() ? paths.databasePath() : databaseFile, data,
                       json ? listingOut : out, err, server};
    try {
        // Commands that do not open the database run without connecting. A failed connection has
        // already printed its message, and the tool exits 1.
        if (command->opensDatabase && !connectCli(context))
            return 1;
        const int result = command->run(context, arguments);
        // JSON is written only on success, so a failed command's partial table is dropped;
        // listingAsJson receives the whole buffer at once.
        if (json && result == 0) {
            listingOut.flush();
            out << listingAsJson(listing);
        }
        return result;
    } catch (const DatabaseError &error) {
        // Pending standard output is flushed before the error so that lines printed earlier come
        // out first.
        out.flush();
        err << error.message() << '\n';
        return exitCodeOf(error);
    } catch (const MoneyRangeError &error) {
        // A money value out of range has no exit code of its own and exits 1.
        out.flush();
        err << error.message() << '\n';
        return 1;
    }
}
