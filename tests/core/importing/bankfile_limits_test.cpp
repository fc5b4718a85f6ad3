/*
 * Checks that the bank-statement reader refuses hostile or oversized input with a specific
 * message, rather than running out of memory or blocking. Workbooks are packed with libzip through
 * a callback source, so a sheet's bytes come from a chunk function while the archive is written
 * and a highly compressible sheet never exists whole in memory. Each refusal is seen through
 * refusalWithinMemory, which runs BankFile::read in a forked child under an address-space cap and
 * passes the exception text back over a pipe. The later tests call BankFile::readCsv on in-memory
 * bytes to check encoding detection, per-line refusals and quote handling.
 */
#include "importing/bankfile.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A heading line naming a date column and an amount column, placed before the CSV data lines so
// they get past heading detection.
const QString Heading = u"交易日期,金额\n"_s;

// ASSERT_TRUE here returns only from this helper, so the calling test goes on and fails later on
// the missing content.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Bytes produced on demand, so a part far larger than the test's memory can be packed.
struct GeneratedPart
{
    // Takes the number of bytes already handed out and returns what follows from there; a chunk of
    // any length works because the reader copies only what fits.
    std::function<QByteArray(qint64 offset)> chunk; // empty at the end
    // Counts the bytes delivered since the last open; ZIP_SOURCE_OPEN resets it so a reread starts
    // from the beginning.
    qint64 offset = 0;
};

// A libzip source callback over a GeneratedPart. A READ copies at most `length` bytes of the chunk
// and advances the offset by what was copied. For example, a 100-byte sheet read with length 64
// yields 64 bytes, then 36, then 0, which libzip takes as the end. Commands outside the bitmap get
// 0.
zip_int64_t generate(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *part = static_cast<GeneratedPart *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        part->offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const QByteArray chunk = part->chunk(part->offset);
        const auto size = std::min<zip_uint64_t>(length, zip_uint64_t(chunk.size()));
        std::memcpy(data, chunk.constData(), size_t(size));
        part->offset += qint64(size);
        return zip_int64_t(size);
    }
    case ZIP_SOURCE_STAT: {
        auto *stat = static_cast<zip_stat_t *>(data);
        zip_stat_init(stat);
        // Nothing is set after zip_stat_init, so the sizes stay marked unknown and the archive
        // learns nothing in advance.
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_SUPPORTS:
        // The bitmap tells libzip which commands this callback answers; libzip cannot use the
        // source without it.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return 0;
    }
}

// A workbook whose first sheet is `sheet`: either fixed text or parts generated as they are packed.
void writeWorkbook(const QString &path, GeneratedPart sheet)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    // The source holds a pointer to the by-value `sheet`. libzip pulls the data inside zip_close,
    // which runs before this function returns, so the pointer is still live when it is used.
    zip_source_t *source = zip_source_function(zip, generate, &sheet);
    ASSERT_GE(zip_file_add(zip, "xl/worksheets/sheet1.xml", source, 0), 0);
    ASSERT_EQ(zip_close(zip), 0);
}

void writeWorkbook(const QString &path, const QByteArray &sheet)
{
    // mid(offset) gives the rest of the text after what was already read, and an empty array once
    // offset reaches the end.
    writeWorkbook(path, { [sheet](qint64 offset) { return sheet.mid(offset); } });
}

// When a dimension is given, it becomes a <dimension ref> element that declares the used range
// ahead of sheetData.
QByteArray sheetOf(const QByteArray &rows, const QByteArray &dimension = {})
{
    return "<worksheet>" + (dimension.isEmpty() ? QByteArray() : "<dimension ref=\"" + dimension + "\"/>")
        + "<sheetData>" + rows + "</sheetData></worksheet>";
}

// An inline-string cell, so the text sits in the sheet itself and the archive needs no other part.
QByteArray cell(const QByteArray &reference, const QByteArray &text)
{
    return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Reads the file in a child process whose address space may grow by no more than 256 MB; the
// message the file was refused with, "" when it was read.
QString refusalWithinMemory(const QString &path)
{
    int channel[2];
    if (pipe(channel) != 0)
        return u"(no pipe)"_s;
    // The child sets its own limit, so the cap never touches the test process. Its result comes
    // back only through the pipe and the exit status.
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        long pages = 0;
        // The first field of statm is the current virtual size in pages, so the allowance of 256
        // MB is measured on top of what is already mapped. If the file can't be read, pages stays
        // 0 and the whole cap is 256 MB.
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + 256 * 1024 * 1024;
        const rlimit address { limit, limit };
        setrlimit(RLIMIT_AS, &address);
        std::string message;
        try {
            BankFile::read(path);
        } catch (const std::bad_alloc &) {
            message = "(out of memory)";
        } catch (const std::exception &error) {
            message = error.what();
        }
        if (write(channel[1], message.data(), message.size()) < 0)
            _exit(1);
        // _exit skips the atexit handlers and the stdio buffers the child inherited from the test
        // process.
        _exit(0);
    }
    // The write end must be closed here, or the read loop below would never see end of file.
    close(channel[1]);
    QByteArray message;
    char buffer[4096];
    for (ssize_t read = 0; (read = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, read);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A crash, a signal or a failed write gives this marker, which no expected message contains.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return u"(child failed)"_s;
    return QString::fromUtf8(message);
}

class BankFileLimitsTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }
    QTemporaryDir m_dir;
};

