/*
 * Turns a finished exchange into console texts and sets the service clock from the reply's date.
 * didReceive() updates the clock before it looks at the log switches, so the clock also runs with
 * logging off; didFail() has no reply and only logs. Both pass through logNetworkInfo() to
 * formatNetworkInfo(), whose helpers replace the values of secret keys first and escape control
 * characters afterwards. The finished texts go to Console::print(), which hands them to the sink
 * if one is set and to standard output otherwise.
 */
#include "NetworkLoggerPlugin.h"

#include "AuthManager.h"
#include "JsonMapper.h"
#include "MainQueue.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>
#include <cstdio>

bool isNetworkLogEnabled = true;

namespace {
std::function<void(const QString&)> consoleSink;

const QString redacted = "<redacted>";

// Keys whose values never reach the console. Verification codes only appear in requests;
// a reply's "code" is the service's result code.
bool isSecretName(const QString& name, bool inRequest) {
    // Expects a lower-case name, which isSecretKey() provides. "password" counts anywhere in the
    // name, "token" only at its end: "accesstoken" is secret, "tokencount" is not.
    if (name.contains("password") || name.contains("passwd") || name.endsWith("token") || name == "authorization")
        return true;
    // "code" must be the whole name here, so "countrycode" stays readable while "loginsmscode" is
    // hidden.
    return inRequest && (name == "code" || name.endsWith("verifycode") || name.endsWith("smscode"));
}
}  // namespace

// A query key names its nesting in brackets ("user[token]", "token[]"): any secret part counts.
bool NetworkLoggerPlugin::isSecretKey(const QString& key, bool inRequest) {
    // Both brackets become the same separator and empty parts are dropped: "user[Token]" gives
    // "user" and "token", and "token[]" gives just "token".
    const QStringList parts = key.toLower().replace(u']', u'[').split(u'[', Qt::SkipEmptyParts);
    return std::any_of(parts.begin(), parts.end(), [&](const QString& part) { return isSecretName(part, inRequest); });
}

namespace {

// Works on copies and returns the changed value, so the caller's parameters or parsed reply stay
// as they were.
QJsonValue redact(const QJsonValue& value, bool inRequest) {
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // The key is tested before the value is entered, so a whole object or array under a secret
        // key is replaced by the one marker.
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = NetworkLoggerPlugin::isSecretKey(it.key(), inRequest) ? QJsonValue(redacted)
                                                                               : redact(it.value(), inRequest);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = redact(*it, inRequest);
        return array;
    }
    return value;
}

QString redactedUrl(const QUrl& url) {
    if (!url.hasQuery())
        return url.toString();
    // The query is split while still encoded: an "&" inside a value is "%26" there and cannot cut
    // the pair in two. "token=a%26b&page=2" becomes "token=<redacted>&page=2".
    QStringList pairs = url.query(QUrl::FullyEncoded).split('&');
    for (QString& pair : pairs) {
        // The key is decoded for the test only, so "user%5Btoken%5D" is recognised as nested; the
        // output keeps the encoded spelling.
        const QString key = QUrl::fromPercentEncoding(pair.section('=', 0, 0).toLatin1());
        if (NetworkLoggerPlugin::isSecretKey(key, true))
            pair = pair.section('=', 0, 0) + "=" + redacted;
    }
    return url.toString(QUrl::RemoveQuery | QUrl::FullyEncoded) + "?" + pairs.join('&');
}

// Written JSON as the console shows it: its line ends are layout, any other control character
// (one the writer leaves in a string) is escaped.
QString shownJson(const QByteArray& json) {
    QStringList lines = QString::fromUtf8(json).split(u'\n');
    for (QString& line : lines)
        line = Console::escaped(line);
    return lines.join(u'\n');
}

