#include "clicommand.h"

#include "store/firstrun.h"
#include "store/schema.h"

#include <QFile>

using namespace Qt::StringLiterals;

void printLine(QTextStream &out, const QStringList &fields)
{
    QStringList cleaned;
    for (QString field : fields)
        cleaned << field.replace(u'\t', u' ').replace(u'\n', u' ');
    out << cleaned.join(u'\t') << '\n';
}

void printRows(Statement &rows, QTextStream &out)
{
    const int columns = rows.columnCount();
    if (columns == 0) {
        rows.run();
        return;
    }
    QStringList header;
    for (int column = 0; column < columns; ++column)
        header << rows.columnName(column);
    printLine(out, header);
    while (rows.step()) {
        QStringList fields;
        for (int column = 0; column < columns; ++column)
            fields << rows.toText(column);
        printLine(out, fields);
    }
}

namespace {

int initDatabase(CliContext &context, const QStringList &)
{
    if (QFile::exists(context.databasePath)) {
        context.err << "数据库已存在: " << context.databasePath << '\n';
        return 1;
    }
    if (context.databasePath == context.paths.databasePath()) {
        const QString message = FirstRun::messageFor(FirstRun::prepareFolder(context.paths));
        if (!message.isEmpty()) {
            context.err << message << '\n';
            return 1;
        }
    } else if (!QFile::copy(context.paths.templatePath(), context.databasePath)) {
        context.err << FirstRun::CopyFailedMessage << '\n';
        return 1;
    }
    const auto result = context.data.ConnectDatabase(context.databasePath);
    if (!result.connected) {
        context.err << result.message << ' ' << result.detail << '\n';
        return 1;
    }
    context.out << "已创建: " << context.databasePath << '\n';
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
    Statement rows = context.db().prepare(arguments.constFirst());
    printRows(rows, context.out);
    return 0;
}

int makeTemplate(CliContext &context, const QStringList &arguments)
{
    if (arguments.size() != 1) {
        context.err << "用法: lumocard make-template FILE\n";
        return 2;
    }
    TemplateSchema::writeFile(arguments.constFirst());
    return 0;
}

} // namespace

QList<CliCommand> storeCommands()
{
    return {
        {u"init"_s, {}, u"从模板创建数据库并升级"_s, false, initDatabase},
        {u"upgrade"_s, {}, u"打开并升级已有数据库"_s, true, upgradeDatabase},
        {u"sql"_s, u"\"STATEMENT\""_s, u"在解密后的数据库上执行一条 SQL，结果以制表符分隔输出"_s, true, runSql},
        {u"make-template"_s, u"FILE"_s, u"写出空白模板数据库（构建时使用）"_s, false, makeTemplate},
    };
}
