/*
 * Turns the texts of bank statement files into typed values: amounts with an optional currency,
 * dates written in several orders, the direction and kind of credit rows, and the statement month
 * and card number a preamble names. It also picks which column holds which role, from heading name
 * lists tried by case-insensitive substring match. Most helpers first normalize to NFKC, so
 * full-width digits and punctuation read as ASCII. Dates without a year, and the day or month
 * order of short dates, come from the caller's DateReading; a yearless date is read only when its
 * statement month is valid.
 */
#include "importfields.h"

#include <QRegularExpression>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

// The currency list's names and what banks write for them.
struct CurrencyNames
{
    // The display name returned for every alias; each alias list holds the name itself, so a name
    // written in full maps to itself.
    const char16_t *name;
    std::initializer_list<const char16_t *> aliases;
};
// Each alias is compared with the whole text, ignoring case, so "usd" finds 美元 but "USD88" finds
// nothing.
const CurrencyNames Currencies[] = {
    { u"人民币", { u"CNY", u"RMB", u"人民币", u"CN¥" } },
    { u"美元", { u"USD", u"US$", u"美元", u"美金" } },
    { u"港币", { u"HKD", u"HK$", u"港币", u"港元" } },
    { u"欧元", { u"EUR", u"欧元" } },
    { u"日元", { u"JPY", u"日元" } },
    { u"英镑", { u"GBP", u"英镑" } },
    { u"澳门元", { u"MOP", u"澳门元", u"澳门币" } },
    { u"新台币", { u"TWD", u"NTD", u"新台币" } },
};

QString normalized(const QString &text)
{
    // NFKC folds compatibility forms such as full-width digits, signs and colons to their ASCII
    // forms before the blanks at both ends are trimmed.
    return text.normalized(QString::NormalizationForm_KC).trimmed();
}

bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    // Substring test that ignores case; an empty list gives false.
    for (const char16_t *word : words)
        if (text.contains(QStringView(word), Qt::CaseInsensitive))
            return true;
    return false;
}

// A word of Latin letters standing on its own ("CR" but not the "cr" of "Scratch").
QRegularExpression wordPattern(const QString &word)
{
    // `word` goes into the pattern unescaped, so callers pass plain letters; the lookarounds
    // reject only a Latin letter on either side, so "CR:" and "5CR" still match.
    return QRegularExpression(u"(?<![A-Za-z])"_s + word + u"(?![A-Za-z])"_s, QRegularExpression::CaseInsensitiveOption);
}

} // namespace

