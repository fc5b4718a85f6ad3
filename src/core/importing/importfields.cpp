#include "importfields.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace ImportFields {

std::optional<Money> parseAmount(QString text)
{
    text = text.normalized(QString::NormalizationForm_KC); // full-width digits, signs and ￥
    text.remove(u' ');
    text.remove(u'\u00A0');
    for (const QString &mark : { u"RMB"_s, u"CNY"_s, u"人民币"_s, u"元"_s, u"¥"_s, u"￥"_s })
        text.remove(mark, Qt::CaseInsensitive);
    // Accounting styles put the minus after the amount or the amount in parentheses; either
    // replaces the sign, so "(-5)" and "-5-" are no amounts.
    bool negative = false;
    if (text.startsWith(u'(') && text.endsWith(u')')) {
        negative = true;
        text = text.mid(1, text.size() - 2);
    } else if (text.endsWith(u'-')) {
        negative = true;
        text.chop(1);
    }
    if (negative && (text.startsWith(u'-') || text.startsWith(u'+')))
        return std::nullopt;
    const std::optional<Money> value = Money::fromString(text);
    return value && negative ? std::optional(-*value) : value;
}

QDateTime parseDate(const QString &input)
{
    QString text = input.normalized(QString::NormalizationForm_KC).trimmed();
    if (text.isEmpty())
        return {};
    // Excel counts days from 1899-12-30; a fraction is the time of day.
    static const QRegularExpression serial(u"^(\\d{5})(\\.\\d+)?$"_s);
    if (const auto match = serial.match(text); match.hasMatch()) {
        const QDate day = QDate(1899, 12, 30).addDays(match.captured(1).toLongLong());
        int seconds = 0;
        if (!match.captured(2).isEmpty())
            seconds = int(qRound(match.captured(2).toDouble() * 86400)) % 86400;
        return QDateTime(day, QTime(0, 0).addSecs(seconds));
    }
    static const QRegularExpression pattern(
        u"^(\\d{4})(?:[-/.年](\\d{1,2})[-/.月](\\d{1,2})日?|(\\d{2})(\\d{2}))(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"_s);
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    const int year = match.captured(1).toInt();
    const int month = (match.captured(2).isEmpty() ? match.captured(4) : match.captured(2)).toInt();
    const int day = (match.captured(3).isEmpty() ? match.captured(5) : match.captured(3)).toInt();
    const QDate date(year, month, day);
    if (!date.isValid())
        return {};
    QTime time(0, 0);
    if (!match.captured(6).isEmpty()) {
        time = QTime(match.captured(6).toInt(), match.captured(7).toInt(), match.captured(8).toInt());
        if (!time.isValid())
            return {};
    }
    return QDateTime(date, time);
}

} // namespace ImportFields

std::optional<QString> ColumnMapping::problem() const
{
    if (date < 0)
        return u"请选择交易日期所在的列!"_s;
    if (amount < 0 && expense < 0 && income < 0)
        return u"请选择金额所在的列（或支出/收入列）!"_s;
    return std::nullopt;
}

ColumnMapping ColumnMapping::guess(const QStringList &headings)
{
    // The first heading that names a role wins; earlier names in each list are the surer ones.
    const auto find = [&](std::initializer_list<const char16_t *> names, const ColumnMapping &taken) {
        for (const char16_t *name : names) {
            for (int i = 0; i < headings.size(); ++i) {
                const QString heading = headings.at(i).trimmed();
                if (heading.contains(QStringView(name))
                    && !QList<int> { taken.date, taken.amount, taken.expense, taken.income, taken.description,
                        taken.remark }
                           .contains(i))
                    return i;
            }
        }
        return -1;
    };
    ColumnMapping mapping;
    mapping.date = find({ u"交易日期", u"交易日", u"记账日期", u"入账日期", u"日期", u"交易时间" }, mapping);
    mapping.expense = find({ u"支出", u"借方" }, mapping);
    mapping.income = find({ u"收入", u"存入", u"贷方" }, mapping);
    if (mapping.expense < 0 && mapping.income < 0)
        mapping.amount = find({ u"交易金额", u"入账金额", u"记账金额", u"金额" }, mapping);
    mapping.description
        = find({ u"交易摘要", u"摘要", u"商户名称", u"交易描述", u"交易说明", u"商户", u"描述", u"说明" }, mapping);
    mapping.remark = find({ u"备注", u"附言", u"用途" }, mapping);
    return mapping;
}

namespace {

const QStringList Roles = { u"Date"_s, u"Amount"_s, u"Expense"_s, u"Income"_s, u"Description"_s, u"Remark"_s };

} // namespace

QString MappingStore::path() const
{
    return m_folder + FileName;
}

void MappingStore::save(const QString &name, const QStringList &headings, const ColumnMapping &mapping)
{
    QDir().mkpath(m_folder);
    QSettings settings(path(), QSettings::IniFormat);
    settings.beginGroup(name.isEmpty() ? u"默认"_s : name);
    ColumnMapping copy = mapping;
    const QList<int *> fields = copy.fields();
    for (qsizetype i = 0; i < Roles.size(); ++i) {
        const int column = *fields.at(i);
        settings.setValue(Roles.at(i), column >= 0 && column < headings.size() ? headings.at(column) : QString());
    }
    settings.endGroup();
    settings.sync();
}

std::optional<ColumnMapping> MappingStore::load(const QString &name, const QStringList &headings) const
{
    QSettings settings(path(), QSettings::IniFormat);
    const QString group = name.isEmpty() ? u"默认"_s : name;
    if (!settings.childGroups().contains(group))
        return std::nullopt;
    settings.beginGroup(group);
    ColumnMapping mapping;
    const QList<int *> fields = mapping.fields();
    for (qsizetype i = 0; i < Roles.size(); ++i) {
        const QString heading = settings.value(Roles.at(i)).toString();
        if (heading.isEmpty())
            continue;
        const int column = int(headings.indexOf(heading));
        if (column < 0)
            return std::nullopt;
        *fields.at(i) = column;
    }
    return mapping;
}

QStringList MappingStore::names() const
{
    return QSettings(path(), QSettings::IniFormat).childGroups();
}
