/*
 * Saves and loads named column layouts in an INI file under m_folder, one settings group per
 * format name. Each role's column is stored as its trimmed heading text, or as "#" with a position
 * from 1 for an unnamed column, so a layout still applies after columns move. `matching` finds a
 * saved format whose headings equal a file's, and `placed` resolves a saved format's roles against
 * new headings. Roles pairs with ColumnMapping::fields() by index, so both lists must keep one
 * order.
 */
#include "importformats.h"

#include <QDir>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

// The keys of the roles, in the order of ColumnMapping's fields.
const QStringList Roles = { u"Date"_s, u"PostDate"_s, u"Amount"_s, u"Expense"_s, u"Income"_s, u"Description"_s,
    u"Remark"_s, u"Direction"_s, u"Currency"_s };

// A column without a heading is kept as "#" and its position from 1.
QString columnKey(const QStringList &headings, int column)
{
    // A column of -1 or out of range gives an empty key, which save writes and find reads back as
    // no column.
    if (column < 0 || column >= headings.size())
        return {};
    const QString heading = headings.at(column).trimmed();
    return heading.isEmpty() ? u"#"_s + QString::number(column + 1) : heading;
}

std::optional<int> columnOf(const QString &key, const QStringList &headings)
{
    // A "#n" key holds only while the heading at that position is still blank; otherwise it is
    // searched below as a literal heading.
    if (key.startsWith(u'#')) {
        bool ok = false;
        const int position = key.mid(1).toInt(&ok);
        if (ok && position >= 1 && position <= headings.size() && headings.at(position - 1).trimmed().isEmpty())
            return position - 1;
    }
    // The first equal heading wins, so duplicate headings resolve to the leftmost.
    for (int i = 0; i < headings.size(); ++i)
        if (headings.at(i).trimmed() == key)
            return i;
    return std::nullopt;
}

QStringList trimmed(const QStringList &texts)
{
    QStringList result;
    for (const QString &text : texts)
        result << text.trimmed();
    return result;
}

} // namespace

QString ImportFormats::path() const
{
    return m_folder + FileName;
}

void ImportFormats::save(const ImportFormat &format)
{
    QDir().mkpath(m_folder);
    QSettings settings(path(), QSettings::IniFormat);
    // Removing the group first drops keys of an earlier save under the same name.
    settings.remove(format.name);
    settings.beginGroup(format.name);
    settings.setValue(u"HeadingLine"_s, format.headingLine);
    settings.setValue(u"Headings"_s, trimmed(format.headings));
    settings.setValue(u"Sign"_s, int(format.sign));
    settings.setValue(u"DateOrder"_s, int(format.dateOrder));
    // fields() is not const, hence the copy.
    ColumnMapping mapping = format.mapping;
    const QList<int *> fields = mapping.fields();
    for (qsizetype i = 0; i < Roles.size(); ++i)
        settings.setValue(Roles.at(i), columnKey(format.headings, *fields.at(i)));
    settings.endGroup();
    settings.sync();
}

std::optional<ImportFormat> ImportFormats::find(const QString &name) const
{
    QSettings settings(path(), QSettings::IniFormat);
    if (name.isEmpty() || !settings.childGroups().contains(name))
        return std::nullopt;
    settings.beginGroup(name);
    ImportFormat format;
    format.name = name;
    format.headingLine = settings.value(u"HeadingLine"_s).toInt();
    format.headings = settings.value(u"Headings"_s).toStringList();
    const int sign = settings.value(u"Sign"_s).toInt();
    // A missing key reads as 0, Detect; numbers outside the enum also fall back to Detect.
    format.sign = sign >= 0 && sign <= 2 ? SignConvention(sign) : SignConvention::Detect;
    const int order = settings.value(u"DateOrder"_s).toInt();
    format.dateOrder = order >= 0 && order <= 2 ? DateOrder(order) : DateOrder::Detect;
    const QList<int *> fields = format.mapping.fields();
    // A missing key, or a heading no longer present, gives -1.
    for (qsizetype i = 0; i < Roles.size(); ++i) {
        const QString key = settings.value(Roles.at(i)).toString();
        *fields.at(i) = key.isEmpty() ? -1 : columnOf(key, format.headings).value_or(-1);
    }
    return format;
}

QStringList ImportFormats::names() const
{
    return QSettings(path(), QSettings::IniFormat).childGroups();
}

std::optional<ImportFormat> ImportFormats::matching(const QStringList &headings) const
{
    const QStringList wanted = trimmed(headings);
    for (const QString &name : names()) {
        std::optional<ImportFormat> format = find(name);
        // Exact, order-sensitive comparison of trimmed headings; the first group in childGroups
        // order wins.
        if (format && format->headings == wanted)
            return format;
    }
    return std::nullopt;
}

std::optional<ColumnMapping> ImportFormats::placed(const ImportFormat &format, const QStringList &headings)
{
    ColumnMapping from = format.mapping;
    ColumnMapping to;
    const QList<int *> source = from.fields();
    const QList<int *> target = to.fields();
    for (qsizetype i = 0; i < source.size(); ++i) {
        // Roles without a column are skipped; a single role whose key is absent fails the whole
        // placement. A format saved for "日期", "金额" placed onto "金额", "日期" gives date 1 and amount
        // 0.
        const QString key = columnKey(format.headings, *source.at(i));
        if (key.isEmpty())
            continue;
        const std::optional<int> column = columnOf(key, headings);
        if (!column)
            return std::nullopt;
        *target.at(i) = *column;
    }
    return to;
}
