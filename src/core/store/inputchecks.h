#pragma once

#include "clock.h"

#include <QDate>
#include <QString>

#include <initializer_list>
#include <optional>

// Checks of what the user enters, shared by every service that stores it, so a dialog, `lumocard`
// and the import refuse the same values with the same words.
namespace InputChecks {

// The widths the dialogs' fields allow, by kind of field.
constexpr int TitleLength = 100;
constexpr int RemarkLength = 255;
constexpr int NameLength = 50;

// A record's date lies between 1900-01-01 and a year after today: a later one is a typing slip (2042
// for 2024) or a misread cell, and would stay out of every statement.
bool dateInRange(const QDate &date, const QDate &today = Clock::today());
// "<caption>不能晚于<latest>（输入的是<date>）" or "…不能早于1900-01-01…"; nothing when in range.
std::optional<QString> dateOutOfRange(const QString &caption, const QDate &date, const QDate &today = Clock::today());

struct TextField
{
    QString caption;
    QString text;
    int maxLength;
};
// "<caption>不能超过<n>个字符" for the first field longer than its width; nothing when all fit.
std::optional<QString> textTooLong(std::initializer_list<TextField> fields);

} // namespace InputChecks
