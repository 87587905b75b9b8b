#include "SingleInstance.h"

#include "AppConfig.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::defaultServerName() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/zorvane-ai-%1.sock").arg(getuid());
}

bool SingleInstance::listen() {
    // Listening would replace a live instance's socket, so ask first whether one answers; a
    // socket file nobody answers on was left by a crash.
    QLocalSocket probe;
    probe.connectToServer(serverName_);
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(serverName_);
    return server_.listen(serverName_);
}

bool SingleInstance::sendToPrimary(const QList<QUrl>& urls, int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QStringList lines;
    for (const QUrl& url : urls)
        lines << url.toString(QUrl::FullyEncoded);
    socket.write(lines.join('\n').toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

QList<QUrl> SingleInstance::schemeUrls(const QStringList& arguments) {
    QList<QUrl> urls;
    const QString scheme = AppConfig::urlScheme();
    for (const QString& argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && url.scheme().compare(scheme, Qt::CaseInsensitive) == 0)
            urls << url;
    }
    return urls;
}

QList<QUrl> SingleInstance::messageUrls(const QByteArray& message) {
    QStringList lines;
    for (const QByteArray& line : message.split('\n'))
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    return schemeUrls(lines);
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            if (socket->bytesAvailable() > maxMessageBytes) {
                socket->setProperty("tooLong", true);
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // A connection that sends nothing (another start probing whether one runs) asks for
            // nothing; a request is at least its line end.
            const QByteArray message = socket->readAll();
            if (message.isEmpty() || socket->property("tooLong").toBool() || message.size() > maxMessageBytes)
                return;
            const QList<QUrl> urls = messageUrls(message);
            if (urls.isEmpty())
                emit reopenRequested();
            else
                emit urlsReceived(urls);
        });
    }
}
