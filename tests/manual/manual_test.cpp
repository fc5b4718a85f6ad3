#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The text of the built manual (pages first to last, 0: all). The CJK font shares glyphs between
// characters and their radical forms, so the PDF's text layer names some by the radical: NFKC folds
// them back, and the door radical's fold (戶) is taken as the simplified 户 the manual writes.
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
    return QString::fromUtf8(process.readAllStandardOutput())
        .normalized(QString::NormalizationForm_KC)
        .replace(u'戶', u'户');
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
    for (const QString &topic : { u"本期应还 = 上期结欠 + 本期消费"_s, u"2024-06-05"_s, u"自动备份"_s })
        EXPECT_TRUE(pdfText().contains(topic)) << topic.toStdString();
}

} // namespace
