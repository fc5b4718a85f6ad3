#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The text layer of the built manual (pages first to last, 0: all), as a reader searching it sees it.
QString pdfText(int first = 0, int last = 0)
{
    QStringList arguments;
    if (first > 0)
        arguments << u"-f"_s << QString::number(first) << u"-l"_s << QString::number(last);
    arguments << QStringLiteral(LUMO_MANUAL) << u"-"_s;
    QProcess process;
    process.start(u"pdftotext"_s, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(ManualTest, ContentsPageLeadsToEveryChapter)
{
    QFile source(QStringLiteral(LUMO_MANUAL_SOURCE));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QStringList chapters;
    for (const QString &line : QString::fromUtf8(source.readAll()).split(u'\n'))
        if (line.startsWith(u"# "_s))
            chapters << line.mid(2).trimmed();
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

} // namespace
