#include "SingleInstance.h"

#include "AppConfig.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A real folder (no link) owned by this user that no one else may enter.
bool isPrivateFolder(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Whether the other end of a connected socket runs as this user.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred peer {};
    socklen_t size = sizeof peer;
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == geteuid();
}
}  // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

// Never a folder others may write: another user could listen there in our place.
QString SingleInstance::defaultServerName() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!isPrivateFolder(folder)) {
        folder = Paths::userCaches() + QStringLiteral("/zorvane-ai-runtime");
        QDir().mkpath(Paths::userCaches());
        mkdir(QFile::encodeName(folder).constData(), 0700);
        if (!isPrivateFolder(folder))
            return {};
    }
    return folder + QStringLiteral("/zorvane-ai-%1.sock").arg(getuid());
}

bool SingleInstance::listen() {
    // Listening would replace a live instance's socket, so ask first whether one answers; a
    // socket file nobody answers on was left by a crash.
    if (serverName_.isEmpty())
        return false;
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
    if (!socket.waitForConnected(timeoutMs) || !peerIsThisUser(socket))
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
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
