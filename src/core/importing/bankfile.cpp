#include "bankfile.h"

#include <zip.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QString decode(const QByteArray &data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(data.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    // Chinese banks export in GB18030 (or its subset GBK) when the text is not UTF-8.
    QStringDecoder gb("GB18030");
    if (!gb.isValid())
        fail(u"无法识别文件的编码（需要 UTF-8 或 GB18030）。"_s);
    return gb.decode(data);
}

bool isBlank(const QStringList &fields)
{
    for (const QString &field : fields)
        if (!field.trimmed().isEmpty())
            return false;
    return true;
}

BankTable tableOf(const QList<QStringList> &lines, const QList<int> &numbers)
{
    BankTable table;
    bool headed = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isBlank(lines.at(i)))
            continue;
        QStringList fields;
        for (const QString &field : lines.at(i))
            fields << field.trimmed();
        if (!headed) {
            table.headings = fields;
            headed = true;
            continue;
        }
        table.rows << fields;
        table.lineNumbers << numbers.at(i);
    }
    if (!headed)
        fail(u"文件中没有数据。"_s);
    return table;
}

// "AB12" → 27 (0-based column).
int columnOf(QStringView reference)
{
    int column = 0;
    for (const QChar c : reference) {
        if (!c.isLetter())
            break;
        column = column * 26 + (c.toUpper().unicode() - 'A' + 1);
    }
    return column - 1;
}

// An open workbook archive, closed on every path.
class Archive
{
public:
    explicit Archive(const QString &path)
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    }
    ~Archive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool isOpen() const { return m_zip != nullptr; }

    QByteArray entry(const QString &name, bool required)
    {
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (index < 0 || zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) != 0) {
            if (required)
                fail(u"不是有效的 Excel 工作簿（缺少 "_s + name + u"）。"_s);
            return {};
        }
        // A bank export is small; a part claiming more is not one.
        constexpr zip_uint64_t Largest = 512 * 1024 * 1024;
        zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file || !(stat.valid & ZIP_STAT_SIZE) || stat.size > Largest) {
            if (file)
                zip_fclose(file);
            fail(u"无法读取 Excel 工作簿中的 "_s + name + u"。"_s);
        }
        QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
        const zip_int64_t read = zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        if (read < 0 || zip_uint64_t(read) != stat.size)
            fail(u"无法读取 Excel 工作簿中的 "_s + name + u"。"_s);
        return data;
    }

private:
    zip_t *m_zip = nullptr;
};

// The text of a <si> or inline <is>: every <t> inside, rich-text runs included.
QString stringItem(QXmlStreamReader &xml, QStringView end)
{
    QString text;
    while (xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isEndElement() && xml.name() == end)
            break;
        if (xml.isStartElement() && xml.name() == u"t"_s)
            text += xml.readElementText();
        if (xml.isStartElement() && xml.name() == u"rPh"_s)
            xml.skipCurrentElement(); // phonetic hints are not part of the text
    }
    return text;
}

QString firstSheetPath(Archive &zip)
{
    const QByteArray workbook = zip.entry(u"xl/workbook.xml"_s, false);
    const QByteArray relations = zip.entry(u"xl/_rels/workbook.xml.rels"_s, false);
    QString relationId;
    QXmlStreamReader wb(workbook);
    while (!wb.atEnd() && relationId.isEmpty()) {
        if (wb.readNext() == QXmlStreamReader::StartElement && wb.name() == u"sheet"_s) {
            for (const QXmlStreamAttribute &attribute : wb.attributes())
                if (attribute.name() == u"id"_s)
                    relationId = attribute.value().toString();
        }
    }
    QXmlStreamReader rels(relations);
    while (!relationId.isEmpty() && !rels.atEnd()) {
        if (rels.readNext() == QXmlStreamReader::StartElement && rels.name() == u"Relationship"_s
            && rels.attributes().value(u"Id"_s) == relationId) {
            QString target = rels.attributes().value(u"Target"_s).toString();
            if (target.startsWith(u'/'))
                return target.mid(1);
            return u"xl/"_s + target;
        }
    }
    return u"xl/worksheets/sheet1.xml"_s;
}

} // namespace

namespace BankFile {

QList<QStringList> splitCsv(const QString &text)
{
    // The separator is the one the first line uses most: banks write commas, some tabs.
    const QString firstLine = text.section(u'\n', 0, 0);
    const QChar separator = firstLine.count(u'\t') > firstLine.count(u',') ? u'\t' : u',';
    QList<QStringList> lines;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == separator) {
            fields << field;
            field.clear();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            fields << field;
            lines << fields;
            fields.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !fields.isEmpty()) {
        fields << field;
        lines << fields;
    }
    return lines;
}

BankTable readCsv(const QByteArray &data)
{
    const QString text = decode(data);
    // Line numbers count physical lines, so a quoted line break moves the following numbers on.
    QList<QStringList> lines;
    QList<int> numbers;
    int line = 1;
    const QList<QStringList> records = splitCsv(text);
    for (const QStringList &record : records) {
        lines << record;
        numbers << line;
        int breaks = 0;
        for (const QString &field : record)
            breaks += int(field.count(u'\n'));
        line += 1 + breaks;
    }
    return tableOf(lines, numbers);
}

BankTable readXlsx(const QString &path)
{
    Archive zip(path);
    if (!zip.isOpen())
        fail(u"无法打开 Excel 工作簿: "_s + QFileInfo(path).fileName());

    QStringList shared;
    QXmlStreamReader strings(zip.entry(u"xl/sharedStrings.xml"_s, false));
    while (!strings.atEnd()) {
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"si"_s)
            shared << stringItem(strings, u"si");
    }

    QXmlStreamReader sheet(zip.entry(firstSheetPath(zip), true));
    QList<QStringList> lines;
    QList<int> numbers;
    QStringList current;
    int rowNumber = 0;
    QString reference, type, value;
    while (!sheet.atEnd()) {
        sheet.readNext();
        if (sheet.isStartElement()) {
            if (sheet.name() == u"row"_s) {
                current.clear();
                const int r = sheet.attributes().value(u"r"_s).toInt();
                rowNumber = r > 0 ? r : rowNumber + 1;
            } else if (sheet.name() == u"c"_s) {
                reference = sheet.attributes().value(u"r"_s).toString();
                type = sheet.attributes().value(u"t"_s).toString();
                value.clear();
            } else if (sheet.name() == u"v"_s) {
                value = sheet.readElementText();
            } else if (sheet.name() == u"is"_s) {
                value = stringItem(sheet, u"is");
            }
        } else if (sheet.isEndElement()) {
            if (sheet.name() == u"c"_s) {
                const int column = reference.isEmpty() ? int(current.size()) : columnOf(reference);
                if (column < 0 || column > 16383)
                    continue;
                while (current.size() <= column)
                    current << QString();
                if (type == u"s"_s) {
                    bool ok = false;
                    const int index = value.toInt(&ok);
                    current[column] = ok && index >= 0 && index < shared.size() ? shared.at(index) : QString();
                } else {
                    current[column] = value;
                }
            } else if (sheet.name() == u"row"_s) {
                lines << current;
                numbers << rowNumber;
            }
        }
    }
    if (sheet.hasError())
        fail(u"Excel 工作簿内容有误: "_s + sheet.errorString());
    return tableOf(lines, numbers);
}

BankTable read(const QString &path)
{
    if (path.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
        return readXlsx(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(u"无法打开文件: "_s + QFileInfo(path).fileName());
    return readCsv(file.readAll());
}

} // namespace BankFile
