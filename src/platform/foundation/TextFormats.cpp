#include "TextFormats.h"

#include <QDateTime>
#include <cmath>

QString dateTimeString(double secondsSince1970) {
    const double ms = std::floor(secondsSince1970 * 1000.0);
    // 2^63 is the first double past the qint64 range; converting from there on is undefined.
    if (!std::isfinite(ms) || std::fabs(ms) >= 9223372036854775808.0)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms)).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<QMap<QString, QString>> queryParameters(const QUrl& url) {
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    QMap<QString, QString> result;
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return result;
    for (const QString& item : query.split(u'&')) {
        const qsizetype eq = item.indexOf(u'=');
        const QString name = QUrl::fromPercentEncoding(item.left(eq < 0 ? item.size() : eq).toUtf8());
        if (eq < 0)
            result.remove(name);
        else
            result.insert(name, QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8()));
    }
    return result;
}