QString prettyJson(const QJsonObject& object) {
    return shownJson(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

std::optional<QString> utf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the bytes an error; otherwise the decoder
    // would keep it and wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString headersText(const HeaderList& headers) {
    QStringList items;
    for (const auto& [name, value] : headers) {
        // Headers are judged by the reply rules even when they belong to a request, so a header
        // named "code" is shown, while "Authorization" is hidden whatever its case.
        const bool secret =
            name.compare("x-token", Qt::CaseInsensitive) == 0 || NetworkLoggerPlugin::isSecretKey(name, false);
        items.append("\"" + Console::escaped(name) + "\": \"" + (secret ? redacted : Console::escaped(value)) + "\"");
    }
    return "[" + items.join(", ") + "]";
}

// Text that is not JSON is shown only when no secret key could be named in it (also not
// through a JSON escape); otherwise only its length is.
bool mayHoldSecret(const QString& text, bool inRequest) {
    static const QRegularExpression reply("password|passwd|token|authorization|\\\\u",
                                          QRegularExpression::CaseInsensitiveOption);
    // Broader than the key test, since free text has no keys to check: "code" anywhere hides a
    // request body. The text "zipcode=123" is withheld in a request but shown in a reply.
    static const QRegularExpression request(reply.pattern() + "|code", QRegularExpression::CaseInsensitiveOption);
    return text.contains(inRequest ? request : reply);
}

// A body as the log shows it: JSON with the secret keys' values redacted (an object in the
// given format), other UTF-8 text escaped unless it may hold a secret; none when not UTF-8.
std::optional<QString> bodyText(const QByteArray& body, bool inRequest, QJsonDocument::JsonFormat format) {
    // Input that does not parse gives a null document, which is neither object nor array and falls
    // through to the text branch below.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject())
        return shownJson(QJsonDocument(redact(doc.object(), inRequest).toObject()).toJson(format));
    if (doc.isArray())
        return shownJson(QJsonDocument(redact(doc.array(), inRequest).toArray()).toJson(QJsonDocument::Compact));
    const auto text = utf8(body);
    if (text && mayHoldSecret(*text, inRequest))
        return QString("(%1 bytes, not shown: they may hold a secret)").arg(body.size());
    return text ? std::optional(Console::escaped(*text)) : std::nullopt;
}

QString paramsText(const SentRequest& request, const NetWorkService& target) {
    if (!target.params)
        return {};
    // A GET has its parameters in the URL and no body, so they are printed from the target; for
    // POST and PUT the bytes really sent are shown.
    if (target.requestType == RequestType::Get)
        return prettyJson(redact(*target.params, true).toObject());
    if (request.body.isEmpty())
        return {};
    // A body that is not UTF-8 has no text form and appears as an empty object.
    return bodyText(request.body, true, QJsonDocument::Compact).value_or(prettyJson({}));
}

QString responseText(const std::optional<QByteArray>& body) {
    // A missing body and an empty one read the same in the log; bytes that are not UTF-8 get the
    // other placeholder.
    if (!body || body->isEmpty())
        return "(无效的返回数据)";
    return bodyText(*body, false, QJsonDocument::Indented).value_or("(invalid response data)");
}

QString titleOf(const NetWorkService& target) { return target.des.value_or("info"); }
}  // namespace

QString loggerMark(LoggerType type) {
    switch (type) {
    case LoggerType::success: return "✅";
    case LoggerType::warning: return "⚠️";
    case LoggerType::error: return "❌";
    }
    return {};
}

