#include "DevService.h"

#include "AppConfig.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>
#include <cstdio>

#ifndef ZV_SOURCE_DIR_DEFAULT
#define ZV_SOURCE_DIR_DEFAULT ""
#endif

// The environment variable wins over the path set at build time. Either one must name the folder
// that holds devservice.
QString DevService::serverScript() {
    QString source = qEnvironmentVariable("ZV_SOURCE_DIR");
    if (source.isEmpty())
        source = QStringLiteral(ZV_SOURCE_DIR_DEFAULT);
    return source + QStringLiteral("/devservice/server.py");
}

DevService::DevService(QStringList extraArgs) {
    // Errors of the server show up in the test's own output, while its standard output stays
    // readable for the port line.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{serverScript(), QStringLiteral("--port"), QStringLiteral("0")} + extraArgs);
    if (!process_.waitForStarted(10000)) {
        std::fprintf(stderr, "DevService: cannot start %s\n", qPrintable(serverScript()));
        return;
    }
    // The server prints "PORT <n>" once it listens.
    QDeadlineTimer deadline(15000);
    while (port_ == 0 && !deadline.hasExpired() && process_.state() == QProcess::Running) {
        // Buffered lines are looked for first, because waitForReadyRead waits for new data and
        // would miss a line that is already there.
        if (!process_.canReadLine() && !process_.waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            // Other lines are skipped. "PORT 8123" gives 8123; text that is no number gives 0 and
            // the loop goes on.
            if (line.startsWith("PORT "))
                port_ = line.mid(5).toInt();
        }
    }
    if (port_ == 0) {
        std::fprintf(stderr, "DevService: the server did not report its port\n");
        stop();
        return;
    }
    // Uses what is left of the same 15 s. call returns Undefined until a JSON reply comes back.
    while (!deadline.hasExpired() && call("GET", QStringLiteral("downloads"), {}).isUndefined())
        QThread::msleep(20);
    AppConfig::setTestOrigin(origin());
}

DevService::~DevService() { stop(); }

// Does nothing when the process has ended, so the destructor may follow a constructor that already
// stopped it.
void DevService::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();  // SIGTERM to the server's own process id
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

bool DevService::isRunning() const { return port_ > 0 && process_.state() == QProcess::Running; }
int DevService::port() const { return port_; }
QString DevService::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

QJsonValue DevService::control(const QString& path, const QJsonObject& body) {
    return call("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// A failed call gives Undefined, which toArray turns into an empty list.
QJsonArray DevService::requestLog() { return call("GET", QStringLiteral("log"), {}).toArray(); }

void DevService::reset() { control(QStringLiteral("reset")); }

// A blocking HTTP/1.1 exchange over a plain socket ("Connection: close", read to the end).
QJsonValue DevService::call(const QByteArray& method, const QString& path, const QByteArray& body) {
    if (port_ == 0)
        return QJsonValue(QJsonValue::Undefined);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port_));
    if (!socket.waitForConnected(5000))
        return QJsonValue(QJsonValue::Undefined);
    QByteArray request = method + " /__control/" + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                         "Connection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(request);
    QByteArray reply;
    QDeadlineTimer deadline(15000);
    // The server closing the connection marks the end of the reply, so its length header is not
    // needed.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(deadline.remainingTime()));
        reply += socket.readAll();
    }
    // Picks up bytes that were still buffered when the connection closed.
    reply += socket.readAll();
    const qsizetype split = reply.indexOf("\r\n\r\n");
    // Without the blank line after the headers there is no body to parse.
    if (split < 0)
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.mid(split + 4), &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}
