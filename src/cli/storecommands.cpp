/*
 * Holds the command line's shared printing helpers and the commands that create, lock and query
 * the store. printLine writes one tab-separated line, and the other command files print through it
 * too. listingAsJson turns such a listing back into a JSON array keyed by its header. printTable
 * and printRows feed rows from a ListReader or a prepared Statement through printLine. init
 * creates either a file from the template or the schema on a server, recording the server in the
 * folder's settings. sql prints any statement's result and restores the spelling of column names
 * when connected to a server.
 */
#include "clicommand.h"

#include "secretinput.h"

#include "shell/declaredtables.h"
#include "store/dbkey.h"
#include "store/firstrun.h"
#include "store/privatefiles.h"
#include "store/schema.h"
#include "store/settings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

// field is a copy, so the caller's list is untouched. Tabs and newlines become spaces, so each
// record stays one line with its field count; a remark "a\tb" prints as "a b".
void printLine(QTextStream &out, const QStringList &fields)
{
    QStringList cleaned;
    for (QString field : fields)
        cleaned << field.replace(u'\t', u' ').replace(u'\n', u' ');
    out << cleaned.join(u'\t') << '\n';
}

// Reverses a printLine listing. The first non-empty line is the header, and every later line
// becomes an object keyed by header names. Missing fields become empty strings through value(),
// and fields beyond the header are dropped. Empty input gives an empty array.
QByteArray listingAsJson(const QString &lines)
{
    QStringList rows = lines.split(u'\n', Qt::SkipEmptyParts);
    const QStringList header = rows.isEmpty() ? QStringList() : rows.takeFirst().split(u'\t');
    QJsonArray objects;
    for (const QString &row : std::as_const(rows)) {
        const QStringList fields = row.split(u'\t');
        QJsonObject object;
        for (qsizetype column = 0; column < header.size(); ++column)
            object.insert(header.at(column), fields.value(column));
        objects.append(object);
    }
    return QJsonDocument(objects).toJson(QJsonDocument::Indented);
}

// The header is printed first, even when the filter matches no rows; each value is printed with
// toString.
void printTable(CliContext &context, const ListQuery &query, const QStringList &fields, const ListFilter &filter)
{
    ListReader reader(context.db(), query, fields);
    reader.setFilter(filter);
    printLine(context.out, fields);
    reader.forEach(fields, [&](const QVariantList &row) {
        QStringList texts;
        for (const QVariant &value : row)
            texts << value.toString();
        printLine(context.out, texts);
        return true;
    });
}

// A server gives decimals at their column's scale (432.0000); the file gives the shortest (432.0).
static QString realText(QString text)
{
    // Only plain decimals with digits on both sides of the point are touched; integers and
    // exponent forms pass through unchanged.
    static const QRegularExpression decimal(u"^-?[0-9]+\\.[0-9]+$"_s);
    if (!decimal.match(text).hasMatch())
        return text;
    // Stops before ".0", so one decimal always stays: "432.0000" becomes "432.0" and "1.50"
    // becomes "1.5".
    while (text.endsWith(u'0') && !text.endsWith(u".0"))
        text.chop(1);
    return text;
}

void printRows(Statement &rows, QTextStream &out, const QHash<QString, QString> &spellings)
{
    const int columns = rows.columnCount();
    // A statement with no result columns, such as an UPDATE, is only run, and nothing is printed.
    if (columns == 0) {
        rows.run();
        return;
    }
    QStringList header;
    for (int column = 0; column < columns; ++column)
        header << rows.columnName(column);
    if (!spellings.isEmpty()) {
        for (QString &name : header) {
            const auto spelled = spellings.constFind(name.toLower());
            // Only names that the server returned wholly in lower case are respaced, so a column
            // already in mixed case keeps its spelling.
            if (name == name.toLower() && spelled != spellings.constEnd())
                name = *spelled;
        }
    }
    printLine(out, header);
    while (rows.step()) {
        QStringList fields;
        for (int column = 0; column < columns; ++column)
            fields << (rows.storedType(column) == Statement::StoredType::Real ? realText(rows.toText(column))
                                                                               : rows.toText(column));
        printLine(out, fields);
    }
}

