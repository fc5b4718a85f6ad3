#include "bankfile.h"

#include "importfields.h"

#include <freexl.h>
#include <zip.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace BankFile;

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024)) + u" MB"_s;
}

QString atLine(int line)
{
    return u"第 "_s + QString::number(line) + u" 行"_s;
}

// Without a line (a workbook's text read before its row is known) the message names the workbook.
QString cellTooLong(std::optional<int> line = std::nullopt)
{
    return (line ? atLine(*line) : u"Excel 工作簿中"_s) + u"有单元格超过 "_s + QString::number(MaxCellText)
        + u" 个字符，无法导入。"_s;
}

// Only a regular file has an end: a device, a FIFO or a directory is refused before it is opened
// (opening a FIFO would wait for a writer).
void checkIsRegularFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        fail(u"文件不存在: "_s + info.fileName());
    if (!info.isFile())
        fail(u"不是普通文件，无法导入: "_s + info.fileName());
    if (info.size() > MaxUnpacked)
        fail(u"文件超过 "_s + megabytes(MaxUnpacked) + u"，无法导入: "_s + info.fileName());
}

// Gathers the records of a file into a table (the heading is found at the end), trimmed, and counts
// what they hold in memory against the limits.
class TableBuilder
{
public:
    void add(int line, const QStringList &fields)
    {
        bool blank = true;
        for (const QString &field : fields)
            blank = blank && field.trimmed().isEmpty();
        if (blank) {
            m_table.blankLines << line;
            return;
        }
        QStringList trimmed;
        trimmed.reserve(fields.size());
        charge(RowBytes);
        for (const QString &field : fields) {
            trimmed << field.trimmed();
            charge(bytesOf(trimmed.constLast()));
        }
        if (m_table.rows.size() >= MaxRows)
            fail(u"文件超过 "_s + QString::number(MaxRows) + u" 行，无法导入。"_s);
        m_widest = std::max(m_widest, trimmed.size());
        m_table.rows << trimmed;
        m_table.lineNumbers << line;
    }

    // The number of fields of the widest record so far: the shape of the table's rows.
    std::optional<qsizetype> widestRecord() const
    {
        return m_table.rows.isEmpty() ? std::nullopt : std::optional(m_widest);
    }

    // A line that cannot be read is left out of the rows.
    void refuse(int line, const QString &reason) { m_table.refused.append({ line, reason }); }

    // Counts what a text read from the file holds in memory.
    void charge(qint64 bytes)
    {
        m_bytes += bytes;
        if (m_bytes > MaxTableBytes)
            fail(u"文件内容超过 "_s + megabytes(MaxTableBytes) + u"，无法导入。"_s);
    }
    static qint64 bytesOf(const QString &text)
    {
        // The string itself, and its block with header and allocator overhead when it has one.
        return qint64(sizeof(QString)) + (text.isEmpty() ? 0 : 32 + 2 * text.size());
    }

    BankTable finish()
    {
        if (m_table.rows.isEmpty())
            fail(u"文件中没有数据。"_s);
        setHeadingLine(m_table, likeliestHeading(m_table));
        return std::move(m_table);
    }

private:
    static constexpr qint64 RowBytes = 64; // a row's list and its block

    // The line among the first ones whose cells best match known headings; the first line when
    // none matches any.
    static int likeliestHeading(const BankTable &table)
    {
        int best = table.lineNumbers.constFirst();
        int bestScore = 0;
        for (qsizetype i = 0; i < table.rows.size() && i < HeadingSearchLines; ++i) {
            const int score = ColumnMapping::headingScore(table.rows.at(i));
            if (score > bestScore) {
                bestScore = score;
                best = table.lineNumbers.at(i);
            }
        }
        return best;
    }

    BankTable m_table;
    qsizetype m_widest = 0;
    qint64 m_bytes = 0;
};

// ---- CSV -----------------------------------------------------------------------------------------

