/*
 * Reads and writes the program's INI settings file line by line, keeping comments, line order and
 * the file's own encoding, and adds typed accessors for the System, Windows and Database sections.
 * Each read parses the whole file again, and each write rewrites it whole through QSaveFile, so no
 * state is kept between calls. The accessors turn stored text into flags, numbers within a range,
 * window rectangles and dates, and fall back to defaults for text they cannot use. A separate
 * per-user QSettings store holds values kept outside the INI file.
 */
#include "settings.h"

#include "dates.h"
#include "privatefiles.h"

#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

namespace Key {
const QString ExitTip = u"ExitTip"_s;
const QString TrayOn = u"TrayOn"_s;
const QString PreAlertDays = u"PreAlertDays"_s;
const QString FontSizeStyle = u"FontSizeStyle"_s;
const QString FontSize = u"FontSize"_s;
const QString AutoBackPath = u"AutoBackPath"_s;
const QString AutoBack = u"AutoBack"_s;
const QString LastStartDate = u"LastStartDate"_s;
// Followed by the file kind: "LastFolderXLSX", "LastFolderPDF".
const QString LastFolder = u"LastFolder"_s;
const QString ShowCardOverview = u"ShowCardOverview"_s;
const QString CardOverviewTiles = u"CardOverviewTiles"_s;
} // namespace Key

// Used when PreAlertDays is missing, is not a whole number, or lies outside 1 to 20.
constexpr int DefaultPreAlertDays = 7;
// Serves both as the default FontSize and as the size used whenever large fonts are off or
// FontSize cannot be used.
constexpr int SmallFontSize = 9;

// Files written by the program are UTF-8; a file from a Chinese Windows installation is in its code
// page, GBK, which GB18030 reads. Such a file is written back in its own encoding, so its other
// values stay readable.
constexpr const char *LegacyEncoding = "GB18030";

// The file's lines with their endings removed, plus whether they were decoded as GB18030 so that
// write can encode them back the same way.
struct IniText
{
    QStringList lines;
    bool legacyEncoding = false;
};

IniText readLines(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as no lines, so read returns defaults and write starts a
    // new file.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QByteArray bytes = file.readAll();
    IniText ini;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // UTF-8 is tried first, and any invalid sequence makes the whole file decode as GB18030
    // instead; if that codec is unavailable, the UTF-8 text with replacement characters is kept
    // and the file still counts as UTF-8.
    if (utf8.hasError()) {
        QStringDecoder legacy(LegacyEncoding);
        if (legacy.isValid()) {
            text = legacy(bytes);
            ini.legacyEncoding = true;
        }
    }
    // A leading byte-order mark is dropped so that it does not stick to the first section header
    // and stop it from matching.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    ini.lines = text.split(u'\n');
    // A file ending in "\n" would split into an empty last line; dropping it keeps write from
    // adding another blank line on every save.
    if (!ini.lines.isEmpty() && ini.lines.constLast().isEmpty())
        ini.lines.removeLast();
    for (QString &line : ini.lines) {
        // "\r\n" endings leave a "\r" that would otherwise end up at the end of keys and values.
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return ini;
}

bool isSectionLine(const QString &line, QString *name = nullptr)
{
    // Spaces around the brackets and around the name are ignored: " [ System ] " names "System".
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'[') || !trimmed.endsWith(u']'))
        return false;
    if (name)
        *name = trimmed.mid(1, trimmed.size() - 2).trimmed();
    return true;
}

// The key of a "key=value" line, or empty for comments and blank lines.
QString keyOfLine(const QString &line)
{
    if (line.trimmed().startsWith(u';'))
        return {};
    const qsizetype equals = line.indexOf(u'=');
    // Only the first "=" splits the line, so a value may itself contain "="; a line without "="
    // has no key.
    return equals < 0 ? QString() : line.left(equals).trimmed();
}

} // namespace

