#pragma once

#include <QDate>
#include <QRect>
#include <QString>

#include <optional>

// The INI store of the program's preferences. Values are read from the file each time they are asked
// for and written at once; a file that cannot be written loses the change silently.
class IniFile
{
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    QString path() const { return m_path; }
    // Sections and keys match without regard to case, as on Windows.
    QString read(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    void write(const QString &section, const QString &key, const QString &value) const;

private:
    QString m_path;
};

// Every key of section "System" with its default, behind typed accessors.
class Settings
{
public:
    static inline const QString SystemSection = QStringLiteral("System");

    explicit Settings(const QString &iniPath) : m_file(iniPath) {}

    const IniFile &file() const { return m_file; }

    // A flag is on for any number other than 0 and for the word "True".
    static bool isOn(const QString &value);
    static QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

    bool exitTip() const;
    void setExitTip(bool on) const;
    bool trayOn() const;
    void setTrayOn(bool on) const;
    bool autoBack() const;
    void setAutoBack(bool on) const;
    // The card overview opens after login (on unless turned off) and shows tiles instead of the table.
    bool showCardOverview() const;
    void setShowCardOverview(bool on) const;
    bool cardOverviewTiles() const;
    void setCardOverviewTiles(bool on) const;

    // The text as stored, for the options dialog, and the number the reminders use: a value that is
    // not a whole number from 1 to 20 counts as the default 7.
    QString preAlertDaysText() const;
    int preAlertDays() const;
    void setPreAlertDaysText(const QString &text) const;

    QString fontSizeStyle() const; // "1" large fonts, "2" small fonts
    void setFontSizeStyle(const QString &style) const;
    QString fontSizeText() const;
    void setFontSizeText(const QString &size) const;
    // The point size windows use: FontSize with large fonts, otherwise 9. A stored size outside
    // 9 to 13 keeps 9, the size every window starts with.
    int effectiveFontSize() const;

    QString autoBackPath() const;
    void setAutoBackPath(const QString &folder) const;

    // The folder a file chooser last used for files ending in `suffix` (".xlsx"); empty at first.
    QString lastFolder(const QString &suffix) const;
    void setLastFolder(const QString &suffix, const QString &folder) const;

    // Where and how large a window was when last closed, kept in section "Windows" under its name;
    // nothing before the first time or for text that is no place.
    struct WindowPlace
    {
        QRect rect;
        bool maximized = false;
    };
    std::optional<WindowPlace> windowPlace(const QString &window) const;
    void setWindowPlace(const QString &window, const WindowPlace &place) const;

    // The PostgreSQL database (a libpq connection URI, never with a password) this folder's program
    // works on, in section "Database"; empty for the folder's own file.
    QString databaseServer() const;
    void setDatabaseServer(const QString &uri) const;

    // The date the program last started, kept across restarts for the yearly recount.
    QDate lastStartDate() const;
    void setLastStartDate(const QDate &date) const;

    QString read(const QString &key, const QString &defaultValue) const;
    void write(const QString &key, const QString &value) const;

private:
    IniFile m_file;
};

// The per-user value store ("LUMOSOFT" › "LumoCreditCard_V"): the registry on Windows, the user's
// configuration folder elsewhere.
QString ReadRegistryString(const QString &name);
bool WriteRegistryString(const QString &name, const QString &value);
