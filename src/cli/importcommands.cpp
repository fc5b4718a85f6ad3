/*
 * Carries out the import command, which reads a bank export for one card and stores its rows. The
 * arguments are parsed first into one struct or a refusal. Then the card, the named format and the
 * file are checked. The heading line and column mapping are chosen with command-line values over
 * the format's, and the format's over a guess. The rows are analysed and stored, and only after
 * storing is a new format saved. Per-line problems go to stderr and the counts to stdout as one
 * listing row.
 */
#include "clicommand.h"

#include "importing/bankimport.h"
#include "importing/importformats.h"
#include "ledger/ledger.h"
#include "transactions/transactions.h"

using namespace Qt::StringLiterals;

namespace {

const QString Usage = u"--card ID FILE [--format NAME] [--save-format NAME] [--header-row N]"
                      " [--sign purchases-positive|purchases-negative] [--statement-month yyyy-MM]"
                      " [--include-duplicates]"_s;

// Detect has no text of its own and prints as purchases-positive. The same two texts are what
// --sign accepts.
QString signText(SignConvention sign)
{
    return sign == SignConvention::PurchasesNegative ? u"purchases-negative"_s : u"purchases-positive"_s;
}

struct ImportArguments
{
    // 0 means no --card was given.
    qint64 cardId = 0;
    QString file;
    QString format;
    QString saveFormat;
    // 0 means no --header-row was given, leaving the choice to the format or to the file as read.
    int headingLine = 0;
    // This stays Detect unless --sign is given, and then the format's sign or the analysis
    // decides.
    SignConvention sign = SignConvention::Detect;
    // The date stays null when --statement-month is absent.
    QDate statementMonth;
    bool includeDuplicates = false;
};

// The arguments, or the message refusing them.
std::variant<ImportArguments, QString> parseArguments(const QStringList &arguments)
{
    ImportArguments parsed;
    const QStringList valued
        = { u"--card"_s, u"--format"_s, u"--save-format"_s, u"--header-row"_s, u"--sign"_s, u"--statement-month"_s };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // This is checked before any value is taken, so the ++i below never reads past the end.
        if (valued.contains(argument) && i + 1 >= arguments.size())
            return argument + u" 缺少参数"_s;
        if (argument == u"--card"_s) {
            bool ok = false;
            parsed.cardId = arguments.at(++i).toLongLong(&ok);
            // Non-numeric, zero and negative keys are refused.
            if (!ok || parsed.cardId <= 0)
                return u"交易帐户编号无效: "_s + arguments.at(i);
        } else if (argument == u"--format"_s) {
            // The format name is used as given, while the name to save under is trimmed and must
            // not be blank.
            parsed.format = arguments.at(++i);
        } else if (argument == u"--save-format"_s) {
            parsed.saveFormat = arguments.at(++i).trimmed();
            if (parsed.saveFormat.isEmpty())
                return u"导入格式名称不能为空"_s;
        } else if (argument == u"--header-row"_s) {
            bool ok = false;
            parsed.headingLine = arguments.at(++i).toInt(&ok);
            if (!ok || parsed.headingLine <= 0)
                return u"标题行号无效: "_s + arguments.at(i);
        } else if (argument == u"--sign"_s) {
            const QString sign = arguments.at(++i);
            if (sign == signText(SignConvention::PurchasesPositive))
                parsed.sign = SignConvention::PurchasesPositive;
            else if (sign == signText(SignConvention::PurchasesNegative))
                parsed.sign = SignConvention::PurchasesNegative;
            else
                return u"--sign 只能是 purchases-positive 或 purchases-negative: "_s + sign;
        } else if (argument == u"--statement-month"_s) {
            // The month is read as its first day, e.g. "2024-03" becomes 2024-03-01. "2024-3" or
            // "2024-13" give an invalid date and are refused.
            parsed.statementMonth = QDate::fromString(arguments.at(++i) + u"-01"_s, u"yyyy-MM-dd"_s);
            if (!parsed.statementMonth.isValid())
                return u"帐单月份无效（格式为 yyyy-MM）: "_s + arguments.at(i);
        } else if (argument == u"--include-duplicates"_s) {
            parsed.includeDuplicates = true;
        } else if (argument.startsWith(u"--"_s) || !parsed.file.isEmpty()) {
            return u"未知参数: "_s + argument;
        } else {
            parsed.file = argument;
        }
    }
    // Both the card and the file are required.
    if (parsed.cardId == 0 || parsed.file.isEmpty())
        return u"用法: lumocard import "_s + Usage;
    return parsed;
}