// Keys before any section header never match; the first matching key in any section with this name
// wins, even when the section appears twice.
QString IniFile::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    bool inSection = false;
    for (const QString &line : readLines(m_path).lines) {
        QString name;
        if (isSectionLine(line, &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        // The empty-key test stops comment and blank lines from matching; the value is everything
        // after the first "=", trimmed, so " FontSize = 11 " gives "11".
        if (inSection && keyOfLine(line).compare(key, Qt::CaseInsensitive) == 0 && !keyOfLine(line).isEmpty())
            return line.mid(line.indexOf(u'=') + 1).trimmed();
    }
    return defaultValue;
}

// Replaces the key's line in the first matching section, or adds the key after that section's last
// non-blank line, or appends a new section at the end of the file.
void IniFile::write(const QString &section, const QString &key, const QString &value) const
{
    const IniText ini = readLines(m_path);
    QStringList lines = ini.lines;
    const QString entry = key + u'=' + value;
    qsizetype sectionStart = -1; // line after the section header
    qsizetype sectionEnd = -1;   // line after the section's last key
    bool written = false;
    // Stops at the replacement or at the next header after the matching section, so only the first
    // section with that name is ever changed.
    for (qsizetype i = 0; i < lines.size() && !written; ++i) {
        QString name;
        if (isSectionLine(lines[i], &name)) {
            if (sectionStart >= 0)
                break;
            if (name.compare(section, Qt::CaseInsensitive) == 0)
                sectionStart = sectionEnd = i + 1;
            continue;
        }
        if (sectionStart < 0)
            continue;
        const QString lineKey = keyOfLine(lines[i]);
        if (!lineKey.isEmpty() && lineKey.compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = entry;
            written = true;
        } else if (!lines[i].trimmed().isEmpty()) {
            sectionEnd = i + 1;
        }
    }
    if (!written) {
        if (sectionStart < 0) {
            // A blank line separates the new section from a non-blank last line: a file ending in
            // "TrayOn=1" gets "", "[Database]" and then "Server=…".
            if (!lines.isEmpty() && !lines.constLast().trimmed().isEmpty())
                lines << QString();
            lines << u'[' + section + u']' << entry;
        } else {
            lines.insert(sectionEnd, entry);
        }
    }

    // Written whole through a temporary file: a crash never leaves half a settings file. A folder
    // that cannot be written loses the change, as the program promises.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    // Lines are joined with "\n", which Text mode writes as "\r\n" on Windows.
    const QString text = lines.join(u'\n') + u'\n';
    if (ini.legacyEncoding)
        file.write(QStringEncoder(LegacyEncoding)(text));
    else
        file.write(text.toUtf8());
    // Permissions are narrowed only after a successful commit; a failed commit leaves the earlier
    // file as it was.
    if (file.commit())
        PrivateFiles::restrict(m_path); // it holds the backup folder and user names: its owner's only
}

// " True", "1", "2" and "0.5" are on, while "0", "yes" and an empty value are off.
bool Settings::isOn(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.compare(u"True"_s, Qt::CaseInsensitive) == 0)
        return true;
    bool isNumber = false;
    const double number = trimmed.toDouble(&isNumber);
    return isNumber && number != 0;
}

QString Settings::read(const QString &key, const QString &defaultValue) const
{
    return m_file.read(SystemSection, key, defaultValue);
}

void Settings::write(const QString &key, const QString &value) const
{
    m_file.write(SystemSection, key, value);
}

// Each flag is read through isOn from its stored text, or from its default when missing, and is
// written as "1" or "0"; only ShowCardOverview defaults to on.
bool Settings::exitTip() const { return isOn(read(Key::ExitTip, u"0"_s)); }
void Settings::setExitTip(bool on) const { write(Key::ExitTip, flagText(on)); }
bool Settings::trayOn() const { return isOn(read(Key::TrayOn, u"0"_s)); }
void Settings::setTrayOn(bool on) const { write(Key::TrayOn, flagText(on)); }
bool Settings::autoBack() const { return isOn(read(Key::AutoBack, u"0"_s)); }
void Settings::setAutoBack(bool on) const { write(Key::AutoBack, flagText(on)); }
bool Settings::showCardOverview() const { return isOn(read(Key::ShowCardOverview, u"1"_s)); }
void Settings::setShowCardOverview(bool on) const { write(Key::ShowCardOverview, flagText(on)); }
bool Settings::cardOverviewTiles() const { return isOn(read(Key::CardOverviewTiles, u"0"_s)); }
void Settings::setCardOverviewTiles(bool on) const { write(Key::CardOverviewTiles, flagText(on)); }

QString Settings::preAlertDaysText() const
{
    return read(Key::PreAlertDays, QString::number(DefaultPreAlertDays));
}

// For example, "15" gives 15, while " 30" or "abc" gives 7.
int Settings::preAlertDays() const
{
    bool ok = false;
    const int days = preAlertDaysText().trimmed().toInt(&ok);
    return ok && days >= 1 && days <= 20 ? days : DefaultPreAlertDays;
}

