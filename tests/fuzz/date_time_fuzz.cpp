// A purchase time as the history shows it: eight bytes as the seconds (a double), and the same
// eight bytes as the reply's integer `createdAt`.
#include "FuzzSupport.h"
#include "TextFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const auto raw = input.take<qint64>();
    double seconds = 0;
    std::memcpy(&seconds, &raw, sizeof seconds);
    (void)dateTimeString(seconds);
    (void)dateTimeString(double(raw));
    return 0;
}