int importFile(CliContext &context, const QStringList &arguments)
{
    const auto parsed = parseArguments(arguments);
    if (const QString *problem = std::get_if<QString>(&parsed)) {
        context.err << *problem << '\n';
        return 2;
    }
    const ImportArguments &given = std::get<ImportArguments>(parsed);

    Ledger ledger(context.db());
    BankImport import(context.db(), ledger);
    // The card must exist before the file is read. Setup problems end with code 2, and read and
    // store errors with code 1.
    if (!Transactions(context.db(), ledger).card(given.cardId)) {
        context.err << "交易帐户不存在: " << given.cardId << '\n';
        return 2;
    }
    ImportFormats formats(context.paths.layoutFolder());
    std::optional<ImportFormat> format;
    if (!given.format.isEmpty()) {
        format = formats.find(given.format);
        if (!format) {
            context.err << "没有此导入格式: " << given.format << '\n';
            return 2;
        }
    }
    BankTable table;
    try {
        // BankFile::read reports an unreadable file by throwing.
        table = BankFile::read(given.file);
    } catch (const std::runtime_error &error) {
        context.err << QString::fromStdString(error.what()) << '\n';
        return 1;
    }
    const int headingLine = given.headingLine > 0 ? given.headingLine : format ? format->headingLine : 0;
    if (headingLine > 0 && !BankFile::setHeadingLine(table, headingLine)) {
        context.err << "文件第 " << headingLine << " 行没有内容，不能作为标题行\n";
        return 2;
    }
    // Without --format, a saved format is looked up by the headings, which is why the heading line
    // is set first.
    if (!format)
        format = formats.matching(table.headings);

    ImportOptions options;
    // A guessed mapping is the fallback when no format applies.
    options.mapping = ColumnMapping::guess(table.headings);
    if (format) {
        // A format applies only when its columns can be placed among this file's headings;
        // otherwise the import is refused.
        const std::optional<ColumnMapping> placed = ImportFormats::placed(*format, table.headings);
        if (!placed) {
            context.err << "导入格式与此文件的标题行不符: " << format->name << '\n';
            return 2;
        }
        options.mapping = *placed;
        options.sign = format->sign;
        options.dateOrder = format->dateOrder;
    }
    // An explicit --sign overrides the format's sign.
    if (given.sign != SignConvention::Detect)
        options.sign = given.sign;
    options.statementMonth = given.statementMonth;
    // A mapping that reports a problem is refused. The message names the heading line used, so the
    // user can choose another.
    if (const auto problem = options.mapping.problem()) {
        context.err << "第 " << table.headingLine << " 行作为标题行: " << *problem
                    << "（可用 --header-row 指定标题行，或 --format 指定导入格式）\n";
        return 2;
    }

    const ImportAnalysis analysis = import.analyse(table, options, given.cardId);
    ImportCounts counts;
    try {
        // store() may throw DatabaseError. In that case the command prints no counts and saves no
        // format.
        counts = import.store(given.cardId, analysis.rows, given.includeDuplicates);
    } catch (const DatabaseError &error) {
        context.err << error.message() << '\n';
        return 1;
    }
    if (!given.saveFormat.isEmpty()) {
        // The saved format records the heading line, headings, mapping, sign and date order
        // actually used for this file.
        formats.save({ .name = given.saveFormat, .headingLine = table.headingLine, .headings = table.headings,
            .mapping = options.mapping, .sign = options.sign, .dateOrder = options.dateOrder });
    }
    // Duplicates are reported as skipped only when they were not stored.
    for (const ImportRow &row : analysis.rows) {
        if (row.status == ImportRow::Status::Refused)
            context.err << "第 " << row.line << " 行未导入: " << row.reason << '\n';
        else if (row.status == ImportRow::Status::Skipped
            || (row.status == ImportRow::Status::Duplicate && !given.includeDuplicates))
            context.err << "第 " << row.line << " 行跳过: " << row.reason << '\n';
    }
    printLine(context.out,
        { u"Imported"_s, u"Purchases"_s, u"Refunds"_s, u"Repayments"_s, u"Duplicate"_s, u"Refused"_s, u"Skipped"_s,
            u"Blank"_s, u"HeadingLine"_s, u"Sign"_s });
    // Sign prints the convention the analysis used, which need not be the one given.
    printLine(context.out,
        { QString::number(counts.stored()), QString::number(counts.purchases), QString::number(counts.refunds),
            QString::number(counts.repayments), QString::number(counts.duplicates), QString::number(counts.refused),
            QString::number(counts.skipped), QString::number(analysis.blankLines), QString::number(table.headingLine),
            signText(analysis.sign) });
    // The exit code is 1 when nothing was stored, e.g. when every row of the file was a duplicate.
    return counts.stored() > 0 ? 0 : 1;
}

} // namespace

QList<CliCommand> importCommands()
{
    // The single import command opens the database before running.
    return {
        { u"import"_s, Usage,
            u"导入银行导出的交易明细（CSV、.xls 或 .xlsx）：消费、退款和还款；输出各类导入条数、重复（跳过）、"
            "无法读取和跳过的行数"_s,
            true, importFile },
    };
}
