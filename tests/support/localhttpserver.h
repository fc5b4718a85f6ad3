/*
 * Serves fixed HTTP replies on the loopback interface for tests of the online update. The
 * constructor listens on a free port and connects each accepted socket's readyRead to serve().
 * serve() collects that socket's bytes in m_buffers until the headers and announced body are in,
 * keeps the request in lastRequest, looks up its path among the routes given to route(), writes
 * one reply and disconnects. url() uses the port actually bound. soapResponse builds a body for
 * such a route.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A tiny HTTP server on 127.0.0.1 answering each path with a fixed response, for the online update.
class LocalHttpServer : public QObject
{
public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        // Any negative value sends the body's own size as Content-Length; serve() writes the body
        // unchanged either way.
        qint64 announcedLength = -1; // a longer length than the body, then the connection drops
    };

    LocalHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
    }
    QUrl url(const QString &path) const
    {
        using namespace Qt::StringLiterals;
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_server.serverPort()).arg(path));
    }
    void route(const QString &path, Response response) { m_routes.insert(path, response); }
    QByteArray lastRequest;

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qint64 length = 0;
        for (const QByteArray &line : buffer.left(headerEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // Waits for the whole body named by Content-Length, with no header meaning 0; e.g. headers
        // ending at offset 100 with length 20 need 124 bytes buffered before an answer.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        lastRequest = buffer;
        // The path is the second space-separated word of the request line, e.g. "/list" from "GET
        // /list HTTP/1.1".
        const QByteArray path = buffer.left(buffer.indexOf('\r')).split(' ').value(1);
        // A path with no route gets status 404 with body "missing".
        const Response response = m_routes.value(QString::fromUtf8(path), Response{404, "missing"});
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\nContent-Length: "
                + QByteArray::number(response.announcedLength >= 0 ? response.announcedLength : response.body.size())
                + "\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n" + response.body;
        socket->write(reply);
        socket->flush();
        socket->disconnectFromHost();
        m_buffers.remove(socket);
    }

    QTcpServer m_server;
    QHash<QString, Response> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A GetUpdateList answer carrying `updateList` as its UpdateList text.
inline QByteArray soapResponse(const QString &updateList)
{
    using namespace Qt::StringLiterals;
    return (u"<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<soap:Body><GetUpdateListResponse xmlns=\"http://tempuri.org/\"><GetUpdateListResult>1</GetUpdateListResult>"
            "<UpdateList>"_s + updateList.toHtmlEscaped() + u"</UpdateList></GetUpdateListResponse></soap:Body></soap:Envelope>"_s)
            .toUtf8();
}
