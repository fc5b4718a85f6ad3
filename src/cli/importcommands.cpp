#include "clicommand.h"

#include "importing/bankimport.h"
#include "ledger/ledger.h"
#include "transactions/transactions.h"

using namespace Qt::StringLiterals;

namespace {

int importFile(CliContext &context, const QStringList &arguments)
{
    qint64 cardId = 0;
    QString file;
    QString mappingName;
    bool includeDuplicates = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if ((argument == u"--card"_s || argument == u"--mapping"_s) && i + 1 >= arguments.size()) {
            context.err << argument << " 缺少参数\n";
            return 2;
        }
        if (argument == u"--card"_s) {
            bool ok = false;
            cardId = arguments.at(++i).toLongLong(&ok);
            if (!ok || cardId <= 0) {
                context.err << "交易帐户编号无效: " << arguments.at(i) << '\n';
                return 2;
            }
        } else if (argument == u"--mapping"_s) {
            mappingName = arguments.at(++i);
        } else if (argument == u"--include-duplicates"_s) {
            includeDuplicates = true;
        } else if (argument.startsWith(u"--"_s) || !file.isEmpty()) {
            context.err << "未知参数: " << argument << '\n';
            return 2;
        } else {
            file = argument;
        }
    }
    if (cardId == 0 || file.isEmpty()) {
        context.err << "用法: lumocard import --card ID FILE [--mapping NAME] [--include-duplicates]\n";
        return 2;
    }

    Ledger ledger(context.db());
    BankImport import(context.db(), ledger);
    const std::optional<CardChoice> card = Transactions(context.db(), ledger).card(cardId);
    if (!card) {
        context.err << "交易帐户不存在: " << cardId << '\n';
        return 2;
    }
    BankTable table;
    try {
        table = BankFile::read(file);
    } catch (const std::runtime_error &error) {
        context.err << QString::fromStdString(error.what()) << '\n';
        return 1;
    }

    MappingStore mappings(context.paths.layoutFolder());
    const QString name = mappingName.isEmpty() ? card->bankName : mappingName;
    ColumnMapping mapping = mappings.load(name, table.headings).value_or(ColumnMapping::guess(table.headings));
    if (!mappingName.isEmpty() && !mappings.load(name, table.headings)) {
        context.err << "没有与此文件相符的列对应方案: " << mappingName << '\n';
        return 2;
    }
    if (const auto problem = mapping.problem()) {
        context.err << *problem << '\n';
        return 2;
    }

    const QList<ImportRow> rows = import.analyse(table, mapping, cardId);
    const ImportCounts counts = import.store(cardId, rows, includeDuplicates);
    mappings.save(name, table.headings, mapping);
    for (const ImportRow &row : rows) {
        if (row.status == ImportRow::Status::Refused)
            context.err << "第 " << row.line << " 行未导入: " << row.reason << '\n';
    }
    printLine(context.out, { u"Imported"_s, u"Duplicate"_s, u"Refused"_s });
    printLine(context.out,
        { QString::number(counts.imported), QString::number(counts.duplicates), QString::number(counts.refused) });
    return 0;
}

} // namespace

QList<CliCommand> importCommands()
{
    return {
        { u"import"_s, u"--card ID FILE [--mapping NAME] [--include-duplicates]"_s,
            u"导入银行导出的消费记录（CSV 或 .xlsx），输出导入、重复（跳过）和无法读取的行数"_s, true, importFile },
    };
}