// The physical lines of a CSV file, without their line ends; a line past MaxLineBytes is refused.
class LineReader
{
public:
    explicit LineReader(QIODevice &device)
        : m_device(device)
    {
    }

    // False at the end of the file.
    bool next(QByteArray &line)
    {
        if (m_device.atEnd())
            return false;
        line = m_device.readLine(MaxLineBytes + 2);
        ++m_number;
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > MaxLineBytes)
            fail(atLine(m_number) + u"超过 "_s + megabytes(MaxLineBytes) + u"，无法导入。"_s);
        if (m_number == 1 && line.startsWith("\xEF\xBB\xBF")) {
            line.remove(0, 3);
            m_byteOrderMark = true;
        }
        return true;
    }

    int number() const { return m_number; }
    bool hadByteOrderMark() const { return m_byteOrderMark; }

private:
    QIODevice &m_device;
    int m_number = 0;
    bool m_byteOrderMark = false;
};

enum class Encoding { Utf8, Gb18030 };

QStringDecoder decoderFor(Encoding encoding)
{
    // Stateless: a sequence left unfinished at the end of a line is an error, not carried on.
    if (encoding == Encoding::Utf8)
        return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return QStringDecoder("GB18030", QStringDecoder::Flag::Stateless);
}

bool isAscii(const QByteArray &line)
{
    for (const char c : line)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

// The line in the encoding; nothing when its bytes are not valid in it.
std::optional<QString> decoded(Encoding encoding, const QByteArray &line)
{
    if (isAscii(line))
        return QString::fromLatin1(line); // the same in both encodings
    QStringDecoder decoder = decoderFor(encoding);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(line);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// UTF-8 when the file says so (a byte order mark) or is UTF-8 throughout; GB18030 when it is that
// and shows no sign of UTF-8; UTF-8 with its bad lines refused one by one when most lines read as
// UTF-8. Guessing another encoding for the whole file because of one bad byte would garble every
// line instead of one.
Encoding encodingOf(QIODevice &device)
{
    LineReader lines(device);
    QByteArray line;
    int invalidUtf8 = 0;
    int validUtf8 = 0;
    bool utf8Text = false;
    bool gb18030 = true;
    while (lines.next(line)) {
        if (decoded(Encoding::Utf8, line)) {
            ++validUtf8;
            utf8Text = utf8Text || !isAscii(line);
        } else {
            ++invalidUtf8;
        }
        gb18030 = gb18030 && decoded(Encoding::Gb18030, line);
    }
    if (lines.hadByteOrderMark() || invalidUtf8 == 0)
        return Encoding::Utf8;
    if (gb18030 && !utf8Text)
        return Encoding::Gb18030;
    if (invalidUtf8 < validUtf8)
        return Encoding::Utf8;
    fail(u"文件编码无法识别（需要 UTF-8 或 GB18030）。"_s);
}

// One CSV record as its lines come in: a quoted field may run over several lines.
class CsvRecord
{
public:
    enum class State { Complete, Open, Overflow };

    explicit CsvRecord(QChar separator)
        : m_separator(separator)
    {
    }

    bool isEmpty() const { return m_lines.isEmpty(); }
    int firstLine() const { return m_lines.constFirst().first; }
    // The lines taken in so far, the first one included.
    const QList<std::pair<int, QString>> &lines() const { return m_lines; }
    const QStringList &fields() const { return m_fields; }

    // Takes in the next line. Overflow: a field grew past MaxCellText, or the lines of a quoted
    // field past MaxLineBytes.
    State feed(int number, const QString &text)
    {
        m_lines.append({ number, text });
        m_size += text.size();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (m_quoted) {
                if (c != u'"') {
                    m_field += c;
                } else if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    m_field += u'"';
                    ++i;
                } else {
                    m_quoted = false;
                }
            } else if (c == u'"') {
                m_quoted = true;
            } else if (c == m_separator) {
                m_fields << m_field;
                m_field.clear();
            } else {
                m_field += c;
            }
            if (m_field.size() > MaxCellText)
                return State::Overflow;
        }
        if (m_quoted) {
            m_field += u'\n';
            return m_size > MaxLineBytes ? State::Overflow : State::Open;
        }
        m_fields << m_field;
        return State::Complete;
    }

    void clear()
    {
        m_lines.clear();
        m_fields.clear();
        m_field.clear();
        m_quoted = false;
        m_size = 0;
    }

private:
    QChar m_separator;
    QList<std::pair<int, QString>> m_lines;
    QStringList m_fields;
    QString m_field;
    bool m_quoted = false;
    qint64 m_size = 0;
};

