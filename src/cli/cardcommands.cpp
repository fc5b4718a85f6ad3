/*
 * Command-line commands for credit card accounts and their holders, each a function that takes the
 * context and its arguments and returns an exit code. Add and edit share one path: an edit loads
 * the record named by its leading key, an add starts from a fresh record, and a common save
 * function parses the options, applies only the given ones to the record and hands it to the
 * store. The save prints the record's key as a one-row listing. Usage errors end with code 2 and
 * refused values or saves with code 1. cardCommands() gathers the commands with their usage texts.
 */
#include "clioptions.h"

#include "cards/cardaccounts.h"
#include "ledger/ledger.h"
#include "masterdata/customers.h"
#include "store/clock.h"

using namespace Qt::StringLiterals;

namespace {

// The options of add-card and edit-card that take a value. Options::parse refuses any other
// argument, including a bare ID, so edit-card strips its key before parsing.
const QSet<QString> CardValued = {u"--name"_s, u"--no"_s, u"--holder"_s, u"--bank"_s, u"--statement-day"_s,
                                  u"--pay-day"_s, u"--limit"_s, u"--currency"_s, u"--currency2"_s, u"--opened"_s,
                                  u"--opening-debt"_s, u"--remark"_s};
// --month-end takes no value and stands for statement day 0.
const QSet<QString> CardFlags = {u"--month-end"_s};

// A bank given by its name or its key, as one of the dialog's choices.
QString readBank(CardAccounts &cards, const QString &text, CardRecord &card)
{
    // An empty or blank text clears the bank instead of failing, so --bank '' removes it from a
    // card.
    const QString wanted = text.trimmed();
    if (wanted.isEmpty()) {
        card.bankId.reset();
        return {};
    }
    // A bank matches by its display text or by its key, and the first match wins. The key text
    // becomes the stored number, e.g. a choice with key "3" sets bankId 3 whether it was given as
    // "3" or by name.
    for (const LookupEntry &bank : cards.bankChoices()) {
        if (bank.text == wanted || bank.key == wanted) {
            card.bankId = bank.key.toLongLong();
            return {};
        }
    }
    // Nothing matched, so the card keeps its bank and the caller returns this message.
    return u"找不到发卡银行: "_s + wanted;
}

// A day is a key of the dialog's day lists (1-31; statement days also 0, pay days also 101-130).
QString readDay(const Options &options, const QString &name, const QString &caption, std::optional<int> &target)
{
    // The target is left untouched when the option is absent, so an edit keeps the stored day.
    if (!options.has(name))
        return {};
    bool ok = false;
    // Any integer text is taken here, e.g. " 25 " gives 25, while "25th" is refused with the
    // caption and the raw text.
    const int day = options.text(name).trimmed().toInt(&ok);
    if (!ok)
        return caption + u"不是有效的编号: "_s + options.text(name);
    target = day;
    return {};
}

// Applies the card options to `card`; an empty text when all were read.
QString applyCardOptions(CardAccounts &cards, const Options &options, CardRecord &card)
{
    QString error;
    // Currency 1 is read into a copy and written back only after all five readers have passed.
    std::optional<qint64> currency = card.moneyType1;
    // The chain stops at the first reader that fails, leaving that reader's message in error.
    // Readers before it may already have changed the card.
    if (!readKey(options, u"--currency"_s, u"币种1"_s, currency, error)
        || !readKey(options, u"--currency2"_s, u"币种2"_s, card.moneyType2, error)
        || !readDate(options, u"--opened"_s, u"开卡日期"_s, card.sendDate, error)
        || !readMoney(options, u"--limit"_s, u"卡片额度"_s, card.overdraft, error)
        || !readMoney(options, u"--opening-debt"_s, u"期初欠款"_s, card.startConsumeMoney, error))
        return error;
    card.moneyType1 = currency;
    if (options.has(u"--bank"_s)) {
        if (const QString problem = readBank(cards, options.text(u"--bank"_s), card); !problem.isEmpty())
            return problem;
    }
    // Both options set the statement day, so giving both is refused rather than letting one of
    // them silently win.
    if (options.has(u"--month-end"_s) && options.has(u"--statement-day"_s))
        return u"--month-end 与 --statement-day 不能同时使用"_s;
    // Month end is stored as statement day 0. The readDay below does nothing in this case, since
    // --statement-day is then absent.
    if (options.has(u"--month-end"_s))
        card.statementDay = 0;
    if (const QString problem = readDay(options, u"--statement-day"_s, u"帐单日"_s, card.statementDay);
        !problem.isEmpty())
        return problem;
    if (const QString problem = readDay(options, u"--pay-day"_s, u"还款日"_s, card.payDay); !problem.isEmpty())
        return problem;
    // The plain text fields, filled through member pointers. A given option replaces its field
    // even with an empty text, and an absent one leaves the field as it was.
    const std::pair<QString, QString CardRecord::*> texts[] = {
        {u"--name"_s, &CardRecord::cardName}, {u"--no"_s, &CardRecord::cardNo},
        {u"--holder"_s, &CardRecord::owner}, {u"--remark"_s, &CardRecord::remark}};
    for (const auto &[name, member] : texts) {
        if (options.has(name))
            card.*member = options.text(name);
    }
    return {};
}

int saveCard(CliContext &context, CardRecord &card, const QStringList &optionArguments)
{
    Options options;
    // Unknown options and missing values are usage errors (code 2), while bad values below end
    // with the default code 1.
    if (!options.parse(optionArguments, CardValued, CardFlags))
        return refuse(context, options.error, 2);
    Ledger ledger(context.db());
    CardAccounts cards(context.db(), ledger);
    if (const QString error = applyCardOptions(cards, options, card); !error.isEmpty())
        return refuse(context, error);
    // save() returns a failure only when it refuses the card, and that failure's message goes to
    // stderr.
    if (const auto failure = cards.save(card))
        return refuse(context, failure->message);
    // The key is printed as a header line plus one row, the same shape as a listing, for both add
    // and edit.
    printLine(context.out, {u"CardID"_s});
    printLine(context.out, {QString::number(card.cardId)});
    return 0;
}

int addCard(CliContext &context, const QStringList &arguments)
{
    CardRecord card = CardAccounts::newCard();
    // Without --opened the card opens today.
    card.sendDate = Clock::today();
    return saveCard(context, card, arguments);
}

int editCard(CliContext &context, const QStringList &arguments)
{
    // The first argument must be a positive integer, and the arguments after it are the card
    // options.
    const std::optional<qint64> key = leadingKey(arguments);
    if (!key)
        return refuse(context, u"用法: lumocard edit-card ID [选项同 add-card]"_s, 2);
    Ledger ledger(context.db());
    // The edit starts from the stored record, so options that are not given keep their current
    // values.
    CardRecord card = CardAccounts(context.db(), ledger).load(*key);
    return saveCard(context, card, arguments.mid(1));
}

int closeCard(CliContext &context, const QStringList &arguments)
{
    const std::optional<qint64> key = leadingKey(arguments);
    // Only the key is accepted, with nothing after it.
    if (!key || arguments.size() != 1)
        return refuse(context, u"用法: lumocard close-card ID"_s, 2);
    Ledger ledger(context.db());
    CardAccounts cards(context.db(), ledger);
    // A card that is already closed is refused with code 1 instead of being closed again.
    if (cards.load(*key).isLogout != 0)
        return refuse(context, u"该帐户已经注销: "_s + QString::number(*key));
    cards.close(*key);
    context.out << "已注销帐户 " << *key << '\n';
    return 0;
}

int listCards(CliContext &context, const QStringList &arguments)
{
    Options options;
    // --closed is the only switch. The three texts filter the list, and an absent one gives an
    // empty text.
    if (!options.parse(arguments, {u"--name"_s, u"--no"_s, u"--holder"_s}, {u"--closed"_s}))
        return refuse(context, options.error, 2);
    // The fields named here are the columns printed, in this order. With --closed the list query
    // also includes closed accounts.
    printTable(context, CardAccounts::listQuery(context.db().dialect(), options.has(u"--closed"_s)),
               {u"CardID"_s, u"CardName"_s, u"CardNo"_s, u"Owner"_s, u"BankName"_s, u"MoneyTypeName1"_s,
                u"MoneyTypeName2"_s, u"SendDate"_s, u"Overdraft"_s, u"StatementDayName"_s, u"PayDayName"_s,
                u"ConsumeMoney"_s, u"Balance"_s, u"Integral"_s, u"IsLogout"_s},
               CardAccounts::searchFilter({options.text(u"--name"_s), options.text(u"--no"_s),
                                           options.text(u"--holder"_s)}));
    return 0;
}

// One table serves both for the options saveHolder accepts and for copying their texts into the
// record.
const std::pair<QString, QString CustomerRecord::*> HolderTexts[] = {
    {u"--name"_s, &CustomerRecord::customerName}, {u"--sex"_s, &CustomerRecord::sex},
    {u"--id-card"_s, &CustomerRecord::idCard}, {u"--mobile"_s, &CustomerRecord::mobilePhone},
    {u"--address"_s, &CustomerRecord::residentialAddress}, {u"--email"_s, &CustomerRecord::email},
    {u"--remark"_s, &CustomerRecord::remark}};

int saveHolder(CliContext &context, CustomerRecord &holder, const QStringList &optionArguments)
{
    // --birthday takes a value but is read as a date, so it is added to the set apart from the
    // text options.
    QSet<QString> valued = {u"--birthday"_s};
    for (const auto &option : HolderTexts)
        valued.insert(option.first);
    Options options;
    if (!options.parse(optionArguments, valued, {}))
        return refuse(context, options.error, 2);
    for (const auto &[name, member] : HolderTexts) {
        if (options.has(name))
            holder.*member = options.text(name);
    }
    QString error;
    if (!readDate(options, u"--birthday"_s, u"出生日期"_s, holder.birthDay, error))
        return refuse(context, error);
    // As the dialog fills it on leaving the identity number.
    if (options.has(u"--id-card"_s) && !options.has(u"--birthday"_s)) {
        // The number used is the new one, since the texts were copied above. When no date can be
        // taken from it, the birthday stays as it was.
        if (const auto birthDay = Customers::birthDateFromIdCard(holder.idCard))
            holder.birthDay = *birthDay;
    }
    // save() returns an empty text on success and the refusal otherwise.
    if (const QString refusal = Customers(context.db()).save(holder); !refusal.isEmpty())
        return refuse(context, refusal);
    printLine(context.out, {u"CustomerID"_s});
    printLine(context.out, {QString::number(holder.customerId)});
    return 0;
}

int addHolder(CliContext &context, const QStringList &arguments)
{
    // A default record, so every option that is not given stays empty.
    CustomerRecord holder;
    return saveHolder(context, holder, arguments);
}

int editHolder(CliContext &context, const QStringList &arguments)
{
    const std::optional<qint64> key = leadingKey(arguments);
    if (!key)
        return refuse(context, u"用法: lumocard edit-holder ID [选项同 add-holder]"_s, 2);
    // The stored record is loaded first, so an edit changes only the given options.
    CustomerRecord holder = Customers(context.db()).load(*key);
    return saveHolder(context, holder, arguments.mid(1));
}

int deleteHolder(CliContext &context, const QStringList &arguments)
{
    const std::optional<qint64> key = leadingKey(arguments);
    // Only the key is accepted, with nothing after it.
    if (!key || arguments.size() != 1)
        return refuse(context, u"用法: lumocard delete-holder ID"_s, 2);
    Customers holders(context.db());
    holders.load(*key); // an unknown key is reported, not silently ignored
    holders.remove(*key);
    context.out << "已删除用卡人 " << *key << '\n';
    return 0;
}

int listHolders(CliContext &context, const QStringList &arguments)
{
    Options options;
    // Only --search is taken, and its one text is turned into the list's filter by
    // Customers::listFilter.
    if (!options.parse(arguments, {u"--search"_s}, {}))
        return refuse(context, options.error, 2);
    printTable(context, Customers::listQuery(),
               {u"CustomerID"_s, u"CustomerName"_s, u"Sex"_s, u"IDCard"_s, u"BirthDay"_s, u"MobilePhone"_s,
                u"ResidentialAddress"_s, u"Email"_s, u"BankName"_s, u"CardNo"_s, u"BillDateName"_s,
                u"PayDateName"_s, u"Remark"_s},
               Customers::listFilter(options.text(u"--search"_s)));
    return 0;
}

} // namespace

