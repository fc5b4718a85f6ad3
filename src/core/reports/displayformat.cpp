/*
 * Turns amounts and stored values into the text that grids and reports show. parseSection reads
 * one ';'-separated section as literal text around its first run of '0', '#', ',' and '.', with
 * digit counts. formatMagnitude writes an absolute Money amount to those counts, and formatNumber
 * chooses the section by sign and by whether the value rounds to zero. toSpreadsheetPattern
 * rebuilds each parsed section in spreadsheet syntax, and formatValue sends a raw value to tick,
 * number or date formatting by its format.
 */
#include "displayformat.h"

#include "store/dates.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

bool isNumberChar(QChar c)
{
    return c == u'0' || c == u'#' || c == u',' || c == u'.';
}

// One section of a number pattern: literal text around the number part.
struct Section
{
    QString prefix;
    QString suffix;
    int minIntegerDigits = 0;
    int requiredDecimals = 0;
    int optionalDecimals = 0;
    bool grouped = false;
    bool hasNumber = false;
};

// Only the first run of number characters counts: in '0.00 / 0' the prefix is empty and the suffix
// is ' / 0'.
Section parseSection(QStringView text)
{
    Section section;
    qsizetype start = 0;
    while (start < text.size() && !isNumberChar(text[start]))
        ++start;
    qsizetype end = start;
    while (end < text.size() && isNumberChar(text[end]))
        ++end;
    section.prefix = text.left(start).toString();
    section.suffix = text.mid(end).toString();
    const QStringView number = text.mid(start, end - start);
    section.hasNumber = number.contains(u'0') || number.contains(u'#');
    // Only the first point splits the run; any later one falls into decimalPart and counts for
    // nothing.
    const qsizetype point = number.indexOf(u'.');
    const QStringView integerPart = point < 0 ? number : number.left(point);
    const QStringView decimalPart = point < 0 ? QStringView() : number.mid(point + 1);
    section.grouped = integerPart.contains(u',');
    // '#' and ',' add no minimum: ',0.00' and '#,##0' both give 1, and '000' gives 3.
    section.minIntegerDigits = int(integerPart.count(u'0'));
    for (const QChar c : decimalPart) {
        if (c == u'0')
            ++section.requiredDecimals;
        else if (c == u'#')
            ++section.optionalDecimals;
    }
    return section;
}

QString formatMagnitude(Money magnitude, const Section &section)
{
    const int decimals = section.requiredDecimals + section.optionalDecimals;
    // Money holds four decimals: more are zeros.
    QString text = magnitude.rounded(qMin(decimals, 4)).toString(qMin(decimals, 4), false);
    for (int i = 4; i < decimals; ++i)
        text += u'0';
    QString integerPart = text.section(u'.', 0, 0);
    QString decimalPart = text.section(u'.', 1);
    // With two required decimals '12.500' is chopped to '12.50'; with none, it becomes '12.5'.
    while (decimalPart.size() > section.requiredDecimals && decimalPart.endsWith(u'0'))
        decimalPart.chop(1);
    // With no '0' before the point, a zero integer part is dropped: 0.5 under '#.##' shows '.5'.
    if (integerPart == u"0"_s && section.minIntegerDigits == 0)
        integerPart.clear();
    while (integerPart.size() < section.minIntegerDigits)
        integerPart.prepend(u'0');
    if (section.grouped) {
        // Inserting from the right keeps the earlier positions valid: '1234567' takes a comma at
        // 4, then at 1, giving '1,234,567'.
        for (qsizetype i = integerPart.size() - 3; i > 0; i -= 3)
            integerPart.insert(i, u',');
    }
    QString result = integerPart;
    if (!decimalPart.isEmpty())
        result += u'.' + decimalPart;
    if (result.isEmpty())
        result = u"0"_s;
    return result;
}

} // namespace

