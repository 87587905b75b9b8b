// Writes the generated voices the engine tests load into the folder given: voice "A" with the
// default recipe (steady pitches), voice "S" whose pitches vary with the input, and voice "U"
// whose own-pitch stack never voices a frame (they share the encoder and vocoder files).

#include "TestVoice.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::filesystem::create_directories(dir);
    auto write = [&dir](const char* name, const std::vector<float>& data) {
        if (enginetest::writeFloats(dir + "/" + name, data))
            return true;
        std::fprintf(stderr, "could not write %s/%s\n", dir.c_str(), name);
        return false;
    };
    using enginetest::makeVoice;
    const auto a = makeVoice();
    const bool written = write("decoderA.bin", a.decoder) && write("encoder.bin", a.encoder) &&
                         write("vocoder.bin", a.vocoder) &&
                         write("decoderU.bin", makeVoice({.voicing = 0.05f}).decoder) &&
                         write("decoderS.bin", makeVoice({.seed = 2, .pitchVariation = 8.f}).decoder);
    return written ? 0 : 1;
}