// Reads the records of the decoded lines into the table. A quote left open is reported at its
// line, and the lines after it are read again on their own rather than swallowed.
class CsvParser
{
public:
    explicit CsvParser(TableBuilder &table)
        : m_table(table)
    {
    }

    void line(int number, const QString &text)
    {
        m_queue.emplace_back(number, text);
        readQueue();
    }

    void refuse(int number, const QString &reason)
    {
        // A line that cannot be decoded also ends a quoted field running over it.
        finish();
        m_table.refuse(number, reason);
    }

    void finish()
    {
        while (m_record && !m_record->isEmpty()) {
            restartAfterUnbalancedQuote();
            readQueue();
        }
    }

private:
    void readQueue()
    {
        while (!m_queue.empty()) {
            const auto [number, text] = m_queue.front();
            m_queue.pop_front();
            feed(number, text);
        }
    }

    void feed(int number, const QString &text)
    {
        // The separator is the one the first line with any uses most: banks write commas, some
        // tabs; a title above the heading has neither.
        if (!m_separator && (text.contains(u',') || text.contains(u'\t'))) {
            m_separator = text.count(u'\t') > text.count(u',') ? u'\t' : u',';
            if (m_record && m_record->isEmpty())
                m_record.reset();
        }
        if (!m_record)
            m_record.emplace(m_separator.value_or(u','));
        switch (m_record->feed(number, text)) {
        case CsvRecord::State::Open:
            return;
        case CsvRecord::State::Overflow:
            if (m_record->lines().size() == 1)
                fail(cellTooLong(number));
            restartAfterUnbalancedQuote();
            return;
        case CsvRecord::State::Complete:
            // A quote that runs over lines and ends in a record of another shape than the table's
            // was never closed where it should have been: it opened on the first line.
            if (m_record->lines().size() > 1 && m_table.widestRecord()
                && m_record->fields().size() != *m_table.widestRecord()) {
                restartAfterUnbalancedQuote();
                return;
            }
            m_table.add(m_record->firstLine(), m_record->fields());
            m_record->clear();
            return;
        }
    }

    // The lines after the one that opened the quote are read again on their own.
    void restartAfterUnbalancedQuote()
    {
        const QList<std::pair<int, QString>> lines = m_record->lines();
        m_record->clear();
        m_table.refuse(lines.constFirst().first, u"引号不成对"_s);
        m_queue.insert(m_queue.begin(), lines.cbegin() + 1, lines.cend());
    }

    TableBuilder &m_table;
    std::optional<QChar> m_separator;
    std::optional<CsvRecord> m_record;
    std::deque<std::pair<int, QString>> m_queue;
};

// ---- xlsx ----------------------------------------------------------------------------------------

// "AB12" → 27 (0-based column); nothing for a reference without a column or past XFD, the last
// column a workbook can have.
std::optional<int> columnOf(QStringView reference)
{
    constexpr int LastColumn = 16384; // XFD
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        const char16_t upper = c.toUpper().unicode();
        if (upper < u'A' || upper > u'Z')
            break;
        if (++letters > 3)
            return std::nullopt;
        column = column * 26 + (upper - u'A' + 1);
    }
    if (letters == 0 || column > LastColumn)
        return std::nullopt;
    return column - 1;
}