namespace DisplayFormat {

bool isNumberPattern(QStringView pattern)
{
    if (pattern.isEmpty())
        return false;
    for (const QChar c : pattern) {
        // A pattern holding any date or time letter is never a number pattern, whatever digits it
        // holds.
        if (c == u'y' || c == u'M' || c == u'd' || c == u'H' || c == u'm' || c == u's')
            return false;
    }
    return pattern.contains(u'0') || pattern.contains(u'#');
}

QString formatNumber(Money value, QStringView pattern)
{
    const QList<QStringView> sections = pattern.split(u';');
    const Section positive = parseSection(sections.value(0));
    // An empty negative section counts as none, so '0.00;;' gives negatives a leading '-'. Its
    // empty third section still counts, though, so a zero shows as nothing.
    const bool hasNegative = sections.size() > 1 && !sections.at(1).isEmpty();
    const Section negative = hasNegative ? parseSection(sections.at(1)) : positive;
    const bool hasZero = sections.size() > 2;
    const Section zero = hasZero ? parseSection(sections.at(2)) : positive;

    Money magnitude = value.isNegative() ? -value : value;
    const Section &chosen = value.isNegative() ? negative : positive;
    const int decimals = qMin(chosen.requiredDecimals + chosen.optionalDecimals, 4);
    // The zero test uses the chosen section's rounding: -0.004 under '0.00;-0.00' rounds to zero
    // and shows as '0.00' through the positive section.
    if (magnitude.rounded(decimals).isZero()) {
        if (!zero.hasNumber)
            return zero.prefix + zero.suffix;
        return zero.prefix + formatMagnitude(Money(), zero) + zero.suffix;
    }
    if (!chosen.hasNumber)
        return chosen.prefix + chosen.suffix;
    const QString number = formatMagnitude(magnitude, chosen);
    // The negative section carries its own sign; a single section gets one.
    const QString sign = (value.isNegative() && !hasNegative) ? u"-"_s : QString();
    return sign + chosen.prefix + number + chosen.suffix;
}

QString toSpreadsheetPattern(QStringView pattern)
{
    QStringList sections;
    for (const QStringView text : pattern.split(u';')) {
        const Section section = parseSection(text);
        if (!section.hasNumber) {
            sections << u'"' + section.prefix + section.suffix + u'"';
            continue;
        }
        QString number = section.grouped ? u"#,##"_s : QString();
        number += section.minIntegerDigits > 0 ? QString(section.minIntegerDigits, u'0') : u"#"_s;
        // With grouping and no required digit, '#,###' replaces the built text, so ',#.##' becomes
        // '#,###.##'.
        if (section.grouped && section.minIntegerDigits == 0)
            number = u"#,###"_s;
        if (section.requiredDecimals + section.optionalDecimals > 0)
            number += u'.' + QString(section.requiredDecimals, u'0') + QString(section.optionalDecimals, u'#');
        // A lone '-' stays bare as the sign; any other literal is put in double quotes, so '¥0.00'
        // becomes '"¥"0.00'.
        auto quoted = [](const QString &literal) {
            if (literal.isEmpty() || literal == u"-"_s)
                return literal;
            return QString(u'"' + literal + u'"');
        };
        sections << quoted(section.prefix) + number + quoted(section.suffix);
    }
    return sections.join(u';');
}

QString formatStoredNumber(double value, QStringView pattern)
{
    const std::optional<Money> amount = Money::fromDoubleInRange(value);
    return amount ? formatNumber(*amount, pattern) : OutOfRange;
}

QString tickText(const QVariant &raw)
{
    return raw.toDouble() != 0 ? Tick : QString();
}

QString formatValue(const QVariant &raw, const QString &format)
{
    if (raw.isNull() || !raw.isValid())
        return {};
    if (format.isEmpty())
        return raw.toString();
    if (format == Tick)
        return tickText(raw);
    if (isNumberPattern(format)) {
        bool isNumber = false;
        const double number = raw.toDouble(&isNumber);
        // The ok flag keeps text such as '12abc' from showing as 0; such text shows as stored.
        if (!isNumber)
            return raw.toString();
        return formatStoredNumber(number, format);
    }
    // Any other format is taken as a date pattern; text that is no stored date shows unchanged.
    const QDateTime dateTime = Dates::dateTimeFromDbText(raw.toString());
    if (!dateTime.isValid())
        return raw.toString();
    return dateTime.toString(format);
}

} // namespace DisplayFormat
