#pragma once
// A loopback HTTP server that answers every request with the next canned reply (or the last one
// again) and records what it received, for tests of the service client's wire format.

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

class CannedServer : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
    };
    struct Request {
        QByteArray method, path, body;
        QHash<QByteArray, QByteArray> headers;  // lower-case names
    };

    QList<Reply> replies;
    QList<Request> log;

    CannedServer() {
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
                while (handle(socket, *buffer)) {}
            });
        }
    }

    // Serves one complete request from the buffer; false when more bytes are needed.
    bool handle(QTcpSocket* socket, QByteArray& buffer) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < end + 4 + length)
            return false;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        log.append(request);
        const Reply reply = replies.size() > 1 ? replies.takeFirst() : replies.value(0);
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Length: " +
                      QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body);
        return true;
    }

    QTcpServer server_;
};