// One part of the workbook read as it inflates. The inflated bytes of all parts count against
// MaxUnpacked (the sizes the archive declares are not trusted), and a run of text longer than any
// cell could hold is refused before the XML reader gathers it.
class PartDevice final : public QIODevice
{
public:
    PartDevice(zip_file_t *file, qint64 &unpacked, QString name)
        : m_file(file)
        , m_unpacked(unpacked)
        , m_name(std::move(name))
    {
        open(QIODevice::ReadOnly);
    }
    ~PartDevice() override { zip_fclose(m_file); }

    bool isSequential() const override { return true; }
    // Why reading stopped short, or empty.
    QString problem() const { return m_problem; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (!m_problem.isEmpty())
            return -1;
        const zip_int64_t read = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (read < 0)
            return stop(u"无法读取 Excel 工作簿中的 "_s + m_name + u"。"_s);
        m_unpacked += read;
        if (m_unpacked > MaxUnpacked)
            return stop(u"Excel 工作簿解压后超过 "_s + megabytes(MaxUnpacked) + u"，无法导入。"_s);
        for (zip_int64_t i = 0; i < read; ++i) {
            if (data[i] == '<' || data[i] == '>')
                m_run = 0;
            else if (++m_run > MaxLineBytes)
                return stop(cellTooLong());
        }
        return read;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 stop(const QString &problem)
    {
        m_problem = problem;
        return -1;
    }

    zip_file_t *m_file;
    qint64 &m_unpacked;
    QString m_name;
    QString m_problem;
    qint64 m_run = 0;
};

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

    // The part to read from; nothing when the archive has no such part and it is not required.
    std::unique_ptr<PartDevice> part(const QString &name, bool required)
    {
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
        if (index < 0) {
            if (required)
                fail(u"不是有效的 Excel 工作簿（缺少 "_s + name + u"）。"_s);
            return nullptr;
        }
        zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file)
            fail(u"无法读取 Excel 工作簿中的 "_s + name + u"。"_s);
        return std::make_unique<PartDevice>(file, m_unpacked, name);
    }

private:
    zip_t *m_zip = nullptr;
    qint64 m_unpacked = 0;
};

// Fails with the reason a part could not be read to its end.
void checkRead(const QXmlStreamReader &xml, const PartDevice &part)
{
    if (!part.problem().isEmpty())
        fail(part.problem());
    if (xml.hasError())
        fail(u"Excel 工作簿内容有误: "_s + xml.errorString());
}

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
        if (text.size() > MaxCellText)
            fail(cellTooLong());
    }
    return text;
}

QString firstSheetPath(Archive &zip)
{
    QString relationId;
    if (const auto workbook = zip.part(u"xl/workbook.xml"_s, false)) {
        QXmlStreamReader wb(workbook.get());
        while (!wb.atEnd() && relationId.isEmpty()) {
            if (wb.readNext() == QXmlStreamReader::StartElement && wb.name() == u"sheet"_s) {
                for (const QXmlStreamAttribute &attribute : wb.attributes())
                    if (attribute.name() == u"id"_s)
                        relationId = attribute.value().toString();
            }
        }
        checkRead(wb, *workbook);
    }
    const auto relations = relationId.isEmpty() ? nullptr : zip.part(u"xl/_rels/workbook.xml.rels"_s, false);
    if (relations) {
        QXmlStreamReader rels(relations.get());
        while (!rels.atEnd()) {
            if (rels.readNext() == QXmlStreamReader::StartElement && rels.name() == u"Relationship"_s
                && rels.attributes().value(u"Id"_s) == relationId) {
                const QString target = rels.attributes().value(u"Target"_s).toString();
                if (target.startsWith(u'/'))
                    return target.mid(1);
                return u"xl/"_s + target;
            }
        }
        checkRead(rels, *relations);
    }
    return u"xl/worksheets/sheet1.xml"_s;
}

QStringList sharedStrings(Archive &zip, TableBuilder &table)
{
    QStringList shared;
    const auto part = zip.part(u"xl/sharedStrings.xml"_s, false);
    if (!part)
        return shared;
    QXmlStreamReader strings(part.get());
    while (!strings.atEnd()) {
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"si"_s) {
            shared << stringItem(strings, u"si");
            table.charge(TableBuilder::bytesOf(shared.constLast()));
        }
    }
    checkRead(strings, *part);
    return shared;
}