// Stored exactly as given, with no checks; preAlertDays applies the range when reading.
void Settings::setPreAlertDaysText(const QString &text) const { write(Key::PreAlertDays, text); }

QString Settings::fontSizeStyle() const { return read(Key::FontSizeStyle, u"2"_s); }
void Settings::setFontSizeStyle(const QString &style) const { write(Key::FontSizeStyle, style); }
QString Settings::fontSizeText() const { return read(Key::FontSize, QString::number(SmallFontSize)); }
void Settings::setFontSizeText(const QString &size) const { write(Key::FontSize, size); }

// Only style "1" uses FontSize: style "1" with "12" gives 12, style "1" with "20" gives 9, and any
// other style gives 9.
int Settings::effectiveFontSize() const
{
    if (fontSizeStyle().trimmed() != u"1")
        return SmallFontSize;
    bool ok = false;
    const int size = fontSizeText().trimmed().toInt(&ok);
    return ok && size >= 9 && size <= 13 ? size : SmallFontSize;
}

QString Settings::autoBackPath() const { return read(Key::AutoBackPath, QString()); }
void Settings::setAutoBackPath(const QString &folder) const { write(Key::AutoBackPath, folder); }

namespace {

// A leading dot is dropped and the rest upper-cased, so ".xlsx", "xlsx" and ".XlSx" all give
// "LastFolderXLSX".
QString lastFolderKey(const QString &suffix)
{
    return Key::LastFolder + suffix.mid(suffix.startsWith(u'.') ? 1 : 0).toUpper();
}

} // namespace

QString Settings::lastFolder(const QString &suffix) const { return read(lastFolderKey(suffix), QString()); }
void Settings::setLastFolder(const QString &suffix, const QString &folder) const { write(lastFolderKey(suffix), folder); }

namespace {

const QString WindowsSection = u"Windows"_s;
const QString MaximizedMark = u"max"_s;

} // namespace

// Stored as "x,y,width,height", followed by ",max" for a maximised window.
std::optional<Settings::WindowPlace> Settings::windowPlace(const QString &window) const
{
    // A missing entry reads as empty text, which splits into one part and so gives no place.
    const QStringList parts = m_file.read(WindowsSection, window).split(u',');
    if (parts.size() < 4)
        return std::nullopt;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect rect(numbers[0], numbers[1], numbers[2], numbers[3]);
    // A zero or negative width or height counts as no place, while negative x and y are kept.
    if (rect.width() <= 0 || rect.height() <= 0)
        return std::nullopt;
    // "10,20,800,600,max" restores a maximised window; any other fifth part, or none, means not
    // maximised.
    return WindowPlace{rect, parts.size() > 4 && parts.at(4).trimmed() == MaximizedMark};
}

void Settings::setWindowPlace(const QString &window, const WindowPlace &place) const
{
    QString text = u"%1,%2,%3,%4"_s.arg(place.rect.x()).arg(place.rect.y()).arg(place.rect.width()).arg(
            place.rect.height());
    if (place.maximized)
        text += u',' + MaximizedMark;
    // Written through the IniFile itself, to section Windows instead of System.
    m_file.write(WindowsSection, window, text);
}

QDate Settings::lastStartDate() const
{
    return Dates::dateFromDbText(read(Key::LastStartDate, QString()));
}

void Settings::setLastStartDate(const QDate &date) const
{
    write(Key::LastStartDate, Dates::toDisplayText(date));
}

namespace {

// QSettings' native store is the registry on Windows and the user's configuration folder elsewhere.
std::unique_ptr<QSettings> openUserStore()
{
    // A new QSettings is made for each call, so nothing stays open between reads and writes.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"LUMOSOFT"_s,
                                       u"LumoCreditCard_V"_s);
}

} // namespace

QString ReadRegistryString(const QString &name)
{
    return openUserStore()->value(name).toString();
}

bool WriteRegistryString(const QString &name, const QString &value)
{
    const auto store = openUserStore();
    store->setValue(name, value);
    // Synced before status() is checked, so the result tells whether the value reached the store.
    store->sync();
    return store->status() == QSettings::NoError;
}

QString Settings::databaseServer() const
{
    // Trimmed both here and in setDatabaseServer, so callers never see spaces around the URI.
    return m_file.read(u"Database"_s, u"Server"_s).trimmed();
}

void Settings::setDatabaseServer(const QString &uri) const
{
    m_file.write(u"Database"_s, u"Server"_s, uri.trimmed());
}
