#pragma once

#include <QString>

// Where the program keeps its files. The program folder is the executable's folder (a portable
// installation); --folder or LUMOCARD_FOLDER point it elsewhere, and an executable folder that cannot
// be written falls back to the per-user data folder. Paths use "/" and end folders with "/".
class AppPaths
{
public:
    static inline const QString FolderVariable = QStringLiteral("LUMOCARD_FOLDER");
    static inline const QString DatabaseFileName = QStringLiteral("LumoCreditCard.mdb");
    static inline const QString TemplateFileName = QStringLiteral("LumoCreditCardNull.mdb");
    static inline const QString SettingsFileName = QStringLiteral("LumoCreditCard.ini");

    // `requestedFolder` is the command line's choice (may be empty); the environment comes next.
    static AppPaths resolve(const QString &executableFolder, const QString &requestedFolder = {});
    // A fixed program folder, with the template looked for in `executableFolder`.
    static AppPaths forFolder(const QString &programFolder, const QString &executableFolder);

    QString programFolder() const { return m_programFolder; }
    QString executableFolder() const { return m_executableFolder; }
    QString databasePath() const { return m_programFolder + DatabaseFileName; }
    // The template ships beside the executable, wherever the data lives.
    QString templatePath() const;
    QString settingsPath() const { return m_programFolder + SettingsFileName; }
    QString layoutFolder() const { return m_programFolder + QStringLiteral("Cfg/"); }
    QString defaultBackupFolder() const { return m_programFolder + QStringLiteral("Backup/"); }

    // A list screen's column layouts: "Cfg/" + screen name + "MainCfg.Ini", section screen_grid.
    QString gridLayoutFile(const QString &screenName) const;
    static QString gridLayoutSection(const QString &screenName, const QString &gridName);

private:
    QString m_programFolder;
    QString m_executableFolder;
};

// Ends a folder path with "/" (a Windows "\" is turned into "/").
QString withTrailingSlash(const QString &folder);
