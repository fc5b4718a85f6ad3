#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

// An amount outside the range the program keeps (see Money::Limit), or a sum that would leave it.
class MoneyRangeError : public std::range_error
{
public:
    explicit MoneyRangeError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A plain decimal number as typed, for rates: an optional sign, digits and one decimal point; no
// exponent, separators, "nan" or "inf". Nothing for anything else.
std::optional<double> parseDecimal(QStringView text);

// An exact amount with four decimals, as the REAL columns hold them. Every sum and difference of
// amounts goes through this type, so a statement paid off to the cent leaves exactly zero.
class Money
{
public:
    static constexpr qint64 Scale = 10000;
    // No amount the program takes in may lie beyond ±10^12 yuan. Sums of such amounts stay far inside
    // the 64-bit range, and the arithmetic below still refuses to wrap around.
    static constexpr qint64 LimitYuan = 1'000'000'000'000;
    static constexpr qint64 Limit = LimitYuan * Scale;
    static inline const QString RangeText = QStringLiteral("金额超出范围（不能超过±1,000,000,000,000）");

    constexpr Money() = default;

    static constexpr Money fromUnits(qint64 units) { return Money(units); }
    static constexpr Money fromYuan(qint64 yuan) { return Money(yuan) * Scale; }
    // Rounds half away from zero to four decimals: 33.3 stored as 33.29999… reads as 33.3000.
    // A value that is not finite reads as 0 and one beyond the 64-bit range as its nearest end;
    // callers that take amounts in use fromDoubleInRange.
    static Money fromDouble(double value);
    // The same, or nothing when the value is not finite or beyond ±Limit.
    static std::optional<Money> fromDoubleInRange(double value);
    // Every amount typed or read from a file: digits with an optional sign and one decimal point,
    // thousands separators only in groups of three ("1,234.56"), surrounding blanks, at most
    // `decimals` decimals and nothing beyond ±Limit. "1,50", "1e5", "nan" and "" are refused.
    static std::optional<Money> fromString(QStringView text, int decimals = 2);

    constexpr qint64 units() const { return m_units; }
    double toDouble() const { return static_cast<double>(m_units) / Scale; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }
    constexpr bool isInRange() const { return m_units >= -Limit && m_units <= Limit; }

    // Plain decimal text with the given number of decimals (rounded half away from zero),
    // optionally with thousands separators: 1234.5 → "1234.50" or "1,234.50".
    QString toString(int decimals = 2, bool groupThousands = false) const;
    Money rounded(int decimals) const;
    // The amount times a factor (a fee rate, a point multiple), rounded to four decimals.
    Money multipliedBy(double factor) const;
    // The amount split into n equal parts, rounded half away from zero to the given decimals.
    Money dividedBy(qint64 parts, int decimals = 2) const;

    // Checked: a result outside the 64-bit range throws MoneyRangeError instead of wrapping around.
    // (One predictable branch; the engine's sums do not notice it.)
    constexpr Money operator-() const { return Money(0) - *this; }
    constexpr Money operator+(Money other) const
    {
        qint64 sum = 0;
        if (__builtin_add_overflow(m_units, other.m_units, &sum)) [[unlikely]]
            throwOverflow();
        return Money(sum);
    }
    constexpr Money operator-(Money other) const
    {
        qint64 difference = 0;
        if (__builtin_sub_overflow(m_units, other.m_units, &difference)) [[unlikely]]
            throwOverflow();
        return Money(difference);
    }
    constexpr Money operator*(qint64 factor) const
    {
        qint64 product = 0;
        if (__builtin_mul_overflow(m_units, factor, &product)) [[unlikely]]
            throwOverflow();
        return Money(product);
    }
    constexpr Money &operator+=(Money other) { return *this = *this + other; }
    constexpr Money &operator-=(Money other) { return *this = *this - other; }
    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(qint64 units) : m_units(units) {}
    [[noreturn]] static void throwOverflow();

    qint64 m_units = 0;
};
