/*
 * Writes a short mono recording, checks its header byte by byte, then reads the samples back
 * through the reader. The raw bytes are inspected separately so that a mistake shared by writer
 * and reader cannot cancel itself out. A second test covers paths that cannot be opened.
 */
#include "WavFile.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {
// Copies the bytes in the host's own order, so the value is right on a little-endian machine; the
// caller must make sure that four bytes exist at the offset.
std::uint32_t le32(const std::vector<char>& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
std::uint16_t le16(const std::vector<char>& b, std::size_t at) {
    std::uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
}  // namespace

TEST(WavFile, WritesTheCanonicalHeaderAndReadsTheSamplesBack) {
    const auto path = std::filesystem::temp_directory_path() / ("zv-wav-" + std::to_string(::getpid()) + ".wav");
    // The ramp runs from -30000 to 4799 * 13 - 30000 = 32387, so it covers both signs and stays
    // within 16 bits.
    std::vector<std::int16_t> samples(4800);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(i * 13 - 30000);
    {
        // The writer's scope ends before the file is examined, so the sizes in the header are
        // checked as its destructor leaves them.
        WavWriter writer;
        ASSERT_TRUE(writer.open(path, 48000, 1));
        writer.write(samples.data(), 1000);
        // The second call must append to the first 1000 samples.
        writer.write(samples.data() + 1000, samples.size() - 1000);
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // 4800 samples of two bytes are 9600; stopping here on a wrong size also keeps the offsets
    // below inside the buffer.
    ASSERT_EQ(bytes.size(), 44u + 9600u);
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    EXPECT_EQ(le32(bytes, 4), 36u + 9600u);
    EXPECT_EQ(std::string(bytes.data() + 8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    EXPECT_EQ(le16(bytes, 20), 1u);  // PCM
    EXPECT_EQ(le16(bytes, 22), 1u);
    EXPECT_EQ(le32(bytes, 24), 48000u);
    // Bytes per second: 48000 frames * 1 channel * 2 bytes.
    EXPECT_EQ(le32(bytes, 28), 96000u);
    EXPECT_EQ(le16(bytes, 32), 2u);
    EXPECT_EQ(le16(bytes, 34), 16u);
    EXPECT_EQ(std::string(bytes.data() + 36, 4), "data");
    EXPECT_EQ(le32(bytes, 40), 9600u);

    WavReader reader;
    ASSERT_TRUE(reader.open(path));
    EXPECT_EQ(reader.rate(), 48000);
    EXPECT_EQ(reader.channels(), 1);
    // Larger than the recording, so the read has to stop at 4800 and report it.
    std::vector<std::int16_t> back(6000);
    EXPECT_EQ(reader.read(back.data(), back.size()), samples.size());
    back.resize(samples.size());
    EXPECT_EQ(back, samples);
    EXPECT_EQ(reader.read(back.data(), 10), 0u);
    std::filesystem::remove(path);
}

TEST(WavFile, MissingOrUnwritablePathsFailCleanly) {
    WavReader reader;
    EXPECT_FALSE(reader.open("/nonexistent/folder/x.wav"));
    // With no file open the null buffer must not be touched.
    EXPECT_EQ(reader.read(nullptr, 10), 0u);
    WavWriter writer;
    EXPECT_FALSE(writer.open("/nonexistent/folder/x.wav", 48000, 1));
    writer.write(nullptr, 10);  // ignored
}