// The columns a row may use: as many as the sheet declares ("A1:F200"), at most MaxColumns. A
// declared single cell is what some writers put for any sheet, so it limits nothing.
int columnLimit(QStringView dimension)
{
    const qsizetype colon = dimension.indexOf(u':');
    if (colon < 0)
        return MaxColumns;
    const std::optional<int> last = columnOf(dimension.mid(colon + 1));
    return last ? std::min(*last + 1, MaxColumns) : MaxColumns;
}

// A number cell as the spreadsheet meant it: 12.3 stored as 12.300000000000001 reads as "12.3".
QString numberText(const QString &value)
{
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    return isNumber ? QString::number(number, 'g', 15) : value;
}

// ---- xls -----------------------------------------------------------------------------------------

// An open Excel 97-2003 workbook, closed on every path.
class XlsWorkbook
{
public:
    explicit XlsWorkbook(const QString &path)
    {
        if (freexl_open(QFile::encodeName(path).constData(), &m_handle) != FREEXL_OK) {
            close();
            fail(u"无法读取 Excel 97-2003 工作簿（文件已损坏或已加密）: "_s + QFileInfo(path).fileName());
        }
    }
    ~XlsWorkbook() { close(); }
    XlsWorkbook(const XlsWorkbook &) = delete;
    XlsWorkbook &operator=(const XlsWorkbook &) = delete;

    const void *handle() const { return m_handle; }

private:
    void close()
    {
        if (m_handle)
            freexl_close(m_handle);
        m_handle = nullptr;
    }
    const void *m_handle = nullptr;
};

// A cell as text, numbers as the spreadsheet meant them.
QString xlsCellText(const FreeXL_CellValue &cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return QString::number(cell.value.double_value, 'g', 15);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return QString::fromUtf8(cell.value.text_value);
    default:
        return {};
    }
}

} // namespace

