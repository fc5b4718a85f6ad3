/*
 * Registers the POS-terminal and savings-card commands of the command-line tool. Each handler
 * checks its arguments and answers a misuse with a usage line and exit code 2, a data problem with
 * a message and code 1, and success with 0. Commands that take options pass their arguments
 * through parseOptions, and commands that take numeric IDs pass them through keyOf. The handlers
 * then call PosTerminals or SavingsCards on the context's database. Listing commands hand a
 * prepared query and column names to printTable; adding commands print the new key under a
 * one-line header so a script can read it back.
 */
#include "clicommand.h"

#include "pos/posterminals.h"
#include "pos/savingscards.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// "--name value" pairs and the plain arguments of a command; false with a message on an unknown
// option or one without its value.
struct Options
{
    // Maps each option name, dashes included, to its value; a repeated option keeps only its last
    // value, since insert replaces the earlier one.
    QHash<QString, QString> values;
    // Arguments not starting with "--", in their order; every caller in this file treats any of
    // them as a usage error.
    QStringList plain;
};

// Walks the arguments once, and every option in `known` takes a value, so there are no bare flags.
// The following argument is taken as the value even when it starts with "--", so "--name --remark"
// gives name the text "--remark".
std::optional<Options> parseOptions(CliContext &context, const QStringList &arguments, const QStringList &known)
{
    Options options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!argument.startsWith(u"--"_s)) {
            options.plain << argument;
            continue;
        }
        // An unknown option stops parsing at once; its message is written here and the caller then
        // adds its usage line.
        if (!known.contains(argument)) {
            context.err << "未知选项: " << argument << '\n';
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            context.err << argument << " 缺少参数\n";
            return std::nullopt;
        }
        options.values.insert(argument, arguments.at(++i));
    }
    return options;
}

// Accepts only positive integers: "0", "-3", "" and "12a" all give nothing, which the callers
// report as a usage error.
std::optional<qint64> keyOf(const QString &text)
{
    bool ok = false;
    const qint64 key = text.toLongLong(&ok);
    return ok && key > 0 ? std::optional<qint64>(key) : std::nullopt;
}

int listTerminals(CliContext &context, const QStringList &arguments)
{
    if (!arguments.isEmpty()) {
        context.err << "用法: lumocard pos-terminals\n";
        return 2;
    }
    printTable(context, PosTerminals::listQuery(),
               {u"PosID"_s, u"PosName"_s, u"TradeName"_s, u"MCCID"_s, u"Rate"_s, u"TopCost"_s, u"IsRetired"_s, u"Remark"_s});
    return 0;
}

int addTerminal(CliContext &context, const QStringList &arguments)
{
    const QString usage = u"用法: lumocard add-pos --name T --industry TRADECODE [--rate FRACTION] [--cap N] [--remark T]\n"_s;
    const auto options = parseOptions(context, arguments, {u"--name"_s, u"--industry"_s, u"--rate"_s, u"--cap"_s,
                                                           u"--remark"_s});
    // Only --industry is required; without --name the terminal gets an empty name, and save
    // decides whether to accept it.
    if (!options || !options->plain.isEmpty() || !options->values.contains(u"--industry"_s)) {
        context.err << usage;
        return 2;
    }
    PosTerminals terminals(context.db());
    const QString code = options->values.value(u"--industry"_s);
    // The industry is looked up by the code text given; a code with no matching row ends with exit
    // 1 before anything is written.
    const std::optional<IndustryRecord> industry = terminals.industryByCode(code);
    if (!industry) {
        context.err << "找不到行业MCCID: " << code << '\n';
        return 1;
    }
    PosTerminalRecord terminal;
    terminal.posName = options->values.value(u"--name"_s);
    terminal.remark = options->values.value(u"--remark"_s);
    // The industry's values are applied before the --rate and --cap overrides, so an explicit rate
    // or cap replaces the industry default instead of being overwritten by it.
    PosTerminals::applyIndustry(terminal, *industry);
    if (options->values.contains(u"--rate"_s)) {
        // The rate is given as a fraction, as the usage text says; text that parseDecimal rejects
        // ends with exit 1, not 2, because the option itself was well formed.
        const std::optional<double> rate = parseDecimal(options->values.value(u"--rate"_s));
        if (!rate) {
            context.err << "费率不是有效的数字: " << options->values.value(u"--rate"_s) << '\n';
            return 1;
        }
        terminal.rate = rate;
    }
    if (options->values.contains(u"--cap"_s)) {
        const QString text = options->values.value(u"--cap"_s);
        // Money::fromString gives nothing for text it cannot read, and that empty topCost is what
        // the next check tests.
        terminal.topCost = Money::fromString(text);
        if (!terminal.topCost) {
            context.err << "封顶费用不是有效的金额: " << text << '\n';
            return 1;
        }
    }
    // save answers with a failure only when it refuses; otherwise terminal.posId holds the key
    // that is printed below.
    if (const auto failure = terminals.save(terminal)) {
        context.err << failure->message << '\n';
        return 1;
    }
    // A header line and then a value line, the same two-line shape that the other adding commands
    // print.
    printLine(context.out, {u"PosID"_s});
    printLine(context.out, {QString::number(terminal.posId)});
    return 0;
}

