// The "Date" header of a console reply, which sets the service clock. Property: a date that
// parses, written again as an HTTP date in GMT, parses to the same second.
#include "FuzzSupport.h"
#include "NetworkLoggerPlugin.h"

#include <QDateTime>
#include <QLocale>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto seconds = NetworkLoggerPlugin::parseHttpDate(QString::fromLatin1(bytesOf(data, size)));
    if (!seconds)
        return 0;
    const QDateTime time = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
    if (time.date().year() < 1 || time.date().year() > 9999)
        return 0;  // an offset took it out of the four-digit years the header has
    const QString again = QLocale::c().toString(time, "ddd, dd MMM yyyy HH:mm:ss 'GMT'");
    require(NetworkLoggerPlugin::parseHttpDate(again) == seconds, "a date reads back as written");
    return 0;
}
