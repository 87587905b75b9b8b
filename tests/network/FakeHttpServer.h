#pragma once
// A tiny HTTP/1.1 server on loopback for request-layer tests: answers each request with
// what the handler returns and records what arrived.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

struct FakeRequest {
    QByteArray method, target, body;  // target: path and raw query
    QMap<QByteArray, QByteArray> headers;  // names in lower case
};

struct FakeResponse {
    int status = 200;
    QByteArray body;
    QByteArray date = "Sun, 06 Nov 1994 08:49:37 GMT";  // empty: no Date header
    QByteArray contentType = "application/json";
};

class FakeHttpServer : public QObject {
public:
    std::function<FakeResponse(const FakeRequest&)> handler = [](const FakeRequest&) {
        return FakeResponse{200, R"({"code":0,"msg":"ok"})"};
    };
    QList<FakeRequest> requests;

    FakeHttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString origin() const { return QString("http://127.0.0.1:%1").arg(server_.serverPort()); }

private:
    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        FakeRequest request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length", "0").toInt();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffers_.remove(socket);
        requests.append(request);
        const FakeResponse response = handler(request);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        if (!response.date.isEmpty())
            out += "Date: " + response.date + "\r\n";
        out += "Content-Type: " + response.contentType + "\r\nContent-Length: " +
               QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n" + response.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QTcpSocket*, QByteArray> buffers_;
};
