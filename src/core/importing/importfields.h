#pragma once

#include "store/money.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reading the texts banks write into typed values, never through a float.
namespace ImportFields {

// "¥1,234.50", "RMB 88", "-88.00", "(88.00)", "88.00-", read as Money::fromString reads the rest:
// "1 234,50", "1,50", "(-5)", "-5-" and more than two decimals are not accepted; full-width digits
// and signs are read as their ASCII forms. Nothing when the text is not an amount.
std::optional<Money> parseAmount(QString text);
// "2024-05-03", "2024/5/3", "20240503", "2024.05.03", "2024年5月3日", each optionally with a time,
// and Excel's day numbers ("45415"). Invalid when not a date.
QDateTime parseDate(const QString &text);

} // namespace ImportFields

// Which column of the file holds what; -1 for none. Either `amount` (negative = money back) or
// `expense` / `income` (支出 / 收入) is used.
struct ColumnMapping
{
    int date = -1;
    int amount = -1;
    int expense = -1;
    int income = -1;
    int description = -1;
    int remark = -1;

    bool operator==(const ColumnMapping &) const = default;

    // The fields in the order date, amount, expense, income, description, remark.
    QList<int *> fields() { return { &date, &amount, &expense, &income, &description, &remark }; }

    // The first problem that keeps the mapping from being used, or nothing.
    std::optional<QString> problem() const;
    // Guessed from the headings banks commonly write.
    static ColumnMapping guess(const QStringList &headings);
};

// The mappings remembered per bank, in the file "ImportMapping.ini" of the layout folder "Cfg/".
// Headings are stored rather than positions, so a bank that moves its columns is still matched.
class MappingStore
{
public:
    static inline const QString FileName = QStringLiteral("ImportMapping.ini");

    explicit MappingStore(QString layoutFolder)
        : m_folder(std::move(layoutFolder))
    {
    }

    void save(const QString &name, const QStringList &headings, const ColumnMapping &mapping);
    // The mapping stored under `name`, placed on these headings; nothing when none is stored or a
    // stored heading is missing from the file.
    std::optional<ColumnMapping> load(const QString &name, const QStringList &headings) const;
    QStringList names() const;

private:
    QString path() const;
    QString m_folder;
};
