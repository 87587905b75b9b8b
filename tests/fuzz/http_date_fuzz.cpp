// The "Date" header of a console reply, which sets the service clock.
#include "FuzzSupport.h"
#include "NetworkLoggerPlugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)NetworkLoggerPlugin::parseHttpDate(QString::fromLatin1(bytesOf(data, size)));
    return 0;
}