namespace Console {
void print(const QString& text) {
    if (consoleSink) {
        consoleSink(text);
        return;
    }
    // The line end joins the buffer before the single write, and the flush makes the text appear
    // at once even when standard output is a buffered pipe.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void setSink(std::function<void(const QString&)> sink) { consoleSink = std::move(sink); }

QString escaped(const QString& text) {
    QString shown;
    for (const QChar c : text) {
        // The control category covers 0x00 to 0x1f and 0x7f to 0x9f. Line end, return and tab
        // belong to it too and get their short forms; the rest are padded to two hex digits, so
        // code 7 becomes "\x07".
        if (c.category() != QChar::Other_Control)
            shown += c;
        else if (c == u'\n')
            shown += "\\n";
        else if (c == u'\r')
            shown += "\\r";
        else if (c == u'\t')
            shown += "\\t";
        else
            shown += QString("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
    }
    return shown;
}
}  // namespace Console

void NetworkLoggerPlugin::didReceive(const SentRequest& request, const NetWorkService& target,
                                     const ReceivedReply& reply) {
    updateServerTime(reply.dateHeader);
    if (!target.printLog || !isNetworkLogEnabled)
        return;
    const QString message = QString("Status Code: %1, Data Length: %2").arg(reply.statusCode).arg(reply.body.size());
    // The mark follows the envelope code, not the HTTP status: a 500 reply with {"code":0} is
    // still logged as a success.
    logNetworkInfo(request, reply.body, target, isSuccessResponse(reply.body) ? LoggerType::success : LoggerType::warning,
                   message, titleOf(target));
}

void NetworkLoggerPlugin::didFail(const SentRequest& request, const NetWorkService& target,
                                  const QString& errorDescription) {
    if (!target.printLog || !isNetworkLogEnabled)
        return;
    logNetworkInfo(request, std::nullopt, target, LoggerType::error,
                   errorDescription.isEmpty() ? QString("未知-错误") : errorDescription, titleOf(target));
}

// The pattern "EEE, dd MMM yyyy HH:mm:ss z" with English names: a one- or two-digit day, and a
// zone given by name (GMT, UTC, the North American abbreviations), as a GMT offset ("GMT+2",
// "GMT-05:00") or as a plain offset ("+0100").
std::optional<qint64> NetworkLoggerPlugin::parseHttpDate(const QString& text) {
    // Group 7 is a named zone; groups 8 to 10 are sign, hours and minutes of an offset. "GMT+2"
    // first tries group 7, fails at the end anchor and then matches as an offset. The weekday must
    // be a known name but is not compared with the date.
    static const QRegularExpression pattern(
        "^(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\\d{1,2}) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) (\\d{4}) "
        "(\\d{2}):(\\d{2}):(\\d{2}) (?:(GMT|UTC|UT|EST|EDT|CST|CDT|MST|MDT|PST|PDT)|(?:GMT|UTC)?([+-])(\\d{1,2}):?(\\d{2})?)$");
    static const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const QHash<QString, int> zoneHours{{"GMT", 0},  {"UTC", 0},  {"UT", 0},   {"EST", -5}, {"EDT", -4},
                                               {"CST", -6}, {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8},
                                               {"PDT", -7}};
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(3).toInt(), int(months.indexOf(match.captured(2))) + 1, match.captured(1).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks digits only; this rejects values such as 31 Feb, hour 24 or second 60.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    qint64 offset = 0;
    if (!match.captured(7).isEmpty()) {
        offset = zoneHours.value(match.captured(7)) * 3600;
    } else {
        const int hours = match.captured(9).toInt(), minutes = match.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // Seconds east of GMT: "+0530" gives 5 * 3600 + 30 * 60 = 19800, and a minus sign negates
        // the sum. Missing minutes convert to 0.
        offset = (hours * 3600 + minutes * 60) * (match.captured(8) == "-" ? -1 : 1);
    }
    // The fields are read as if they were UTC, then the offset is taken off: 10:00:00 +0100 minus
    // 3600 is 09:00:00 UTC, and PST with -28800 moves eight hours later.
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - offset;
}

// The clock is written whole on the main thread, where it is read; replies may finish elsewhere.
void NetworkLoggerPlugin::updateServerTime(const QByteArray& dateHeader) {
    if (dateHeader.isEmpty())
        return;
    const auto seconds = parseHttpDate(QString::fromLatin1(dateHeader));
    if (!seconds)
        return;
    // Captures the parsed number by value because a queued run happens after this function has
    // returned. A missing or unreadable date leaves the previous time in place.
    auto store = [seconds] { AuthManager::shared().serverTime = *seconds; };
    if (MainQueue::isMainThread())
        store();
    else
        MainQueue::async(store);
}

bool NetworkLoggerPlugin::isSuccessResponse(const QByteArray& body) {
    const QJsonDocument doc = exactJsonDocument(body);
    if (!doc.isObject())
        return false;
    const auto code = JsonMapper::integerValue(doc.object().value("code"));
    // No readable code means false here, so the log shows a warning, although
    // NetworkManager::decode() accepts a 2xx object for which envelopeCode() finds no code.
    return code && *code == 0;
}

QStringList NetworkLoggerPlugin::formatNetworkInfo(const SentRequest& request, const std::optional<QByteArray>& body,
                                                   const NetWorkService& target, LoggerType type,
                                                   const QString& message, const QString& title) {
    // Pieces are escaped one by one, and paramsText() and responseText() return text that is
    // already escaped. Escaping the joined text would turn its own line breaks into visible "\n".
    const QString details = "url(请求地址): \n     " + Console::escaped(redactedUrl(request.url)) +
                            "\nheaders(请求头):\n     " + headersText(request.headers) +
                            "\nhttpMethod(请求方式): \n     " + Console::escaped(request.method) +
                            "\nparams(参数): \n" + paramsText(request, target) + "\nresponse(返回): \n" +
                            responseText(body);
    return {"---------------------" + title + "---------------------------------",
            loggerMark(type) + Console::escaped(message), details,
            QString(54, '-')};
}

void NetworkLoggerPlugin::logNetworkInfo(const SentRequest& request, const std::optional<QByteArray>& body,
                                         const NetWorkService& target, LoggerType type, const QString& message,
                                         const QString& title) {
    for (const QString& text : formatNetworkInfo(request, body, target, type, message, title))
        Console::print(text);
}