int deleteTerminal(CliContext &context, const QStringList &arguments)
{
    // arguments.value(0) is empty text when no argument is given, so keyOf also covers the
    // missing-ID case; the count check rejects extra arguments.
    const std::optional<qint64> posId = keyOf(arguments.value(0));
    if (arguments.size() != 1 || !posId) {
        context.err << "用法: lumocard delete-pos ID\n";
        return 2;
    }
    // The existence check comes first so that a missing terminal gets its own message, apart from
    // the refusal text that remove returns.
    if (!context.db().hasRow(u"SELECT 1 FROM PosInfo WHERE PosID = ?"_s, *posId)) {
        context.err << "POS机不存在: " << *posId << '\n';
        return 1;
    }
    if (const auto refusal = PosTerminals(context.db()).remove(*posId)) {
        context.err << *refusal << '\n';
        return 1;
    }
    context.out << "已删除POS机 " << *posId << '\n';
    return 0;
}

// Shared by retire-pos and reactivate-pos; `retired` sets both the stored flag and the wording of
// the usage and success messages.
int retireTerminal(CliContext &context, const QStringList &arguments, bool retired)
{
    const std::optional<qint64> posId = keyOf(arguments.value(0));
    if (arguments.size() != 1 || !posId) {
        context.err << (retired ? "用法: lumocard retire-pos ID\n" : "用法: lumocard reactivate-pos ID\n");
        return 2;
    }
    if (!context.db().hasRow(u"SELECT 1 FROM PosInfo WHERE PosID = ?"_s, *posId)) {
        context.err << "POS机不存在: " << *posId << '\n';
        return 1;
    }
    // Once the row is known to exist, the command reports success without testing anything
    // further.
    PosTerminals(context.db()).setRetired(*posId, retired);
    context.out << (retired ? "已停用POS机 " : "已启用POS机 ") << *posId << '\n';
    return 0;
}

int listIndustries(CliContext &context, const QStringList &arguments)
{
    // --search is optional; when it is absent, value() hands an empty string to industryFilter.
    const auto options = parseOptions(context, arguments, {u"--search"_s});
    if (!options || !options->plain.isEmpty()) {
        context.err << "用法: lumocard industries [--search TEXT]\n";
        return 2;
    }
    // As the industry list opens.
    PosTerminals(context.db()).clearZeroIndustryCaps();
    printTable(context, PosTerminals::industryQuery(),
               {u"TradeID"_s, u"TradeCode"_s, u"TradeName"_s, u"Rate"_s, u"TopCost"_s},
               PosTerminals::industryFilter(options->values.value(u"--search"_s)));
    return 0;
}

int listSavingsCards(CliContext &context, const QStringList &arguments)
{
    if (!arguments.isEmpty()) {
        context.err << "用法: lumocard savings-cards\n";
        return 2;
    }
    printTable(context, SavingsCards::listQuery(),
               {u"CardID"_s, u"Owner"_s, u"CardNo"_s, u"BankID"_s, u"BankName"_s, u"Remark"_s});
    return 0;
}

int addSavingsCard(CliContext &context, const QStringList &arguments)
{
    const auto options = parseOptions(context, arguments, {u"--no"_s, u"--owner"_s, u"--bank"_s, u"--remark"_s});
    // The card number and owner are required; without --remark the remark is empty text, and
    // without --bank the card has no bankId.
    if (!options || !options->plain.isEmpty() || !options->values.contains(u"--no"_s)
        || !options->values.contains(u"--owner"_s)) {
        context.err << "用法: lumocard add-savings-card --no T --owner T [--bank ID] [--remark T]\n";
        return 2;
    }
    SavingsCardRecord card;
    card.cardNo = options->values.value(u"--no"_s);
    card.owner = options->values.value(u"--owner"_s);
    card.remark = options->values.value(u"--remark"_s);
    if (options->values.contains(u"--bank"_s)) {
        // The same positive-key rule as the command IDs applies: "0" or "x" stops the command with
        // exit 1 and echoes the bad text.
        card.bankId = keyOf(options->values.value(u"--bank"_s));
        if (!card.bankId) {
            context.err << "发卡银行不是有效的编号: " << options->values.value(u"--bank"_s) << '\n';
            return 1;
        }
    }
    // save answers with a message only when it refuses the card; otherwise card.cardId holds the
    // new key that is printed.
    if (const auto message = SavingsCards(context.db()).save(card)) {
        context.err << *message << '\n';
        return 1;
    }
    printLine(context.out, {u"CardID"_s});
    printLine(context.out, {QString::number(card.cardId)});
    return 0;
}

