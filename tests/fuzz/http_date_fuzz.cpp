// The "Date" header of a console reply, which sets the service clock. Property: a date that
// parses, written again as the local time of other zones (by name, as a GMT offset and as a plain
// offset, east and west), parses to the same second, so a zone read with the wrong sign or size
// shows.
#include "FuzzSupport.h"
#include "NetworkLoggerPlugin.h"

#include <QDateTime>
#include <QLocale>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto seconds = NetworkLoggerPlugin::parseHttpDate(QString::fromLatin1(bytesOf(data, size)));
    if (!seconds)
        return 0;
    const std::pair<const char*, int> zones[] = {{"GMT", 0},      {"UTC", 0},         {"PST", -8 * 60},
                                                 {"EDT", -4 * 60}, {"+0530", 330},     {"-0945", -585},
                                                 {"GMT+2", 120},   {"UTC-11:30", -690}, {"+14", 14 * 60}};
    for (const auto& [zone, minutes] : zones) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(*seconds + minutes * 60, Qt::UTC);
        if (local.date().year() < 1 || local.date().year() > 9999)
            continue;  // outside the four-digit years the header has
        const QString again = QLocale::c().toString(local, "ddd, dd MMM yyyy HH:mm:ss ") + zone;
        require(NetworkLoggerPlugin::parseHttpDate(again) == seconds, "a date reads back from any zone");
    }
    return 0;
}