namespace ImportFields {

QString currencyName(const QString &codeOrName)
{
    // Only a match of the whole normalized text counts; no alias is searched inside longer text.
    const QString text = normalized(codeOrName);
    for (const CurrencyNames &currency : Currencies)
        for (const char16_t *alias : currency.aliases)
            if (text.compare(QStringView(alias), Qt::CaseInsensitive) == 0)
                return QString::fromUtf16(currency.name);
    // Empty tells callers the text names no listed currency.
    return {};
}

std::optional<AmountText> parseAmountText(QString text)
{
    text = text.normalized(QString::NormalizationForm_KC); // full-width digits, signs and ￥
    // Dropping every blank, the no-break space included, joins "RMB 88" into "RMB88" so the
    // currency pattern below can anchor at either end.
    static const QRegularExpression blanks(u"[\\s\\x{00A0}]+"_s);
    text.remove(blanks);
    // A region mark some banks append: "8,000.00(CN)".
    static const QRegularExpression region(u"\\([A-Za-z]{2}\\)$"_s);
    text.remove(region);
    // A currency before or after the number: a code of three letters or a name in Chinese.
    AmountText read;
    // Tries three Latin letters or two to three CJK ideographs at the start, else at the end: for
    // "JPY1000.00" capture 1 is "JPY", for "13.50美元" capture 2 is "美元".
    static const QRegularExpression currency(u"^([A-Za-z]{3}|[\\x{4E00}-\\x{9FFF}]{2,3})|([A-Za-z]{3}|[\\x{4E00}-\\x{9FFF}]{2,3})$"_s);
    if (const auto match = currency.match(text); match.hasMatch()) {
        const QString written = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        read.currency = currencyName(written);
        // A Latin code missing from the list is kept upper-cased; an unknown Chinese word leaves
        // the currency empty and is not removed from the text.
        if (read.currency.isEmpty() && written.at(0).unicode() < 0x80)
            read.currency = written.toUpper(); // a code the list lacks, named in the refusal
        if (!read.currency.isEmpty())
            text.remove(match.capturedStart(), match.capturedLength());
    }
    // Bare symbols are dropped wherever they stand, so "¥1,234.50" and "88元" keep only the number.
    for (const QString &mark : { u"元"_s, u"¥"_s, u"$"_s })
        text.remove(mark);
    // Accounting styles put the minus after the amount or the amount in parentheses; either
    // replaces the sign, so "(-5)" and "-5-" are no amounts.
    bool negative = false;
    // Runs after the currency is cut, so "USD(88.00)" first becomes "(88.00)" and is then read as
    // minus 88.00.
    if (text.startsWith(u'(') && text.endsWith(u')')) {
        negative = true;
        text = text.mid(1, text.size() - 2);
    } else if (text.endsWith(u'-')) {
        negative = true;
        text.chop(1);
    }
    // A sign inside an accounting negative makes two signs, so the text is refused.
    if (negative && (text.startsWith(u'-') || text.startsWith(u'+')))
        return std::nullopt;
    // Whatever text is left must satisfy Money::fromString, or the whole text is no amount.
    const std::optional<Money> value = Money::fromString(text);
    if (!value)
        return std::nullopt;
    read.amount = negative ? -*value : *value;
    return read;
}

std::optional<Money> parseAmount(const QString &text)
{
    const std::optional<AmountText> read = parseAmountText(text);
    // Drops the currency, so "13.50 美元" and "13.50" give the same Money.
    return read ? std::optional(read->amount) : std::nullopt;
}

namespace {

const QRegularExpression &timePattern()
{
    static const QRegularExpression time(u"(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"_s);
    return time;
}

// "a/b/yyyy" or "a-b-yyyy"; "a/b" without a year.
const QRegularExpression &shortPattern()
{
    static const QRegularExpression pattern(
        u"^(\\d{1,2})[-/.](\\d{1,2})(?:[-/.](\\d{4}))?(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"_s);
    return pattern;
}

QDateTime dateWithTime(const QDate &date, const QString &hour, const QString &minute, const QString &second)
{
    // An impossible day such as QDate(2024, 2, 30) is invalid, so the result is an invalid
    // QDateTime.
    if (!date.isValid())
        return {};
    // No time written gives midnight of that day.
    if (hour.isEmpty())
        return QDateTime(date, QTime(0, 0));
    // Missing seconds read as 0; an hour above 23 or a minute above 59 makes the time invalid and
    // with it the whole result.
    const QTime time(hour.toInt(), minute.toInt(), second.toInt());
    return time.isValid() ? QDateTime(date, time) : QDateTime();
}

// The year of a month and day read in a statement of `statementMonth`: a month after it lies in the
// year before.
int yearInStatement(int month, const QDate &statementMonth)
{
    // Statement 2024-01: month 12 gives 2023, month 1 gives 2024.
    return month > statementMonth.month() ? statementMonth.year() - 1 : statementMonth.year();
}

} // namespace

QDateTime parseDate(const QString &input, const DateReading &reading)
{
    const QString text = normalized(input);
    if (text.isEmpty())
        return {};
    // Excel counts days from 1899-12-30; a fraction is the time of day.
    static const QRegularExpression serial(u"^(\\d{5})(\\.\\d+)?$"_s);
    // Exactly five digits, so "20240503" falls through to the compact form below. A fraction of
    // ".5" gives 43200 seconds, 12:00; the modulo turns a fraction that rounds to a whole day into
    // midnight of the same day.
    if (const auto match = serial.match(text); match.hasMatch()) {
        const QDate day = QDate(1899, 12, 30).addDays(match.captured(1).toLongLong());
        int seconds = 0;
        if (!match.captured(2).isEmpty())
            seconds = int(qRound(match.captured(2).toDouble() * 86400)) % 86400;
        return QDateTime(day, QTime(0, 0).addSecs(seconds));
    }
    static const QRegularExpression pattern(
        u"^(\\d{4})(?:[-/.年](\\d{1,2})[-/.月](\\d{1,2})日?|(\\d{2})(\\d{2}))(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"_s);
    // "2024年5月3日" fills groups 2 and 3, "20240503" fills 4 and 5; the empty pair of each decides
    // which groups give month and day.
    if (const auto match = pattern.match(text); match.hasMatch()) {
        const int year = match.captured(1).toInt();
        const int month = (match.captured(2).isEmpty() ? match.captured(4) : match.captured(2)).toInt();
        const int day = (match.captured(3).isEmpty() ? match.captured(5) : match.captured(3)).toInt();
        return dateWithTime(QDate(year, month, day), match.captured(6), match.captured(7), match.captured(8));
    }
    if (const auto match = shortPattern().match(text); match.hasMatch()) {
        const int first = match.captured(1).toInt();
        const int second = match.captured(2).toInt();
        // Only here does the order matter: "05/03/2024" is May 3 month first and March 5 day
        // first.
        const int month = reading.dayFirst ? second : first;
        const int day = reading.dayFirst ? first : second;
        int year = match.captured(3).toInt();
        if (match.captured(3).isEmpty()) {
            // Without a statement month a short date lacking a year is refused rather than
            // guessed.
            if (!reading.statementMonth.isValid())
                return {};
            year = yearInStatement(month, reading.statementMonth);
        }
        return dateWithTime(QDate(year, month, day), match.captured(4), match.captured(5), match.captured(6));
    }
    static const QRegularExpression chinese(u"^(\\d{1,2})月(\\d{1,2})日(?:[ T]*(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"_s);
    // The time may follow with no blank ("5月3日12:30"); without a valid statement month this form
    // is not read and the result is invalid.
    if (const auto match = chinese.match(text); match.hasMatch() && reading.statementMonth.isValid()) {
        const int month = match.captured(1).toInt();
        const QDate date(yearInStatement(month, reading.statementMonth), month, match.captured(2).toInt());
        return dateWithTime(date, match.captured(3), match.captured(4), match.captured(5));
    }
    return {};
}

bool hasTimeOfDay(const QString &text)
{
    // Tests the raw text, not the normalized one, which is why the full-width colon is listed too.
    return text.contains(u':') || text.contains(u'：');
}

std::optional<bool> revealsDayFirst(const QString &text)
{
    const auto match = shortPattern().match(normalized(text));
    if (!match.hasMatch())
        return std::nullopt;
    // "13/01/2024": 13 cannot be a month, so day first; "01/13" gives month first; "05/03" settles
    // nothing.
    if (match.captured(1).toInt() > 12)
        return true;
    if (match.captured(2).toInt() > 12)
        return false;
    return std::nullopt;
}

bool isYearless(const QString &text)
{
    const QString date = normalized(text);
    static const QRegularExpression chinese(u"^\\d{1,2}月\\d{1,2}日"_s);
    const auto match = shortPattern().match(date);
    // The Chinese form is anchored only at the start, so "1月5日 12:00" counts too.
    return (match.hasMatch() && match.captured(3).isEmpty()) || chinese.match(date).hasMatch();
}

std::optional<RowKind> creditKindOf(const QString &text)
{
    // Taken only as a whole word, so "CREDITED" names no refund.
    static const QRegularExpression creditWord = wordPattern(u"CREDIT"_s);
    // Repayments first: "CREDIT CARD PAYMENT" pays the card, it is no refund.
    if (containsAny(text, { u"还款", u"缴款", u"PAYMENT", u"AUTOPAY" }))
        return RowKind::Repayment;
    if (containsAny(text, { u"退货", u"退款", u"退费", u"退税", u"REFUND", u"RETURN", u"REVERSAL" })
        || creditWord.match(text).hasMatch())
        return RowKind::Refund;
    return std::nullopt;
}

std::optional<bool> isCreditDirection(const QString &input)
{
    static const QRegularExpression creditMark = wordPattern(u"CR"_s);
    static const QRegularExpression debitMark = wordPattern(u"DR"_s);
    const QString text = normalized(input);
    if (text.isEmpty())
        return std::nullopt;
    // Money-in words are tested first, so a cell holding both "贷" and "借" reads as credit; refund
    // or repayment wording also counts as money in. The single characters 收 and 支 count only as
    // the whole cell.
    if (containsAny(text, { u"存入", u"收入", u"贷", u"CREDIT" }) || text == u"收"_s || creditMark.match(text).hasMatch()
        || creditKindOf(text))
        return true;
    if (containsAny(text, { u"支出", u"借", u"消费", u"DEBIT", u"取现" }) || text == u"支"_s || debitMark.match(text).hasMatch())
        return false;
    return std::nullopt;
}

QDate statementMonthIn(const QString &text)
{
    static const QRegularExpression month(
        u"(?<!\\d)((?:19|20)\\d{2})\\s*(?:年\\s*|[-/.])(\\d{1,2})(?:\\s*月|(?![-/.\\d]))"_s);
    // The lookbehind rejects a digit before the year and the final lookahead rejects "2024-01-15",
    // so only a year and month standing alone, or closed by 月, are taken; month 13 gives an
    // invalid QDate.
    const auto match = month.match(text);
    if (!match.hasMatch())
        return {};
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), 1);
}

