#pragma once
// An HTTP/1.1 server on 127.0.0.1 for tests: reads complete requests (head, then a body of
// Content-Length bytes) and hands each to `onRequest`, which writes the reply on the socket.

#include <QByteArray>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>

struct HttpRequest {
    QByteArray method, target, body;       // target: path and raw query
    QMap<QByteArray, QByteArray> headers;  // names in lower case
};

class LocalHttpServer : public QObject {
public:
    std::function<void(QTcpSocket*, const HttpRequest&)> onRequest;

    LocalHttpServer() {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    QString origin() const { return QString("http://127.0.0.1:%1").arg(server_.serverPort()); }

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                HttpRequest request;
                while (take(*buffer, request))
                    onRequest(socket, request);
            });
        }
    }

    // Moves one complete request out of the buffer; false when more bytes are needed.
    static bool take(QByteArray& buffer, HttpRequest& request) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        request = {};
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < end + 4 + length)
            return false;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        return true;
    }

    QTcpServer server_;
};
