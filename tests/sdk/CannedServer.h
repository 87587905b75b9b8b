#pragma once
// A loopback HTTP server that answers every request with the next canned reply (or the last one
// again) and records what it received, for tests of the service client's wire format.

#include "support/LocalHttpServer.h"

class CannedServer : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
    };

    QList<Reply> replies;
    QList<HttpRequest> log;

    CannedServer() {
        server_.onRequest = [this](QTcpSocket* socket, const HttpRequest& request) {
            log.append(request);
            const Reply reply = replies.size() > 1 ? replies.takeFirst() : replies.value(0);
            socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Length: " +
                          QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body);
        };
    }
    QString origin() const { return server_.origin(); }

private:
    LocalHttpServer server_;
};
