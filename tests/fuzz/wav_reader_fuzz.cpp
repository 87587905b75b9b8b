// A recording read back as 16-bit samples (the calibration take).
#include "FuzzSupport.h"
#include "WavFile.h"

#include <QFile>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzzFolder() + "/take.wav";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytesOf(data, size));
    file.close();
    WavReader reader;
    if (!reader.open(path.toStdString()))
        return 0;
    std::vector<std::int16_t> frames(size_t(std::max(1, reader.channels())) * 1024);
    // A file may claim any length; a fuzzed one is read only a little way.
    for (int blocks = 0; blocks < 64 && reader.read(frames.data(), 1024) > 0; ++blocks) {
    }
    return 0;
}
