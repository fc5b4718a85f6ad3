#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <stdexcept>

// A file list that cannot be read, a refused file or a failed download; the message is for the user.
class UpdateError : public std::runtime_error
{
public:
    explicit UpdateError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// One "FileInfo" of the update service's list.
struct UpdateFile
{
    QString fileName;
    QString description;
    QDate updateDate;
    QString downAddress;
    QByteArray sha256; // lower-case hex; empty when the list gives none
    int isUpdate = 0;  // 1: newer than the local file
    bool refused = false; // a name outside the program folder: never downloaded

    QString updateName() const;
};

// The service contract of the online update and the rules of its file list.
namespace OnlineUpdate {

inline const QString ServiceUrlKey = QStringLiteral("UpdateServiceUrl"); // section [System]
inline const QString ServiceNamespace = QStringLiteral("http://tempuri.org/");
inline const QString Operation = QStringLiteral("GetUpdateList");
constexpr int ProductId = 17;

inline const QString NoServiceMessage =
        QStringLiteral("未设置在线升级服务地址，请在 LumoCreditCard.ini 的 [System] 节中设置 UpdateServiceUrl。");
inline const QString FetchFailedMessage = QStringLiteral("获取文件列表失败,请检查网络是否正常!");
inline const QString NoUpdateMessage = QStringLiteral("没有可用的更新,点击关闭按钮退出在线升级!");
inline const QString NeedsUpdateText = QStringLiteral("需要更新");
inline const QString CurrentText = QStringLiteral("不需更新");
inline const QString RefusedText = QStringLiteral("无效文件名");

// The SOAP 1.1 request body of GetUpdateList and its SOAPAction header value.
QByteArray requestEnvelope(const QString &machineCode);
QByteArray soapAction();

// The UpdateList text of a GetUpdateList response. Throws UpdateError on a SOAP fault or a
// response without it.
QString updateListFromResponse(const QByteArray &response);

// The "UpdateDate" text: what comes before the first space (or the first 10 characters), with "-"
// or "/" between year, month and day. Throws UpdateError when it is no date.
QDate parseUpdateDate(const QString &text);

// One row per "FileInfo", in document order. Throws UpdateError on invalid XML or a bad date.
QList<UpdateFile> parseUpdateList(const QString &xml);

// A relative path that stays inside the program folder.
bool isSafeFileName(const QString &fileName);

// Decides IsUpdate for each file against `programFolder`: a missing local file or one last
// modified before the list's date (midnight) needs updating; unsafe names are refused.
void markUpdates(QList<UpdateFile> &files, const QString &programFolder);

// Empties the download folder of files (its sub-folders stay) and creates it when missing.
// Throws UpdateError when it cannot.
void prepareDownloadFolder(const QString &folder);

// The downloaded file is acceptable: the list gave no hash, or the file's SHA-256 matches it.
bool hashMatches(const UpdateFile &file, const QString &downloadedPath);

} // namespace OnlineUpdate