QString cardNumberIn(const QString &text)
{
    // The number must be at least five characters of digits, mask marks (*, x, X), blanks and
    // dashes, starting and ending with a digit or mask mark.
    static const QRegularExpression number(
        u"(?:卡号|Card\\s*(?:No\\.?|Number))\\s*[:：]?\\s*([0-9*xX][0-9*xX \\-]{3,}[0-9*xX])"_s,
        QRegularExpression::CaseInsensitiveOption);
    const auto match = number.match(text);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

bool isTotalsLine(const QStringList &cells)
{
    // Only the first non-blank cell decides; a row of blank cells is no totals line.
    for (const QString &cell : cells) {
        const QString text = cell.trimmed();
        if (text.isEmpty())
            continue;
        return text.startsWith(u"合计"_s) || text.startsWith(u"总计"_s) || text.startsWith(u"小计"_s)
            || text.startsWith(u"本期合计"_s) || text.startsWith(u"Total"_s, Qt::CaseInsensitive);
    }
    return false;
}

} // namespace ImportFields

std::optional<QString> ColumnMapping::problem() const
{
    // The date is checked before the amount, so a mapping lacking both reports the date.
    if (date < 0 && postDate < 0)
        return u"请选择交易日期所在的列!"_s;
    if (amount < 0 && expense < 0 && income < 0)
        return u"请选择金额所在的列（或支出/收入列）!"_s;
    return std::nullopt;
}

