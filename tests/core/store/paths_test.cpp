/*
 * Checks where the program's files live and how a data folder is first set up. AppPaths puts the
 * database, settings, layout folder and backup folder under the chosen folder, but it looks for
 * the template database beside the executable. That folder comes from the command line, else from
 * an environment variable, else from the executable's own folder. FirstRun creates the database
 * from the template once and never overwrites it. When no backup folder is set, it falls back to
 * the default one.
 */
#include "store/firstrun.h"
#include "store/paths.h"

#include "testdatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Paths, FilesLiveInTheProgramFolder)
{
    const AppPaths paths = AppPaths::forFolder(u"/data/cards"_s, u"/opt/lumo/bin"_s);
    EXPECT_EQ(paths.programFolder(), u"/data/cards/"_s);
    EXPECT_EQ(paths.databasePath(), u"/data/cards/LumoCreditCard.mdb"_s);
    EXPECT_EQ(paths.settingsPath(), u"/data/cards/LumoCreditCard.ini"_s);
    EXPECT_EQ(paths.layoutFolder(), u"/data/cards/Cfg/"_s);
    EXPECT_EQ(paths.defaultBackupFolder(), u"/data/cards/Backup/"_s);
    EXPECT_EQ(paths.templatePath(), u"/opt/lumo/bin/LumoCreditCardNull.mdb"_s);
    EXPECT_EQ(paths.gridLayoutFile(u"Fm_AccountManage"_s), u"/data/cards/Cfg/Fm_AccountManageMainCfg.Ini"_s);
    EXPECT_EQ(AppPaths::gridLayoutSection(u"Fm_AccountManage"_s, u"dxDBGrid1"_s), u"Fm_AccountManage_dxDBGrid1"_s);
    EXPECT_EQ(withTrailingSlash(u"/data"_s), u"/data/"_s);
}

TEST(Paths, CommandLineBeatsEnvironmentBeatsExecutableFolder)
{
    QTemporaryDir exe;
    QTemporaryDir env;
    QTemporaryDir requested;
    // The variable is unset again before the last check, which expects the executable's folder.
    qputenv("LUMOCARD_FOLDER", env.path().toUtf8());
    EXPECT_EQ(AppPaths::resolve(exe.path(), requested.path()).programFolder(), requested.path() + u'/');
    EXPECT_EQ(AppPaths::resolve(exe.path()).programFolder(), env.path() + u'/');
    qunsetenv("LUMOCARD_FOLDER");
    EXPECT_EQ(AppPaths::resolve(exe.path()).programFolder(), exe.path() + u'/');
}

TEST(FirstRunTest, CreatesTheDatabaseOnceAndNeverOverwritesIt)
{
    QTemporaryDir exe;
    QTemporaryDir data;
    const AppPaths paths = AppPaths::forFolder(data.path() + u"/new/folder"_s, exe.path());

    // With no template the database cannot be made, yet the layout folder has already been
    // created.
    EXPECT_EQ(FirstRun::prepareFolder(paths), FirstRun::DatabaseFile::TemplateMissing);
    EXPECT_EQ(FirstRun::messageFor(FirstRun::DatabaseFile::TemplateMissing), u"无法找到数据库文件!"_s);
    EXPECT_TRUE(QDir(paths.layoutFolder()).exists());

    TestDatabase::writeTemplate(paths.templatePath());
    EXPECT_EQ(FirstRun::prepareFolder(paths), FirstRun::DatabaseFile::Created);
    EXPECT_TRUE(QFile::exists(paths.databasePath()));

    // Appending marks the file as holding user data, so an unchanged size after the next
    // prepareFolder shows it was not replaced.
    QFile database(paths.databasePath());
    ASSERT_TRUE(database.open(QIODevice::Append));
    database.write("user data");
    database.close();
    const qint64 size = QFileInfo(paths.databasePath()).size();
    EXPECT_EQ(FirstRun::prepareFolder(paths), FirstRun::DatabaseFile::Existing);
    EXPECT_EQ(QFileInfo(paths.databasePath()).size(), size);
    EXPECT_TRUE(FirstRun::messageFor(FirstRun::DatabaseFile::Existing).isEmpty());
}

TEST(FirstRunTest, AutoBackFolderIsNeverEmpty)
{
    QTemporaryDir data;
    const AppPaths paths = AppPaths::forFolder(data.path(), data.path());
    const Settings settings(paths.settingsPath());
    // With no folder set, the default backup folder is returned and is also written into the
    // settings.
    EXPECT_EQ(FirstRun::autoBackFolder(settings, paths), data.path() + u"/Backup/"_s);
    EXPECT_EQ(settings.autoBackPath(), data.path() + u"/Backup/"_s);

    settings.setAutoBackPath(u"/mnt/usb/备份/"_s);
    EXPECT_EQ(FirstRun::autoBackFolder(settings, paths), u"/mnt/usb/备份/"_s);
}