TEST_F(BankFileLimitsTest, CraftedWorkbooksAreRefusedByTheirLimitInBoundedMemory)
{
    // There are 2000 rows, each with a cell in column A and one in XFD. The expected message names
    // XFD1, so the refusal comes at the first far cell.
    QByteArray farCells;
    for (int row = 1; row <= 2000; ++row)
        farCells += "<row r=\"" + QByteArray::number(row) + "\">" + cell("A" + QByteArray::number(row), "x")
            + cell("XFD" + QByteArray::number(row), "x") + "</row>";
    writeWorkbook(path(u"far.xlsx"_s), sheetOf(farCells));
    // With the full width declared, the refusal may come from the declaration itself, so the
    // expected text for this case leaves the cell out.
    writeWorkbook(path(u"far-declared.xlsx"_s), sheetOf(farCells, "A1:XFD2000"));
    // The declared A1:C9 sets a 3-column limit, which D1 breaks even though the declaration is
    // small.
    writeWorkbook(path(u"narrow.xlsx"_s), sheetOf("<row r=\"1\">" + cell("A1", "x") + cell("D1", "x") + "</row>", "A1:C9"));
    writeWorkbook(path(u"letters.xlsx"_s), sheetOf("<row r=\"1\">" + cell("ZZZZZZZZZZZZ1", "x") + "</row>"));
    writeWorkbook(path(u"xfe.xlsx"_s), sheetOf("<row r=\"1\">" + cell("XFE1", "x") + "</row>"));
    writeWorkbook(path(u"long-cell.xlsx"_s), sheetOf("<row r=\"1\">" + cell("A1", QByteArray(10'001, 'x')) + "</row>"));
    writeWorkbook(path(u"long-text.xlsx"_s), sheetOf("<row r=\"1\">" + cell("A1", QByteArray(4'000'000, 'x')) + "</row>"));
    // 300 MB of text packed into a few hundred kilobytes; the archive's header claims nothing.
    const QByteArray start = "<worksheet>";
    // This is a 500,007-byte repeating unit. The function below returns the rest of the unit from
    // the current position, so consecutive reads tile it until 314,572,800 bytes (300 MB) have
    // been produced.
    const QByteArray rows = "<x>" + QByteArray(500'000, 'x') + "</x>";
    writeWorkbook(path(u"bomb.xlsx"_s), { [start, rows](qint64 offset) {
        if (offset < start.size())
            return start.mid(offset);
        // The limit is checked before a chunk is handed out, so the part can end slightly past 300
        // MB.
        return offset < 300LL * 1024 * 1024 ? rows.mid((offset - start.size()) % rows.size()) : QByteArray();
    } });
    // Under 2 MB on disk, so only the decompressed size can set off the refusal.
    ASSERT_LT(QFile(path(u"bomb.xlsx"_s)).size(), 2 * 1024 * 1024);

    const struct {
        const char16_t *file;
        const char16_t *message;
    } cases[] = {
        { u"far.xlsx", u"的单元格 XFD1 超过 1000 列" },
        { u"far-declared.xlsx", u"超过 1000 列" },
        { u"narrow.xlsx", u"的单元格 D1 超过 3 列" },
        { u"letters.xlsx", u"单元格引用无效: ZZZZZZZZZZZZ1（列不能超过 XFD）" },
        { u"xfe.xlsx", u"单元格引用无效: XFE1" },
        { u"long-cell.xlsx", u"有单元格超过 10000 个字符" },
        { u"long-text.xlsx", u"有单元格超过 10000 个字符" },
        { u"bomb.xlsx", u"Excel 工作簿解压后超过 256 MB" },
    };
    for (const auto &c : cases) {
        const QString message = refusalWithinMemory(path(QString::fromUtf16(c.file)));
        EXPECT_TRUE(message.contains(QString::fromUtf16(c.message)))
            << QString::fromUtf16(c.file).toStdString() << ": " << message.toStdString();
    }
}

TEST_F(BankFileLimitsTest, OnlyRegularFilesAreRead)
{
    // A FIFO with no writer would make opening or reading it block.
    const QString fifo = path(u"endless.csv"_s);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = path(u"zero.csv"_s);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, link));
    // The list covers a FIFO, a device, a link to it, a directory and a directory named like a
    // workbook, so neither the name nor a successful open decides.
    for (const QString &file : { fifo, u"/dev/zero"_s, link, m_dir.path(), path(u"folder.xlsx"_s) }) {
        // Runs before every check; mkpath also succeeds when the folder already exists.
        QDir().mkpath(path(u"folder.xlsx"_s));
        EXPECT_TRUE(refusalWithinMemory(file).startsWith(u"不是普通文件，无法导入"_s)) << file.toStdString();
    }
}

TEST_F(BankFileLimitsTest, OverlongCsvLinesCellsAndTooManyRowsAreRefused)
{
    writeFile(path(u"line.csv"_s), Heading.toUtf8() + "2024-01-02," + QByteArray(2 * 1024 * 1024, '1') + "\n");
    writeFile(path(u"cell.csv"_s), Heading.toUtf8() + "2024-01-02,\"" + QByteArray(10'001, '1') + "\"\n");
    // A one-column heading followed by one row more than MaxRows.
    writeFile(path(u"rows.csv"_s), "x\n" + QByteArray("1\n").repeated(BankFile::MaxRows + 1));
    // Exactly MaxRows rows, so the row limit is not reached and only the content-size limit can
    // fire.
    writeFile(path(u"texts.csv"_s), Heading.toUtf8() + QByteArray("2024-01-02,1\n").repeated(BankFile::MaxRows));
    EXPECT_EQ(refusalWithinMemory(path(u"line.csv"_s)), u"第 2 行超过 1 MB，无法导入。"_s);
    EXPECT_EQ(refusalWithinMemory(path(u"cell.csv"_s)), u"第 2 行有单元格超过 10000 个字符，无法导入。"_s);
    EXPECT_EQ(refusalWithinMemory(path(u"rows.csv"_s)), u"文件超过 1000000 行，无法导入。"_s);
    EXPECT_EQ(refusalWithinMemory(path(u"texts.csv"_s)), u"文件内容超过 128 MB，无法导入。"_s);
}

TEST(BankFileEncodingTest, Utf8Gb18030OneBadLineOrNeither)
{
    const QString text = u"交易日期,交易摘要,金额\n2024-01-02,超市,5\n2024-01-03,书店,6\n"_s;
    const QByteArray utf8 = text.toUtf8();
    QStringEncoder toGb("GB18030");
    const QByteArray gb = toGb(text);
    // Makes sure the GB18030 case really differs from the UTF-8 one.
    ASSERT_NE(gb, utf8);

    const QStringList secondRow = { u"2024-01-03"_s, u"书店"_s, u"6"_s };
    for (const QByteArray &data : QList<QByteArray> { "\xEF\xBB\xBF" + utf8, utf8, gb }) {
        const BankTable table = BankFile::readCsv(data);
        EXPECT_EQ(table.headings.value(1), u"交易摘要"_s);
        ASSERT_EQ(table.rows.size(), 2);
        EXPECT_EQ(table.rows.at(1), secondRow);
        EXPECT_TRUE(table.refused.isEmpty());
    }

    // One bad byte spoils its line, not the encoding of the whole file.
    QByteArray badByte = utf8;
    badByte.replace("超市", "超\xFF市");
    const BankTable table = BankFile::readCsv(badByte);
    EXPECT_EQ(table.headings.value(1), u"交易摘要"_s);
    EXPECT_EQ(table.rows, QList<QStringList> { secondRow });
    EXPECT_EQ(table.lineNumbers, QList<int> { 3 });
    EXPECT_EQ(table.refused, (QList<RefusedLine> { { 2, u"含有无效的 UTF-8 字节"_s } }));

    try {
        // Input that neither encoding reads must make readCsv throw instead of returning a table.
        BankFile::readCsv("\xFF\xFE\x41\n\xFF\x80\n\xFE\xFF\n");
        ADD_FAILURE() << "read as text";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(u"文件编码无法识别"_s)) << error.what();
    }
}

TEST(BankFileCsvTest, AnUnbalancedQuoteIsReportedAtItsLineAndTheRestIsRead)
{
    const BankTable table = BankFile::readCsv(
        "date,amount\n2024-01-02,\"5\n2024-01-03,6\n2024-01-04,\"7,\"\"a\"\"\"\n2024-01-05,\"8\n");
    EXPECT_EQ(table.rows,
        (QList<QStringList> { { u"2024-01-03"_s, u"6"_s }, { u"2024-01-04"_s, u"7,\"a\""_s } }));
    EXPECT_EQ(table.lineNumbers, (QList<int> { 3, 4 }));
    EXPECT_EQ(table.refused,
        (QList<RefusedLine> { { 2, u"引号不成对"_s }, { 5, u"引号不成对"_s } }));
}

} // namespace
