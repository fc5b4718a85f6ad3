/*
 * Tests Settings, which reads and writes named values in an INI file at a path it is given, along
 * with FirstRun's year check and the user-store string functions. Each test gets a fresh
 * QTemporaryDir from the SettingsTest fixture. A write that cannot reach disk shows up as the old
 * value in the next read, so the getters reflect what the file holds rather than a cached value.
 * The tests cover defaults for missing keys, parsing of flags and numbers with fallbacks, keeping
 * unrelated lines and the file's encoding on write, and writes that fail silently.
 */
#include "store/firstrun.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    // Returns an empty string when the file cannot be opened, so a test then fails on the content
    // instead of crashing.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeAll(const QString &path, const QString &text)
{
    QFile file(path);
    // An ASSERT inside a void helper returns only from the helper; the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

class SettingsTest : public ::testing::Test
{
protected:
    QString iniPath() const { return dir.filePath(u"LumoCreditCard.ini"_s); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(SettingsTest, EmptyFileGivesTheDefaults)
{
    writeAll(iniPath(), {});
    // Empty text gives every default: flags off, 7 alert days, font style "2" with size 9, and no
    // backup path or start date.
    const Settings settings(iniPath());
    EXPECT_FALSE(settings.exitTip());
    EXPECT_FALSE(settings.trayOn());
    EXPECT_FALSE(settings.autoBack());
    EXPECT_EQ(settings.preAlertDaysText(), u"7"_s);
    EXPECT_EQ(settings.preAlertDays(), 7);
    EXPECT_EQ(settings.fontSizeStyle(), u"2"_s);
    EXPECT_EQ(settings.fontSizeText(), u"9"_s);
    EXPECT_EQ(settings.effectiveFontSize(), 9);
    EXPECT_TRUE(settings.autoBackPath().isEmpty());
    EXPECT_FALSE(settings.lastStartDate().isValid());
}

TEST_F(SettingsTest, FlagsAreOnForAnyNonZeroNumberAndTrue)
{
    const struct {
        QString text;
        bool on;
    } cases[] = {
        {u"1"_s, true}, {u"0"_s, false}, {u"2"_s, true}, {u"-1"_s, true}, {u"True"_s, true}, {u"true"_s, true},
        {u"False"_s, false}, {u""_s, false}, {u"yes"_s, false}, {u" 1 "_s, true}, {u"0.0"_s, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Settings::isOn(c.text), c.on) << c.text.toStdString();
}

TEST_F(SettingsTest, NumbersFallBackWhenOutOfRange)
{
    const Settings settings(iniPath());
    const struct {
        QString style;
        QString size;
        int points;
    } fonts[] = {
        {u"2"_s, u"12"_s, 9}, {u"1"_s, u"12"_s, 12}, {u"1"_s, u"13"_s, 13}, {u"1"_s, u"30"_s, 9}, {u"1"_s, u"abc"_s, 9},
        {u"1"_s, u""_s, 9}, {u"3"_s, u"12"_s, 9},
    };
    for (const auto &c : fonts) {
        settings.setFontSizeStyle(c.style);
        settings.setFontSizeText(c.size);
        EXPECT_EQ(settings.effectiveFontSize(), c.points) << c.style.toStdString() << "/" << c.size.toStdString();
    }
    const struct {
        QString text;
        int days;
    } alerts[] = {{u"3"_s, 3}, {u"20"_s, 20}, {u"21"_s, 7}, {u"0"_s, 7}, {u"7'; DROP"_s, 7}, {u""_s, 7}};
    for (const auto &c : alerts) {
        settings.setPreAlertDaysText(c.text);
        EXPECT_EQ(settings.preAlertDays(), c.days) << c.text.toStdString();
    }
}

TEST_F(SettingsTest, WritesKeepTheRestOfTheFile)
{
    // The file has an [Other] section with its own ExitTip and a lowercase [system] section with
    // exittip=0.
    writeAll(iniPath(), u"; kept\r\n[Other]\r\nExitTip=keep\r\n\r\n[system]\r\nexittip=0\r\nCustom=路径,a,b\r\n"_s);
    const Settings settings(iniPath());
    settings.setExitTip(true);
    settings.setAutoBackPath(u"/数据/备份, 2024/"_s);
    EXPECT_TRUE(settings.exitTip());
    EXPECT_EQ(settings.autoBackPath(), u"/数据/备份, 2024/"_s);
    EXPECT_EQ(settings.read(u"Custom"_s, {}), u"路径,a,b"_s);
    EXPECT_EQ(settings.file().read(u"Other"_s, u"ExitTip"_s), u"keep"_s);
    const QString text = readAll(iniPath());
    EXPECT_TRUE(text.startsWith(u"; kept\n[Other]\nExitTip=keep\n"_s)) << text.toStdString();
    // Exactly two exittip keys remain, so setExitTip rewrote the existing lowercase key instead of
    // adding a new one. The startsWith check shows that CRLF line endings come back as LF.
    EXPECT_EQ(text.count(u"exittip"_s, Qt::CaseInsensitive), 2);
}

// A file from a Chinese Windows installation is in GBK: read as such, and written back in it.
TEST_F(SettingsTest, GbkFileIsReadAndKeptInItsEncoding)
{
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[System]\r\nAutoBackPath=D:\\\xb1\xb8\xb7\xdd\\\r\n"); // D:\备份\ in GBK
    }
    // The autoBackPath read on the next line shows the GBK bytes decoded correctly.
    const Settings settings(iniPath());
    EXPECT_EQ(settings.autoBackPath(), u"D:\\备份\\"_s);
    // Writing a different key must leave the path intact and keep its GBK bytes on disk rather
    // than turning them into UTF-8.
    settings.setExitTip(true);
    EXPECT_EQ(settings.autoBackPath(), u"D:\\备份\\"_s);
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\xb1\xb8\xb7\xdd"));
}

TEST_F(SettingsTest, AWriteToAReadOnlyFolderIsLostSilently)
{
    // Skipped for root, because permission bits would not stop the write.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QString folder = dir.filePath(u"ro"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Removes write permission from the folder, so the INI file inside cannot be created.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    const Settings settings(folder + u"/LumoCreditCard.ini"_s);
    settings.setExitTip(true);
    // Reads false, so the write was lost without any exception.
    EXPECT_FALSE(settings.exitTip());
    // Restores write permission so QTemporaryDir can delete the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(SettingsTest, MissingFolderLosesTheWriteWithoutCrashing)
{
    // Missing parent folders are not created, so the setter's write is simply lost.
    const Settings settings(dir.filePath(u"no/such/folder/LumoCreditCard.ini"_s));
    settings.setTrayOn(true);
    EXPECT_FALSE(settings.trayOn());
}

TEST_F(SettingsTest, PreviousStartYearDecidesTheRecount)
{
    const Settings settings(iniPath());
    // With no stored date the first call returns false and records the date. Each call stores its
    // own date, so only the first call after crossing into 2025 returns true, and the 2025-06-01
    // call leaves that date stored.
    EXPECT_FALSE(FirstRun::yearChangedSinceLastStart(settings, {2024, 12, 31}));
    EXPECT_FALSE(FirstRun::yearChangedSinceLastStart(settings, {2024, 12, 31}));
    EXPECT_TRUE(FirstRun::yearChangedSinceLastStart(settings, {2025, 1, 1}));
    EXPECT_FALSE(FirstRun::yearChangedSinceLastStart(settings, {2025, 6, 1}));
    EXPECT_EQ(settings.lastStartDate(), QDate(2025, 6, 1));
}

TEST(UserStore, ValueSurvivesAndCreatesItsKey)
{
    // Puts QStandardPaths into test mode, so any location it hands out points at test folders. A
    // value that was never written reads back as empty.
    QStandardPaths::setTestModeEnabled(true);
    EXPECT_TRUE(WriteRegistryString(u"LoginName"_s, u"张三"_s));
    EXPECT_EQ(ReadRegistryString(u"LoginName"_s), u"张三"_s);
    EXPECT_TRUE(ReadRegistryString(u"NoSuchValue"_s).isEmpty());
}
