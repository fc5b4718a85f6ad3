#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

// An exact amount with four decimals, as the REAL columns hold them. Every sum and difference of
// amounts goes through this type, so a statement paid off to the cent leaves exactly zero.
class Money
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Money() = default;

    static constexpr Money fromUnits(qint64 units) { return Money(units); }
    static constexpr Money fromYuan(qint64 yuan) { return Money(yuan * Scale); }
    // Rounds half away from zero to four decimals: 33.3 stored as 33.29999… reads as 33.3000.
    static Money fromDouble(double value);
    // Accepts "1234.5", "-0.01", "1,234.56" and surrounding blanks; no more than four decimals.
    static std::optional<Money> fromString(QStringView text);

    constexpr qint64 units() const { return m_units; }
    double toDouble() const { return static_cast<double>(m_units) / Scale; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }

    // Plain decimal text with the given number of decimals (rounded half away from zero),
    // optionally with thousands separators: 1234.5 → "1234.50" or "1,234.50".
    QString toString(int decimals = 2, bool groupThousands = false) const;
    Money rounded(int decimals) const;
    // The amount times a factor (a fee rate, a point multiple), rounded to four decimals.
    Money multipliedBy(double factor) const;
    // The amount split into n equal parts, rounded half away from zero to the given decimals.
    Money dividedBy(qint64 parts, int decimals = 2) const;

    constexpr Money operator-() const { return Money(-m_units); }
    constexpr Money operator+(Money other) const { return Money(m_units + other.m_units); }
    constexpr Money operator-(Money other) const { return Money(m_units - other.m_units); }
    constexpr Money operator*(qint64 factor) const { return Money(m_units * factor); }
    constexpr Money &operator+=(Money other) { m_units += other.m_units; return *this; }
    constexpr Money &operator-=(Money other) { m_units -= other.m_units; return *this; }
    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(qint64 units) : m_units(units) {}

    qint64 m_units = 0;
};