namespace {

// A server folds unquoted names to lower case; the header gives each column the spelling the
// statement wrote it in, else the one the program declares for it, as the file does.
QHash<QString, QString> columnSpellings(const QString &statement)
{
    // Declared column names go in first. Spellings found in the statement then replace them
    // through insert, so the statement's own spelling wins.
    QHash<QString, QString> spellings;
    for (const TableDeclaration &table : declaredTables()) {
        for (const QString &column : table.columns)
            spellings.insert(column.toLower(), column);
    }
    // String literals, including ones with '' escapes, are blanked so that words inside quotes are
    // not taken as identifiers.
    static const QRegularExpression literals(u"'(?:[^']|'')*'"_s);
    static const QRegularExpression identifier(u"[A-Za-z_][A-Za-z0-9_]*"_s);
    QString code = statement;
    code.replace(literals, u" "_s);
    QHash<QString, QString> written;
    for (auto match = identifier.globalMatch(code); match.hasNext();) {
        const QString name = match.next().captured();
        // The first spelling of each name in the statement is kept; "select CardName, cardname"
        // maps cardname to CardName.
        if (!written.contains(name.toLower()))
            written.insert(name.toLower(), name);
    }
    spellings.insert(written);
    return spellings;
}

// The folder's settings name the server from now on, so every later command there uses it.
int initServer(CliContext &context, const QString &uri)
{
    Database &db = context.db();
    QString password;
    try {
        // On ServerPasswordRequired the password is asked once on the terminal. Having no input
        // rethrows the original exception, and a failure of the second openServer propagates.
        db.openServer(uri);
    } catch (const ServerPasswordRequired &) {
        const std::optional<QString> typed = readSecret(u"请输入数据库服务器密码: "_s);
        if (!typed)
            throw;
        password = *typed;
        db.openServer(uri, password);
    }
    // The schema is created before the settings are written, so a failure here leaves the folder's
    // settings unchanged.
    TemplateSchema::createOnServer(db);
    PrivateFiles::makeFolder(context.paths.programFolder());
    Settings(context.paths.settingsPath()).setDatabaseServer(db.serverUri());
    context.out << "已创建: " << db.serverUri() << '\n';
    return 0;
}

int initDatabase(CliContext &context, const QStringList &arguments)
{
    QString server = context.serverUri;
    // --server overrides any server already on the context. Without it, a server from
    // context.serverUri still takes precedence over the file.
    if (arguments.size() == 2 && arguments.constFirst() == u"--server") {
        server = arguments.constLast();
    } else if (!arguments.isEmpty()) {
        context.err << "用法: lumocard init [--server URI]\n";
        return 2;
    }
    if (!server.isEmpty())
        return initServer(context, server);
    // An existing file is never overwritten; the command exits with 1.
    if (QFile::exists(context.databasePath)) {
        context.err << "数据库已存在: " << context.databasePath << '\n';
        return 1;
    }
    // Folders are made only for the default location; a database path given elsewhere needs its
    // folder to exist already.
    if (context.databasePath == context.paths.databasePath()) {
        PrivateFiles::makeFolder(context.paths.programFolder());
        PrivateFiles::makeFolder(context.paths.layoutFolder());
    }
    QString detail;
    const auto created = FirstRun::createDatabase(context.paths.templatePath(), context.databasePath, &detail);
    // The message for the failed outcome is printed, with the detail in parentheses when there is
    // one.
    if (created != FirstRun::DatabaseFile::Created) {
        context.err << FirstRun::messageFor(created);
        if (!detail.isEmpty())
            context.err << "（" << detail << "）";
        context.err << '\n';
        return 1;
    }
    context.out << "已创建: " << context.databasePath << '\n';
    return 0;
}

// The new password from the environment (set but empty removes it), else typed twice.
int setDatabasePassword(CliContext &context, const QStringList &arguments)
{
    // Any argument is refused, so a password can never come from the command line; the command
    // exits with 2.
    if (!arguments.isEmpty()) {
        context.err << "密码不能写在命令行上，请用环境变量 " << NewDbPasswordVariable << " 或在终端输入\n";
        return 2;
    }
    QString error;
    const std::optional<QString> password
            = passwordFrom(NewDbPasswordVariable, u"新数据库密码（留空则取消密码）: "_s, true, error);
    // passwordFrom gives nothing plus an error text when no password can be had; the database is
    // then left as it was.
    if (!password) {
        context.err << error << "，数据库密码未更改\n";
        return 1;
    }
    context.data.setDatabasePassword(*password);
    // An empty password means the password was removed, and the message says so.
    context.out << (password->isEmpty() ? "已取消数据库密码: " : "已设置数据库密码: ") << context.databasePath << '\n';
    return 0;
}

int upgradeDatabase(CliContext &context, const QStringList &)
{
    context.out << "已升级: " << context.databasePath << '\n';
    return 0;
}

int runSql(CliContext &context, const QStringList &arguments)
{
    if (arguments.size() != 1) {
        context.err << "用法: lumocard sql \"STATEMENT\"\n";
        return 2;
    }
    // The single argument is prepared as written; spellings are looked up only for a server, not
    // for a file.
    Statement rows = context.db().prepare(arguments.constFirst());
    printRows(rows, context.out,
              context.db().isServer() ? columnSpellings(arguments.constFirst()) : QHash<QString, QString>{});
    return 0;
}

int makeTemplate(CliContext &context, const QStringList &arguments)
{
    if (arguments.size() != 1) {
        context.err << "用法: lumocard make-template FILE\n";
        return 2;
    }
    // Writes the blank template to the given path and prints nothing.
    TemplateSchema::writeFile(arguments.constFirst());
    return 0;
}

} // namespace

// The set-db-password description embeds the environment variable's name, so the help shows the
// one setDatabasePassword reads.
QList<CliCommand> storeCommands()
{
    return {
        {u"init"_s, u"[--server URI]"_s, u"从模板创建数据库并升级（--server：在数据库服务器的空数据库上创建，并写入文件夹的设置）"_s,
         false, initDatabase},
        {u"upgrade"_s, {}, u"打开并升级已有数据库"_s, true, upgradeDatabase},
        {u"set-db-password"_s, {}, u"设置、更改或取消数据库密码（新密码取自 $"_s + NewDbPasswordVariable + u"）"_s, true,
         setDatabasePassword},
        {u"sql"_s, u"\"STATEMENT\""_s, u"在解密后的数据库上执行一条 SQL，结果以制表符分隔输出"_s, true, runSql, true},
        {u"make-template"_s, u"FILE"_s, u"写出空白模板数据库（构建时使用）"_s, false, makeTemplate},
    };
}
