#pragma once
// A file server for download tests: Range requests, 404s, answers held back for a while (to see
// how many downloads run at once), transfers cut mid-file and transfers that stall mid-file.

#include "support/LocalHttpServer.h"

#include <QHash>
#include <QTimer>
#include <algorithm>

class FileServer : public QObject {
public:
    struct Request {
        QString path;
        QByteArray range;
        QByteArray ifRange;
    };

    QHash<QString, QByteArray> files;
    QHash<QString, int> cutAfter;  // path → bytes sent before the connection drops (once)
    QHash<QString, int> stallAfter;  // path → bytes sent before the transfer stops, connection open (once)
    QHash<QString, QByteArray> partLength;  // path → the Content-Length a 206 announces instead of its own
    // Validator headers sent instead of the file's own strong tag, the same for every version (a
    // weak tag, a Last-Modified and Date of one second…): a range is served when If-Range is any
    // of their values, as a server does whose file changed within its Last-Modified second.
    QList<std::pair<QByteArray, QByteArray>> validators;
    int holdMs = 0;
    QList<Request> log;
    int active = 0;
    int maxActive = 0;

    FileServer() {
        server_.onRequest = [this](QTcpSocket* socket, const HttpRequest& http) {
            const Request request{QString::fromLatin1(http.target), http.headers.value("range"),
                                  http.headers.value("if-range")};
            log.append(request);
            ++active;
            maxActive = std::max(maxActive, active);
            QTimer::singleShot(holdMs, socket, [this, socket, request] { respond(socket, request); });
        };
    }

    QString url(const QString& path) const { return server_.origin() + path; }

private:
    void respond(QTcpSocket* socket, const Request& request) {
        --active;
        if (!files.contains(request.path)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
            socket->disconnectFromHost();
            return;
        }
        const QByteArray body = files.value(request.path);
        // Each version of a file has its own tag; a range of another version is not served.
        auto validators = this->validators;
        if (validators.isEmpty())
            validators = {{"ETag", '"' + QByteArray::number(qHash(body), 16) + '"'}};
        const bool matches = request.ifRange.isEmpty() ||
                             std::any_of(validators.begin(), validators.end(),
                                         [&](const auto& header) { return header.second == request.ifRange; });
        qint64 from = 0;
        if (request.range.startsWith("bytes=") && matches)
            from = request.range.mid(6).split('-').value(0).toLongLong();
        QByteArray reply;
        QByteArray part = body.mid(from);
        if (from > 0)
            reply = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) + "-" +
                    QByteArray::number(body.size() - 1) + "/" + QByteArray::number(body.size()) + "\r\n";
        else
            reply = "HTTP/1.1 200 OK\r\n";
        const QByteArray length = from > 0 && partLength.contains(request.path) ? partLength.value(request.path)
                                                                                : QByteArray::number(part.size());
        for (const auto& [name, value] : validators)
            reply += name + ": " + value + "\r\n";
        reply += "Content-Length: " + length + "\r\nConnection: close\r\n\r\n";
        if (cutAfter.contains(request.path))
            part = part.left(cutAfter.take(request.path));
        if (stallAfter.contains(request.path))
            return void(socket->write(reply + part.left(stallAfter.take(request.path))));
        socket->write(reply + part);
        socket->disconnectFromHost();
    }

    LocalHttpServer server_;
};
