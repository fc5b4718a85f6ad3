/*
 * Builds the GetUpdateList SOAP call and reads its answer. requestEnvelope and soapAction form the
 * request, and updateListFromResponse pulls out the UpdateList text, itself XML, or the service's
 * fault. parseUpdateList turns that text into UpdateFile entries. markUpdates then refuses unsafe
 * file names and marks each file that is missing locally or older than its update date;
 * prepareDownloadFolder empties the download folder, and hashMatches compares a downloaded file
 * with its listed SHA-256. Problems are thrown as UpdateError carrying a message for the user.
 */
#include "updatelist.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

QString UpdateFile::updateName() const
{
    // A refused file shows as refused whatever its isUpdate value.
    if (refused)
        return OnlineUpdate::RefusedText;
    return isUpdate == 1 ? OnlineUpdate::NeedsUpdateText : OnlineUpdate::CurrentText;
}

namespace OnlineUpdate {

namespace {

const QString SoapEnvelopeNs = u"http://schemas.xmlsoap.org/soap/envelope/"_s;

// The text of the current element including any nested text; leaves the reader on its end.
QString elementText(QXmlStreamReader &reader)
{
    // IncludeChildElements flattens any nested markup into plain text.
    return reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
}

} // namespace

QByteArray requestEnvelope(const QString &machineCode)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeNamespace(SoapEnvelopeNs, u"soap"_s);
    xml.writeStartElement(SoapEnvelopeNs, u"Envelope"_s);
    xml.writeStartElement(SoapEnvelopeNs, u"Body"_s);
    // The service namespace becomes the default from the operation element on, so its children
    // carry no prefix.
    xml.writeDefaultNamespace(ServiceNamespace);
    xml.writeStartElement(ServiceNamespace, Operation);
    xml.writeTextElement(ServiceNamespace, u"ProductID"_s, QString::number(ProductId));
    xml.writeTextElement(ServiceNamespace, u"MachineCode"_s, machineCode);
    xml.writeTextElement(ServiceNamespace, u"VerifyCode"_s, QString());
    // writeEndDocument closes the open operation, Body and Envelope elements.
    xml.writeEndDocument();
    return body;
}

QByteArray soapAction()
{
    // The SOAPAction header value: the namespace and operation joined and wrapped in double
    // quotes.
    return (u"\""_s + ServiceNamespace + Operation + u"\""_s).toUtf8();
}

QString updateListFromResponse(const QByteArray &response)
{
    // Elements are matched by local name, whatever prefix the answer uses.
    QXmlStreamReader reader(response);
    bool inFault = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == u"Fault")
            inFault = true;
        else if (inFault && reader.name() == u"faultstring")
            throw UpdateError(u"升级服务返回错误: "_s + elementText(reader));
        else if (!inFault && reader.name() == u"UpdateList")
            return reader.readElementText();
    }
    // A Fault without a faultstring still counts as a service error.
    if (inFault)
        throw UpdateError(u"升级服务返回错误"_s);
    throw UpdateError(u"升级服务的应答无法识别"_s + (reader.hasError() ? u": "_s + reader.errorString() : QString()));
}

QDate parseUpdateDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype space = trimmed.indexOf(u' ');
    // Takes the text before the first space, or the first ten characters when there is no space;
    // slashes become hyphens.
    QString day = space >= 0 ? trimmed.left(space) : trimmed.left(10);
    day.replace(u'/', u'-');
    static const QRegularExpression pattern(u"^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"_s);
    const auto match = pattern.match(day);
    // A four-digit year with a one- or two-digit month and day; a match that names no real day
    // gives an invalid QDate and is refused below.
    const QDate date = match.hasMatch()
            ? QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt())
            : QDate();
    if (!date.isValid())
        throw UpdateError(u"\""_s + text + u"\"不是有效的日期"_s);
    return date;
}

QList<UpdateFile> parseUpdateList(const QString &xml)
{
    QList<UpdateFile> files;
    QXmlStreamReader reader(xml);
    // The list needs a root element; children other than FileInfo are skipped.
    if (!reader.readNextStartElement())
        throw UpdateError(u"升级文件列表无效: "_s + reader.errorString());
    while (reader.readNextStartElement()) {
        if (reader.name() != u"FileInfo") {
            reader.skipCurrentElement();
            continue;
        }
        UpdateFile file;
        while (reader.readNextStartElement()) {
            const QString name = reader.name().toString();
            // Every child of FileInfo is read, and unknown names are ignored; a missing field
            // keeps its default value.
            const QString text = elementText(reader);
            if (name == u"FileName")
                file.fileName = text;
            else if (name == u"Description")
                file.description = text;
            else if (name == u"UpdateDate")
                file.updateDate = parseUpdateDate(text);
            else if (name == u"DownAddress")
                file.downAddress = text;
            else if (name == u"SHA256")
                file.sha256 = text.toLower().toLatin1();
        }
        files.append(file);
    }
    if (reader.hasError())
        throw UpdateError(u"升级文件列表无效: "_s + reader.errorString());
    return files;
}

bool isSafeFileName(const QString &fileName)
{
    // Backslashes count as separators. Example: "bin\\a.dll" becomes "bin/a.dll" and passes, while
    // "..\\x" fails on its ".." part.
    const QString name = QString(fileName).replace(u'\\', u'/');
    // Any colon is refused, which also covers drive letters.
    if (name.trimmed().isEmpty() || name.startsWith(u'/') || name.contains(u':') || QDir::isAbsolutePath(name))
        return false;
    const QStringList parts = name.split(u'/');
    for (const QString &part : parts) {
        // An empty part also catches doubled or trailing slashes.
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    }
    return true;
}

void markUpdates(QList<UpdateFile> &files, const QString &programFolder)
{
    for (UpdateFile &file : files) {
        file.refused = !isSafeFileName(file.fileName);
        if (file.refused) {
            file.isUpdate = 0;
            continue;
        }
        const QFileInfo local(QDir(programFolder).filePath(QString(file.fileName).replace(u'\\', u'/')));
        // Needs an update when the file is missing or was last modified before the start of the
        // listed day.
        file.isUpdate = local.exists() && local.lastModified() >= file.updateDate.startOfDay() ? 0 : 1;
    }
}

void prepareDownloadFolder(const QString &folder)
{
    QDir dir(folder);
    if (dir.exists()) {
        // Only files directly in the folder are removed, hidden and system ones included;
        // subfolders stay, and the first removal that fails throws.
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &entry : entries) {
            if (!QFile::remove(entry.absoluteFilePath()))
                throw UpdateError(u"无法删除旧的下载文件 "_s + QDir::toNativeSeparators(entry.absoluteFilePath()));
        }
    } else if (!QDir().mkpath(folder)) {
        throw UpdateError(u"无法创建下载文件夹 "_s + QDir::toNativeSeparators(folder));
    }
}

bool hashMatches(const UpdateFile &file, const QString &downloadedPath)
{
    // An entry with no hash accepts any file; a file that cannot be opened fails the check.
    if (file.sha256.isEmpty())
        return true;
    QFile data(downloadedPath);
    if (!data.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&data);
    return hash.result().toHex() == file.sha256;
}

} // namespace OnlineUpdate
