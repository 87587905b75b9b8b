#pragma once
// The generated voices engine tests load (A, S and U: see WriteEngineVoices.cpp), written once per
// build folder: test processes side by side would otherwise each write their own 0.4 GB. Files a
// test writes go to a folder of its own process.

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
    VoiceFiles voiceA() const { return voice("decoderA.bin"); }
    VoiceFiles varied() const { return voice("decoderS.bin"); }
    VoiceFiles unvoiced() const { return voice("decoderU.bin"); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    EngineFiles() {
        char pattern[] = "/tmp/zv-engine-test-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    ~EngineFiles() { std::filesystem::remove_all(dir_); }
    static VoiceFiles voice(const std::string& decoder) {
        const std::string voices = ZV_TEST_VOICES "/engine";
        return {voices + "/" + decoder, voices + "/encoder.bin", voices + "/vocoder.bin"};
    }
    std::string dir_;
};

}  // namespace enginetest
