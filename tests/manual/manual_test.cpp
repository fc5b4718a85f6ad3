#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The text layer of the built manual (pages first to last, 0: all), as a reader searching it sees it.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdfText(int first = 0, int last = 0)
{
    QStringList arguments;
    if (first > 0)
        arguments << u"-f"_s << QString::number(first) << u"-l"_s << QString::number(last);
    return run(u"pdftotext"_s, arguments << QStringLiteral(LUMO_MANUAL) << u"-"_s);
}

QStringList chapterTitles()
{
    QFile source(QStringLiteral(LUMO_MANUAL_SOURCE));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QStringList chapters;
    for (const QString &line : QString::fromUtf8(source.readAll()).split(u'\n'))
        if (line.startsWith(u"# "_s))
            chapters << line.mid(2).trimmed();
    return chapters;
}

// Title → page of every link (in the PDF's bookmarks or on the contents page) as poppler reads it.
QMap<QString, int> targets(const QString &text, const QString &pattern)
{
    QMap<QString, int> pages;
    for (const auto &match : QRegularExpression(pattern).globalMatch(text))
        pages.insert(match.captured(2).replace(u"&#160;"_s, u" "_s).trimmed(), match.captured(1).toInt());
    return pages;
}

TEST(ManualTest, ContentsPageLeadsToEveryChapter)
{
    const QStringList chapters = chapterTitles();
    ASSERT_GE(chapters.size(), 10);

    const QString contents = pdfText(1, 1);
    ASSERT_TRUE(contents.contains(u"目录"_s)) << "pdftotext could not read the manual";
    for (const QString &chapter : chapters) {
        const auto match = QRegularExpression(QRegularExpression::escape(chapter) + u"\\s+(\\d+)"_s).match(contents);
        ASSERT_TRUE(match.hasMatch()) << chapter.toStdString();
        const int page = match.captured(1).toInt();
        // The page the contents name begins with the chapter.
        EXPECT_TRUE(pdfText(page, page).trimmed().startsWith(chapter)) << chapter.toStdString() << " page " << page;
    }
    // Characters whose glyphs a CJK font may share with a radical, and digits beside letters, come
    // out of the text layer exactly as printed.
    for (const QString &topic : { u"本期应还 = 上期结欠 + 本期消费"_s, u"2024-06-05"_s, u"自动备份"_s, u"按 F1 或"_s,
             u"UTF-8 或 GB18030"_s, u"户主"_s, u"每月帐单"_s, u"第1章"_s })
        EXPECT_TRUE(pdfText().contains(topic)) << topic.toStdString();
}

TEST(ManualTest, BookmarksAndTheContentsLinesJumpToEveryChapter)
{
    const QString manual = QStringLiteral(LUMO_MANUAL);
    const QMap<QString, int> bookmarks = targets(run(u"pdftohtml"_s, { u"-xml"_s, u"-i"_s, u"-stdout"_s, manual }),
        u"<item page=\"(\\d+)\">([^<]+)</item>"_s);
    const QMap<QString, int> links = targets(
        run(u"pdftohtml"_s, { u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"-i"_s, u"-s"_s, u"-noframes"_s, u"-stdout"_s, manual }),
        u"<a href=\"[^\"#]*#(\\d+)\">([^<]*[^<\\d][^<]*)"_s);
    for (const QString &chapter : chapterTitles()) {
        SCOPED_TRACE(chapter.toStdString());
        ASSERT_TRUE(bookmarks.contains(chapter));
        EXPECT_TRUE(pdfText(bookmarks.value(chapter), bookmarks.value(chapter)).trimmed().startsWith(chapter));
        EXPECT_EQ(links.value(chapter), bookmarks.value(chapter));
    }
    // The statistics have bookmarks of their own under their chapter.
    for (const QString &section : { u"月度消费统计"_s, u"储蓄卡到帐明细"_s })
        EXPECT_TRUE(pdfText(bookmarks.value(section), bookmarks.value(section)).contains(section)) << section.toStdString();
}

} // namespace
