#pragma once
// One running application per user. The first process listens on a per-user local socket;
// a later one hands its sign-in URLs (or, without any, a request to come to the front) to it
// and exits. The socket lives in a folder only the user may enter, and each end talks only to
// a peer of the same user.

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <QUrl>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);

    // Starts listening; false when another live instance already listens, or the user has no
    // private folder for the socket.
    bool listen();
    // Hands `urls` to the listening instance (an empty list asks it to come to the front);
    // false when none of this user answers within `timeoutMs`.
    bool sendToPrimary(const QList<QUrl>& urls, int timeoutMs = 2000) const;

    // The arguments that are URLs of our sign-in scheme.
    static QList<QUrl> schemeUrls(const QStringList& arguments);
    // The sign-in URLs of a message from another instance: one per line (UTF-8).
    static QList<QUrl> messageUrls(const QByteArray& message);
    // In the user's runtime folder, or in the caches when that is missing or not private; empty
    // when neither is private.
    static QString defaultServerName();
    QString serverName() const { return serverName_; }

    static constexpr qint64 maxMessageBytes = 64 * 1024;

signals:
    void urlsReceived(const QList<QUrl>& urls);
    void reopenRequested();

private:
    void accept();
    QString serverName_;
    QLocalServer server_;
};