namespace {

using Words = std::initializer_list<const char16_t *>;

// The headings of each role, surer ones first. A heading matches a name when it contains it.
const Words TransactionDateNames
    = { u"交易日期", u"交易日", u"交易时间", u"消费日期", u"Transaction Date", u"Trans Date", u"Trans. Date" };
const Words PostDateNames = { u"记账日期", u"记账日", u"入账日期", u"入账日", u"Post Date", u"Posting Date" };
const Words DateNames = { u"日期", u"Date", u"时间" };
const Words ExpenseNames = { u"支出", u"借方" };
const Words IncomeNames = { u"收入", u"存入", u"贷方" };
const Words AmountNames = { u"金额", u"Amount" };
const Words BillingNames = { u"入账", u"记账", u"结算", u"Billing", u"Settlement", u"Posted" };
const Words DescriptionNames = { u"交易摘要", u"摘要", u"交易描述", u"Description", u"商户名称", u"交易说明", u"Merchant",
    u"交易地点", u"说明", u"描述", u"商户", u"Details" };
// Parts of headings of numbers, never a description: "商户单号", "卡号末四位".
const Words NumberNames = { u"单号", u"编号", u"号码", u"卡号", u"流水号", u"No.", u"Number" };
const Words RemarkNames = { u"备注", u"附言", u"用途", u"Remark", u"Note", u"Memo" };
const Words DirectionNames
    = { u"收/支", u"收支", u"Credit / Debit", u"Credit/Debit", u"Debit/Credit", u"借贷", u"交易类型", u"Transaction Type" };
const Words CurrencyNames
    = { u"入账币种", u"记账币种", u"结算币种", u"Billing Currency", u"币种", u"Currency", u"货币" };

// Substring match ignoring case: "交易日期(北京时间)" is named by "交易日期" and by "时间" alike.
bool named(const QString &heading, Words names)
{
    return containsAny(heading.trimmed(), names);
}

} // namespace

