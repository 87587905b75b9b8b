#pragma once
// Generated voices written to a temporary folder once per test program: voice "A" with the
// default recipe (steady pitches), voice "S" whose pitches vary with the input, and voice "U"
// whose own-pitch stack never voices a frame (they share the encoder and vocoder files).

#include "TestVoice.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace enginetest {

struct VoiceFiles {
    std::string decoder, encoder, vocoder;
};

class EngineFiles {
public:
    static EngineFiles& shared() {
        static EngineFiles files;
        return files;
    }
    VoiceFiles voiceA() const { return {dir_ + "/decoderA.bin", dir_ + "/encoder.bin", dir_ + "/vocoder.bin"}; }
    VoiceFiles varied() const { return {dir_ + "/decoderS.bin", dir_ + "/encoder.bin", dir_ + "/vocoder.bin"}; }
    VoiceFiles unvoiced() const { return {dir_ + "/decoderU.bin", dir_ + "/encoder.bin", dir_ + "/vocoder.bin"}; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    EngineFiles() {
        char pattern[] = "/tmp/zv-engine-test-XXXXXX";
        dir_ = mkdtemp(pattern);
        const TestVoice a = makeVoice();
        writeFloats(voiceA().decoder, a.decoder);
        writeFloats(voiceA().encoder, a.encoder);
        writeFloats(voiceA().vocoder, a.vocoder);
        writeFloats(unvoiced().decoder, makeVoice({.voicing = 0.05f}).decoder);
        writeFloats(varied().decoder, makeVoice({.seed = 2, .pitchVariation = 8.f}).decoder);
    }
    ~EngineFiles() { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

}  // namespace enginetest
