#pragma once
// A loopback HTTP server that answers every request with the next canned reply (or the last one
// again) and records what it received, for tests of the service client's wire format.

#include "support/LocalHttpServer.h"

class CannedServer : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray headers;  // extra header lines, each ending in CRLF
        bool cut = false;    // the connection drops after the body, short of the stated length
    };

    QList<Reply> replies;
    QList<HttpRequest> log;

    CannedServer() {
        server_.onRequest = [this](QTcpSocket* socket, const HttpRequest& request) {
            log.append(request);
            const Reply reply = replies.size() > 1 ? replies.takeFirst() : replies.value(0);
            const qsizetype length = reply.body.size() + (reply.cut ? 100 : 0);
            socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n" + reply.headers +
                          "Content-Length: " + QByteArray::number(length) + "\r\n\r\n" + reply.body);
            if (reply.cut)
                socket->disconnectFromHost();
        };
    }
    QString origin() const { return server_.origin(); }

private:
    LocalHttpServer server_;
};
