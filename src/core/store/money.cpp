/*
 * Money keeps an amount as a 64-bit count of ten-thousandths; conversion from doubles and text,
 * display, rounding and splitting all work on that integer and round half away from zero through
 * divideRounded. fromDouble saturates at the 64-bit range, while fromDoubleInRange and fromString
 * give nothing for a value outside isInRange, and throwOverflow raises MoneyRangeError with
 * RangeText.
 */
#include "money.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

qint64 powerOfTen(int exponent)
{
    qint64 result = 1;
    while (exponent-- > 0)
        result *= 10;
    return result;
}

// Integer division rounding half away from zero.
qint64 divideRounded(qint64 numerator, qint64 denominator)
{
    const qint64 quotient = numerator / denominator;
    const qint64 remainder = numerator % denominator;
    // A half is found by doubling the remainder: 25/10 has quotient 2 and remainder 5, and 10 >=
    // 10 gives 3; -25/10 has quotient -2 and remainder -5, the signs differ, so -3.
    if (2 * std::llabs(remainder) >= std::llabs(denominator))
        return quotient + (((numerator < 0) != (denominator < 0)) ? -1 : 1);
    return quotient;
}

} // namespace

MoneyRangeError::MoneyRangeError(const QString &message)
    : std::range_error(message.toStdString())
    , m_message(message)
{
}

void Money::throwOverflow()
{
    throw MoneyRangeError(RangeText);
}

Money Money::fromDouble(double value)
{
    if (!std::isfinite(value))
        return Money();
    // llround is undefined beyond the 64-bit range.
    const double scaled = value * Scale;
    // 9.2e18 lies just under the qint64 maximum of about 9.22e18, so anything larger saturates
    // instead of reaching llround.
    if (scaled >= 9.2e18)
        return Money(std::numeric_limits<qint64>::max());
    if (scaled <= -9.2e18)
        return Money(std::numeric_limits<qint64>::min());
    return Money(std::llround(scaled));
}

std::optional<Money> Money::fromDoubleInRange(double value)
{
    // The 0.00005 slack lets a value that rounds onto the limit get through; isInRange then
    // decides on the rounded units.
    if (!std::isfinite(value) || std::abs(value) > double(LimitYuan) + 0.00005)
        return std::nullopt;
    const Money money = fromDouble(value);
    return money.isInRange() ? std::optional<Money>(money) : std::nullopt;
}

std::optional<Money> Money::fromString(QStringView text, int decimals)
{
    static const QRegularExpression shape(u"^([+-]?)([0-9]{1,3}(?:,[0-9]{3})+|[0-9]*)(?:\\.([0-9]*))?$"_s);
    const QRegularExpressionMatch match = shape.match(text.trimmed().toString());
    if (!match.hasMatch())
        return std::nullopt;
    QString whole = match.captured(2);
    whole.remove(u',');
    const QString fraction = match.captured(3);
    // Extra fraction digits are refused, not rounded: with decimals 2, "1.234" fails. At most 14
    // whole digits keeps the multiplication below from overflowing.
    if ((whole.isEmpty() && fraction.isEmpty()) || fraction.size() > std::clamp(decimals, 0, 4) || whole.size() > 14)
        return std::nullopt;
    const qint64 units = whole.toLongLong() * Scale
            + (fraction.isEmpty() ? 0 : fraction.toLongLong() * powerOfTen(4 - int(fraction.size())));
    const Money money(match.captured(1) == u"-"_s ? -units : units);
    if (!money.isInRange())
        return std::nullopt;
    return money;
}

std::optional<double> parseDecimal(QStringView text)
{
    static const QRegularExpression shape(u"^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"_s);
    const QString trimmed = text.trimmed().toString();
    if (!shape.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString Money::toString(int decimals, bool groupThousands) const
{
    decimals = std::clamp(decimals, 0, 4);
    // With decimals 2, 12345678 units divide by 100 to 123457 and print as 1234.57; the sign comes
    // from the rounded value, so an amount that rounds to zero prints without a minus.
    const qint64 scaled = divideRounded(m_units, powerOfTen(4 - decimals));
    const qint64 divisor = powerOfTen(decimals);
    const qint64 magnitude = std::llabs(scaled);
    QString whole = QString::number(magnitude / divisor);
    if (groupThousands) {
        // Commas go in from the right: "1234567" takes one at 4, then at 1, giving "1,234,567".
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, u',');
    }
    QString result = scaled < 0 ? u"-"_s + whole : whole;
    if (decimals > 0)
        result += u'.' + QString::number(magnitude % divisor).rightJustified(decimals, u'0');
    return result;
}

Money Money::rounded(int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    const qint64 step = powerOfTen(4 - decimals);
    return Money(divideRounded(m_units, step) * step);
}

Money Money::multipliedBy(double factor) const
{
    return fromDouble(toDouble() * factor);
}

Money Money::dividedBy(qint64 parts, int decimals) const
{
    if (parts == 0)
        return Money();
    decimals = std::clamp(decimals, 0, 4);
    const qint64 step = powerOfTen(4 - decimals);
    // Dividing by parts * step at once rounds each share to whole steps: 10000 units in 3 parts at
    // 2 decimals gives 10000/300, which rounds to 33, times 100 makes 3300.
    return Money(divideRounded(m_units, parts * step) * step);
}