ColumnMapping ColumnMapping::guess(const QStringList &headings)
{
    ColumnMapping mapping;
    // fields() is not const, hence the copy; a column is taken when any role already holds it.
    const auto taken = [&](int column) {
        ColumnMapping copy = mapping;
        for (const int *field : copy.fields())
            if (*field == column)
                return true;
        return false;
    };
    // The first free column whose heading matches, the names in their order of sureness.
    const auto find = [&](Words names, const std::function<bool(const QString &)> &allowed = {}) {
        // Names outer, columns inner: for headings "日期", "交易日期" the surer name wins, so the
        // transaction date is column 1 though column 0 also contains "日期".
        for (const char16_t *name : names) {
            for (int i = 0; i < headings.size(); ++i) {
                if (!taken(i) && named(headings.at(i), { name }) && (!allowed || allowed(headings.at(i))))
                    return i;
            }
        }
        return -1;
    };
    // Direction is claimed first, so no later role can take its column.
    mapping.direction = find(DirectionNames);
    mapping.date = find(TransactionDateNames);
    mapping.postDate = find(PostDateNames);
    if (mapping.date < 0)
        mapping.date = find(DateNames);
    // Headings "记账日期", "金额": no transaction date, and "日期" matches only the taken column 0, so the
    // swap moves 0 into `date` and leaves `postDate` at -1.
    if (mapping.date < 0)
        std::swap(mapping.date, mapping.postDate);
    // "交易金额(支出)" and "交易金额(收入)" are a pair, not an amount.
    mapping.expense = find(ExpenseNames);
    mapping.income = find(IncomeNames);
    // A single amount column is looked for only when neither an expense nor an income column
    // exists.
    if (mapping.expense < 0 && mapping.income < 0) {
        // The billed amount is what the card owes: preferred over the amount in the currency paid.
        mapping.amount = find(AmountNames, [](const QString &heading) { return named(heading, BillingNames); });
        if (mapping.amount < 0)
            mapping.amount = find(AmountNames);
    }
    // A heading that also names an amount is left alone, so an amount column is not taken as the
    // currency.
    mapping.currency = find(CurrencyNames, [](const QString &heading) { return !named(heading, AmountNames); });
    // "商户单号" contains "商户" but is refused for "单号".
    mapping.description = find(DescriptionNames, [](const QString &heading) { return !named(heading, NumberNames); });
    mapping.remark = find(RemarkNames);
    return mapping;
}

int ColumnMapping::headingScore(const QStringList &cells)
{
    // A heading is short; a title that names a date or an amount is no heading row.
    constexpr int LongestHeading = 24;
    // Headings "交易日期", "金额", "摘要" score 3; a title row of long text scores little.
    int score = 0;
    for (const QString &cell : cells) {
        const QString text = cell.trimmed();
        // Cells over 24 characters are skipped as titles, not headings.
        if (text.isEmpty() || text.size() > LongestHeading)
            continue;
        for (const Words names : { TransactionDateNames, PostDateNames, DateNames, ExpenseNames, IncomeNames,
                 AmountNames, DescriptionNames, RemarkNames, DirectionNames, CurrencyNames }) {
            if (named(text, names)) {
                // Each cell counts once, even when it matches several lists.
                ++score;
                break;
            }
        }
    }
    return score;
}