namespace BankFile {

BankTable readXls(const QString &path)
{
    checkIsRegularFile(path);
    XlsWorkbook workbook(path);
    const auto broken = [&] { fail(u"Excel 97-2003 工作簿内容有误: "_s + QFileInfo(path).fileName()); };
    unsigned int sheets = 0;
    if (freexl_get_info(workbook.handle(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        broken();
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (freexl_select_active_worksheet(workbook.handle(), 0) != FREEXL_OK
        || freexl_worksheet_dimensions(workbook.handle(), &rowCount, &columnCount) != FREEXL_OK)
        broken();
    if (rowCount > unsigned(MaxRows))
        fail(u"文件超过 "_s + QString::number(MaxRows) + u" 行，无法导入。"_s);
    const int columns = std::min(int(columnCount), MaxColumns);
    TableBuilder table;
    QStringList current;
    for (unsigned int row = 0; row < rowCount; ++row) {
        current.clear();
        for (int column = 0; column < columns; ++column) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(workbook.handle(), row, static_cast<unsigned short>(column), &cell) != FREEXL_OK)
                broken();
            current << xlsCellText(cell);
            if (current.constLast().size() > MaxCellText)
                fail(cellTooLong(int(row) + 1));
        }
        table.add(int(row) + 1, current);
    }
    return table.finish();
}

BankTable readCsv(QIODevice &device)
{
    const Encoding encoding = encodingOf(device);
    device.seek(0);
    TableBuilder table;
    CsvParser parser(table);
    LineReader lines(device);
    QByteArray line;
    while (lines.next(line)) {
        if (const std::optional<QString> text = decoded(encoding, line))
            parser.line(lines.number(), *text);
        else
            parser.refuse(lines.number(),
                encoding == Encoding::Utf8 ? u"含有无效的 UTF-8 字节"_s : u"含有无效的 GB18030 字节"_s);
    }
    parser.finish();
    return table.finish();
}

BankTable readCsv(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return readCsv(buffer);
}

BankTable readXlsx(const QString &path)
{
    checkIsRegularFile(path);
    Archive zip(path);
    if (!zip.isOpen())
        fail(u"无法打开 Excel 工作簿: "_s + QFileInfo(path).fileName());

    TableBuilder table;
    const QStringList shared = sharedStrings(zip, table);
    const auto part = zip.part(firstSheetPath(zip), true);
    QXmlStreamReader sheet(part.get());
    QStringList current;
    int rowNumber = 0;
    int columns = MaxColumns;
    QString reference, type, value;
    while (!sheet.atEnd()) {
        sheet.readNext();
        if (sheet.isStartElement()) {
            if (sheet.name() == u"dimension"_s) {
                columns = columnLimit(sheet.attributes().value(u"ref"_s));
            } else if (sheet.name() == u"row"_s) {
                current.clear();
                // Past the last row a workbook can have, a row number is no row number.
                const int r = sheet.attributes().value(u"r"_s).toInt();
                rowNumber = r > 0 && r <= 1'048'576 ? r : rowNumber + 1;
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
                const std::optional<int> column = reference.isEmpty() ? std::optional(int(current.size()))
                                                                      : columnOf(reference);
                if (!column)
                    fail(u"单元格引用无效: "_s + reference + u"（列不能超过 XFD）"_s);
                if (*column >= columns)
                    fail(atLine(rowNumber) + u"的单元格 "_s + reference + u" 超过 "_s + QString::number(columns)
                        + u" 列，无法导入。"_s);
                if (value.size() > MaxCellText)
                    fail(cellTooLong(rowNumber));
                while (current.size() <= *column)
                    current << QString();
                if (type == u"s"_s) {
                    bool ok = false;
                    const int index = value.toInt(&ok);
                    current[*column] = ok && index >= 0 && index < shared.size() ? shared.at(index) : QString();
                } else if (type.isEmpty() || type == u"n"_s) {
                    current[*column] = numberText(value);
                } else {
                    current[*column] = value;
                }
            } else if (sheet.name() == u"row"_s) {
                table.add(rowNumber, current);
            }
        }
    }
    checkRead(sheet, *part);
    return table.finish();
}

bool setHeadingLine(BankTable &table, int line)
{
    QList<QStringList> records = table.preamble;
    QList<int> lines = table.preambleLines;
    if (table.headingLine > 0) {
        records << table.headings;
        lines << table.headingLine;
    }
    records << table.rows;
    lines << table.lineNumbers;
    const qsizetype at = lines.indexOf(line);
    if (at < 0)
        return false;
    table.preamble = records.mid(0, at);
    table.preambleLines = lines.mid(0, at);
    table.headings = records.at(at);
    table.headingLine = line;
    table.rows = records.mid(at + 1);
    table.lineNumbers = lines.mid(at + 1);
    return true;
}

QList<int> headingChoices(const BankTable &table)
{
    QList<int> lines = table.preambleLines;
    lines << table.headingLine;
    for (qsizetype i = 0; i < table.lineNumbers.size() && lines.size() < HeadingSearchLines; ++i)
        lines << table.lineNumbers.at(i);
    return lines;
}

BankTable read(const QString &path)
{
    checkIsRegularFile(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(u"无法打开文件: "_s + QFileInfo(path).fileName());
    // The content tells the kind, whatever the name says: banks name text files ".xls" too.
    const QByteArray head = file.peek(4096);
    if (head.startsWith("PK\x03\x04"))
        return readXlsx(path);
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return readXls(path);
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool textName = suffix.isEmpty() || suffix == u"csv"_s || suffix == u"txt"_s || suffix == u"tsv"_s;
    if (!textName || head.contains('\0'))
        fail(u"不支持的文件格式（请使用 CSV、.xls 或 .xlsx 文件）: "_s + QFileInfo(path).fileName());
    return readCsv(file);
}

} // namespace BankFile