QList<CliCommand> cardCommands()
{
    // These usage texts appear in the help. They name the same options as the parse sets above.
    const QString cardOptions = u"--name T --no T --holder T [--bank T] --statement-day N | --month-end --pay-day N"
                                " --limit N --currency ID [--currency2 ID] [--opened yyyy-MM-dd] [--opening-debt N]"
                                " [--remark T]"_s;
    const QString holderOptions =
            u"--name T [--sex T] [--id-card T] [--birthday yyyy-MM-dd] [--mobile T] [--address T] [--email T]"
            " [--remark T]"_s;
    // The fifth field is the run function. The sixth is set only for the two list commands and
    // marks their output as a listing. Every command here opens the database first.
    return {
        {u"cards"_s, u"[--closed] [--name T] [--no T] [--holder T]"_s, u"列出信用卡帐户（--closed 含已注销的）"_s,
         true, listCards, true},
        {u"add-card"_s, cardOptions, u"添加信用卡帐户（开卡日期默认今天），输出 CardID"_s, true, addCard},
        {u"edit-card"_s, u"ID [选项同 add-card]"_s, u"修改信用卡帐户（只改给出的选项）"_s, true, editCard},
        {u"close-card"_s, u"ID"_s, u"注销信用卡帐户"_s, true, closeCard},
        {u"holders"_s, u"[--search TEXT]"_s, u"列出用卡人（按姓名、卡号或身份证号检索）"_s, true, listHolders, true},
        {u"add-holder"_s, holderOptions, u"添加用卡人，输出 CustomerID"_s, true, addHolder},
        {u"edit-holder"_s, u"ID [选项同 add-holder]"_s, u"修改用卡人（只改给出的选项）"_s, true, editHolder},
        {u"delete-holder"_s, u"ID"_s, u"删除用卡人（帐户上的用卡人姓名保留）"_s, true, deleteHolder},
    };
}
