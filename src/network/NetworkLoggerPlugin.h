#pragma once
// The request console log and the service clock. For every reply the "Date" header
// becomes AuthManager's server time; exchanges sent with printLog are printed as one
// block on standard output, with secrets (tokens, passwords, codes) redacted.

#include "NetWorkService.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

enum class LoggerType { success, warning, error };
QString loggerMark(LoggerType type);  // "✅", "⚠️", "❌"

// Process-wide switch; logging needs it and the target's printLog.
extern bool isNetworkLogEnabled;

namespace Console {
// Writes one text and a line end to standard output (or to the sink tests install).
void print(const QString& text);
void setSink(std::function<void(const QString&)> sink);  // empty: standard output again
// Text from outside as the console shows it: every control character as a visible escape ("\n",
// "\x1b"), so that it can neither start a line of its own nor drive the terminal.
QString escaped(const QString& text);
}  // namespace Console

// What was put on the wire.
struct SentRequest {
    QUrl url;
    HeaderList headers;
    QString method;
    QByteArray body;
};

struct ReceivedReply {
    int statusCode = 0;
    QByteArray dateHeader;  // empty when the reply has none
    QByteArray body;
};

class NetworkLoggerPlugin {
public:
    // A reply came: updates the server time, then logs when asked to.
    static void didReceive(const SentRequest& request, const NetWorkService& target, const ReceivedReply& reply);
    // No reply came.
    static void didFail(const SentRequest& request, const NetWorkService& target, const QString& errorDescription);

    // "EEE, dd MMM yyyy HH:mm:ss z" with English names, whatever the locale; seconds since 1970.
    static std::optional<qint64> parseHttpDate(const QString& text);
    static void updateServerTime(const QByteArray& dateHeader);
    // Whether the log hides a key's value: tokens, passwords, authorization, and in requests codes
    // too (a reply's "code" is the service's result code).
    static bool isSecretKey(const QString& key, bool inRequest);
    // True only for a JSON object whose "code" is the integer 0.
    static bool isSuccessResponse(const QByteArray& body);

    // The four texts of one log block. `body` is none when there is no reply body at all.
    static QStringList formatNetworkInfo(const SentRequest& request, const std::optional<QByteArray>& body,
                                         const NetWorkService& target, LoggerType type, const QString& message, const QString& title);
    static void logNetworkInfo(const SentRequest& request, const std::optional<QByteArray>& body,
                               const NetWorkService& target, LoggerType type, const QString& message, const QString& title);
};