int listBindings(CliContext &context, const QStringList &arguments)
{
    // The card ID is only parsed, not looked up; the binding query is run with it as given.
    const std::optional<qint64> cardId = keyOf(arguments.value(0));
    if (arguments.size() != 1 || !cardId) {
        context.err << "用法: lumocard pos-bindings SAVINGSCARD\n";
        return 2;
    }
    printTable(context, SavingsCards::bindingQuery(*cardId), {u"ID"_s, u"PosID"_s, u"PosName"_s});
    return 0;
}

int bindTerminal(CliContext &context, const QStringList &arguments)
{
    const std::optional<qint64> cardId = keyOf(arguments.value(0));
    const std::optional<qint64> posId = keyOf(arguments.value(1));
    if (arguments.size() != 2 || !cardId || !posId) {
        context.err << "用法: lumocard bind-pos SAVINGSCARD POSID\n";
        return 2;
    }
    // bind returns a variant holding either the new binding's ID or a refusal text; the text is
    // tested first, so std::get<qint64> below runs only on success.
    const auto result = SavingsCards(context.db()).bind(*cardId, *posId);
    if (const auto *message = std::get_if<QString>(&result)) {
        context.err << *message << '\n';
        return 1;
    }
    printLine(context.out, {u"ID"_s});
    printLine(context.out, {QString::number(std::get<qint64>(result))});
    return 0;
}

int unbindTerminal(CliContext &context, const QStringList &arguments)
{
    // This is the binding row's ID, as printed by bind-pos and listed by pos-bindings, not a card
    // ID or a terminal ID.
    const std::optional<qint64> bindingId = keyOf(arguments.value(0));
    if (arguments.size() != 1 || !bindingId) {
        context.err << "用法: lumocard unbind-pos BINDINGID\n";
        return 2;
    }
    // unbind answers false when no binding has that ID, so unbinding the same ID a second time
    // ends with exit 1.
    if (!SavingsCards(context.db()).unbind(*bindingId)) {
        context.err << "绑定记录不存在: " << *bindingId << '\n';
        return 1;
    }
    context.out << "已解除绑定 " << *bindingId << '\n';
    return 0;
}

} // namespace

// Every entry passes true as its fourth value, and the four listing commands also pass a trailing
// true. retire-pos and reactivate-pos wrap retireTerminal in lambdas that fix its `retired` flag.
QList<CliCommand> posCommands()
{
    return {
        {u"pos-terminals"_s, {}, u"列出POS机"_s, true, listTerminals, true},
        {u"add-pos"_s, u"--name T --industry CODE [--rate F] [--cap N] [--remark T]"_s,
         u"添加POS机（费率、封顶费用默认取行业的），输出 PosID"_s, true, addTerminal},
        {u"delete-pos"_s, u"ID"_s, u"删除没有交易的POS机及其储蓄卡绑定"_s, true, deleteTerminal},
        {u"retire-pos"_s, u"ID"_s, u"停用POS机：消费登记不再提供它，历史与统计保留"_s, true,
         [](CliContext &context, const QStringList &arguments) { return retireTerminal(context, arguments, true); }},
        {u"reactivate-pos"_s, u"ID"_s, u"重新启用已停用的POS机"_s, true,
         [](CliContext &context, const QStringList &arguments) { return retireTerminal(context, arguments, false); }},
        {u"industries"_s, u"[--search TEXT]"_s, u"列出POS行业（按名称或MCCID检索）"_s, true, listIndustries, true},
        {u"savings-cards"_s, {}, u"列出储蓄卡"_s, true, listSavingsCards, true},
        {u"add-savings-card"_s, u"--no T --owner T [--bank ID] [--remark T]"_s, u"添加储蓄卡，输出 CardID"_s, true,
         addSavingsCard},
        {u"pos-bindings"_s, u"SAVINGSCARD"_s, u"列出绑定到储蓄卡的POS机"_s, true, listBindings, true},
        {u"bind-pos"_s, u"SAVINGSCARD POSID"_s, u"把POS机绑定到储蓄卡，输出绑定 ID"_s, true, bindTerminal},
        {u"unbind-pos"_s, u"BINDINGID"_s, u"解除一条绑定"_s, true, unbindTerminal},
    };
}
