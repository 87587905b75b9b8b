/*
 * Writes raw HTTP/1.1 replies on top of LocalHttpServer, one per connection. A test sets handler,
 * points the client at origin() and afterwards looks into requests.
 */
#pragma once
// A loopback HTTP server for request-layer tests: answers each request with what the handler
// returns and records what arrived.

#include "support/LocalHttpServer.h"

using FakeRequest = HttpRequest;

struct FakeResponse {
    int status = 200;
    QByteArray body;
    QByteArray date = "Sun, 06 Nov 1994 08:49:37 GMT";  // empty: no Date header
    QByteArray contentType = "application/json";
};

class FakeHttpServer : public QObject {
public:
    // A test that sets no handler gets a successful envelope for every request.
    std::function<FakeResponse(const FakeRequest&)> handler = [](const FakeRequest&) {
        return FakeResponse{200, R"({"code":0,"msg":"ok"})"};
    };
    QList<FakeRequest> requests;

    FakeHttpServer() {
        server_.onRequest = [this](QTcpSocket* socket, const FakeRequest& request) {
            // Recorded before the handler runs, so a handler that looks at requests already finds
            // the current one in it.
            requests.append(request);
            const FakeResponse response = handler(request);
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
            if (!response.date.isEmpty())
                out += "Date: " + response.date + "\r\n";
            out += "Content-Type: " + response.contentType + "\r\nContent-Length: " +
                   QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n" + response.body;
            socket->write(out);
            // Qt closes the socket only after the pending bytes are written, so the reply is not
            // cut off.
            socket->disconnectFromHost();
        };
    }
    QString origin() const { return server_.origin(); }

private:
    LocalHttpServer server_;
};
