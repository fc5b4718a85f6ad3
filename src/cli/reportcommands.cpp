/*
 * Implements print-register, which renders the filtered transaction register into a PDF file
 * through a report layout. The handler parses the options, chooses a layout, reads the register
 * rows sorted on BalanceDate for only the layout's column fields, and hands them to
 * ReportRenderer. The renderer prints onto a QPdfWriter at 300 dpi. The handler then checks the
 * file on disk and reports its path, page count and row count.
 */
#include "clicommand.h"
#include "registeroptions.h"

#include "reports/reportstore.h"
#include "transactions/transactionreport.h"
#include "widgets/reportrenderer.h"

#include <QFileInfo>
#include <QPdfWriter>

using namespace Qt::StringLiterals;

namespace {

int printRegister(CliContext &context, const QStringList &arguments)
{
    // The PDF path must come first; an argument starting with "--" in that place is a usage error
    // rather than a file name.
    if (arguments.isEmpty() || arguments.constFirst().startsWith(u"--"_s)) {
        context.err << "用法: lumocard print-register FILE.pdf [--layout REPORTID] [--card ID] [--from DATE] [--to DATE]\n";
        return 2;
    }
    const QString path = arguments.constFirst();
    QHash<QString, QString> options;
    RegisterFilter filter;
    if (const auto problem = parseRegisterOptions(arguments.mid(1), { u"--layout"_s }, options, filter)) {
        context.err << *problem << '\n';
        return 2;
    }

    // The given layout, else the default one, else the built-in one; a layout that cannot be read
    // is refused rather than printed with.
    ReportLayout layout = TransactionReport::builtInLayout();
    ReportStore::Loaded loaded;
    if (options.contains(u"--layout"_s)) {
        bool ok = false;
        const qint64 id = options.value(u"--layout"_s).toLongLong(&ok);
        // A non-numeric or non-positive --layout value is turned into a failed Loaded, so it takes
        // the same error path as a layout that cannot be loaded.
        loaded = ok && id > 0 ? ReportStore(context.db()).load(id) : ReportStore::Loaded { {}, u"报表编号无效。"_s };
        if (!loaded.layout) {
            context.err << loaded.error << '\n';
            return 1;
        }
    } else {
        loaded = TransactionReport::defaultReport(context.db());
        // A default layout that fails to load is only reported; printing goes on with the built-in
        // layout.
        if (!loaded.error.isEmpty())
            context.err << loaded.error << '\n';
    }
    if (loaded.layout)
        layout = *loaded.layout;

    QStringList fields;
    for (const ReportColumn &column : layout.columns)
        fields << column.field;
    ListReader reader(context.db(), Transactions::registerQuery(filter), {});
    reader.setSort({ u"BalanceDate"_s, true });
    ReportRenderer renderer(layout, reader.readAll(fields));

    QPdfWriter writer(path);
    writer.setTitle(layout.title);
    writer.setCreator(u"卢摩信用卡管理软件"_s);
    writer.setResolution(300);
    renderer.print(&writer);
    // Success is judged by the file on disk: a missing or zero-byte file gives exit 1.
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0) {
        context.err << "无法写入文件: " << path << '\n';
        return 1;
    }
    printLine(context.out, { u"File"_s, u"Pages"_s, u"Rows"_s });
    printLine(context.out, { path, QString::number(renderer.pages().size()), QString::number(renderer.rows().rows.size()) });
    return 0;
}

} // namespace

QList<CliCommand> reportCommands()
{
    return {
        { u"print-register"_s, u"FILE.pdf [选项]"_s,
            u"把消费明细按默认报表格式（或 --layout REPORTID，或内置格式）打印为PDF（[--card ID] [--from DATE] [--to DATE]）"_s,
            true, printRegister },
    };
}
