#include "clicommand.h"

#include "secretinput.h"

#include "store/dbkey.h"
#include "store/firstrun.h"
#include "store/privatefiles.h"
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
        PrivateFiles::makeFolder(context.paths.programFolder());
        PrivateFiles::makeFolder(context.paths.layoutFolder());
    }
    QString detail;
    const auto created = FirstRun::createDatabase(context.paths.templatePath(), context.databasePath, &detail);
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
    if (!arguments.isEmpty()) {
        context.err << "密码不能写在命令行上，请用环境变量 " << NewDbPasswordVariable << " 或在终端输入\n";
        return 2;
    }
    QString password;
    const QByteArray variable = NewDbPasswordVariable.toLatin1();
    if (qEnvironmentVariableIsSet(variable.constData())) {
        password = qEnvironmentVariable(variable.constData());
    } else {
        const std::optional<QString> first = readSecret(u"新数据库密码（留空则取消密码）: "_s);
        const std::optional<QString> second = first ? readSecret(u"再输入一次: "_s) : std::nullopt;
        if (!first || !second) {
            context.err << "没有终端可询问新密码，请设置环境变量 " << NewDbPasswordVariable << '\n';
            return 2;
        }
        if (*first != *second) {
            context.err << "两次输入的密码不一致，数据库密码未更改\n";
            return 1;
        }
        password = *first;
    }
    context.data.setDatabasePassword(password);
    context.out << (password.isEmpty() ? "已取消数据库密码: " : "已设置数据库密码: ") << context.databasePath << '\n';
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
        {u"set-db-password"_s, {}, u"设置、更改或取消数据库密码（新密码取自 $"_s + NewDbPasswordVariable + u"）"_s, true,
         setDatabasePassword},
        {u"sql"_s, u"\"STATEMENT\""_s, u"在解密后的数据库上执行一条 SQL，结果以制表符分隔输出"_s, true, runSql},
        {u"make-template"_s, u"FILE"_s, u"写出空白模板数据库（构建时使用）"_s, false, makeTemplate},
    };
}
