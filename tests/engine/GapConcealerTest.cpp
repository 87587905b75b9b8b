// Concealment of shortfalls, by call order: a gap continues the voice and fades to silence by
// 50 ms, never stepping to zero; real samples that come back are cross-faded in; a fresh stream
// stays silent and fades in; what came before a restart is never repeated; trims cross-fade.

#include "GapConcealer.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 48'000;
constexpr size_t kMs = kRate / 1000;

// A stream as a reader sees it: real blocks handed through the concealer, gaps filled by it.
struct Stream {
    GapConcealer concealer{kRate};
    std::vector<int16_t> out;

    void real(const std::vector<int16_t>& signal, size_t from, size_t count, size_t block) {
        for (size_t at = from; at < from + count; at += block) {
            const size_t n = std::min(block, from + count - at);
            out.insert(out.end(), signal.begin() + long(at), signal.begin() + long(at + n));
            concealer.take(out.data() + out.size() - n, n);
        }
    }
    void gap(size_t count, size_t block) {
        for (size_t done = 0; done < count; done += block) {
            const size_t n = std::min(block, count - done);
            out.resize(out.size() + n);
            concealer.conceal(out.data() + out.size() - n, n);
        }
    }
};

// The largest step between neighbouring samples of x[from, to).
int largestStep(const std::vector<int16_t>& x, size_t from, size_t to) {
    int step = 0;
    for (size_t i = from + 1; i < to; ++i)
        step = std::max(step, std::abs(x[i] - x[i - 1]));
    return step;
}

// Samples where the stream drops from speech level to exact zero at once.
int hardCuts(const std::vector<int16_t>& x) {
    int cuts = 0;
    for (size_t i = 1; i < x.size(); ++i)
        cuts += std::abs(x[i - 1]) >= 1000 && x[i] == 0;
    return cuts;
}

double rms(const std::vector<int16_t>& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

bool silent(const std::vector<int16_t>& x, size_t from, size_t to) {
    return std::all_of(x.begin() + long(from), x.begin() + long(to), [](int16_t s) { return s == 0; });
}

}  // namespace

// Gaps of every length in the middle of speech, filled in one call or in pieces, with the reader's
// blocks of several sizes: nothing steps harder than the voice itself does, the gap holds the
// voice's level at first and is silent by 50 ms, and the real samples take over smoothly and are
// unchanged once the cross-fade is done.
TEST(GapConcealer, GapsContinueTheVoiceFadeOutAndCrossFadeBack) {
    const auto voice = enginetest::voiceSignal(kRate, 1.0);
    const int voiceStep = largestStep(voice, 0, voice.size());
    const size_t join = GapConcealer::joinLength(kRate);
    struct Case {
        const char* name;
        size_t gap, gapBlock, realBlock;
    };
    const Case cases[] = {
        {"2 ms", 2 * kMs, 2 * kMs, 480},
        {"one 10 ms block", 10 * kMs, 480, 480},
        {"10 ms in small pieces", 10 * kMs, 37, 128},
        {"30 ms", 30 * kMs, 480, 480},
        {"80 ms, past the fade", 80 * kMs, 480, 480},
        {"80 ms with reads of 1024", 80 * kMs, 1024, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream s;
        const size_t before = 300 * kMs, after = 200 * kMs;
        s.real(voice, 0, before, c.realBlock);
        s.gap(c.gap, c.gapBlock);
        s.real(voice, before + c.gap, after, c.realBlock);
        ASSERT_EQ(s.out.size(), before + c.gap + after);

        EXPECT_EQ(hardCuts(s.out), 0);
        EXPECT_LE(largestStep(s.out, before - 20 * kMs, s.out.size()), voiceStep * 3 / 2);
        const size_t held = before + std::min(c.gap, 10 * kMs);
        EXPECT_GT(rms(s.out, before, held), rms(voice, before, held) / 2);
        if (c.gap > 50 * kMs) {
            EXPECT_TRUE(silent(s.out, before + 50 * kMs, before + c.gap));
        }
        // Past the fade-out the voice fades in from silence; the cross-fade back may take a little
        // longer when the voice returns through a zero sample.
        const size_t back = before + c.gap + (c.gap > 50 * kMs ? GapConcealer::fadeInLength(kRate) : join) + 2;
        EXPECT_TRUE(std::equal(s.out.begin() + long(back), s.out.end(), voice.begin() + long(back)));
        EXPECT_EQ(s.concealer.concealedSamples(), c.gap);
    }
}

// A periodic voice is continued by its own period: the concealed samples follow the waveform
// that would have come. Noise, which has no period, is continued by its last milliseconds, still
// without a step.
TEST(GapConcealer, TheVoiceGoesOnByItsPitchPeriod) {
    const auto tone = enginetest::voiceSignal(kRate, 0.5);  // 150 Hz with a slow vibrato
    Stream voiced;
    voiced.real(tone, 0, 200 * kMs, 480);
    voiced.gap(10 * kMs, 480);
    double dot = 0, e1 = 0, e2 = 0;
    for (size_t i = 200 * kMs; i < 210 * kMs; ++i) {
        dot += double(voiced.out[i]) * tone[i];
        e1 += double(voiced.out[i]) * voiced.out[i];
        e2 += double(tone[i]) * tone[i];
    }
    EXPECT_GT(dot / std::sqrt(e1 * e2), 0.9);

    std::mt19937 random(7);
    std::normal_distribution<double> gauss(0, 3000);
    std::vector<int16_t> noise(300 * kMs);
    for (auto& s : noise) {  // never exactly zero, so that every zero in the output is the concealer's
        const double g = gauss(random);
        s = int16_t(std::copysign(std::clamp(std::abs(g), 1.0, 32000.0), g));
    }
    Stream unvoiced;
    unvoiced.real(noise, 0, 200 * kMs, 480);
    unvoiced.gap(30 * kMs, 480);
    unvoiced.real(noise, 230 * kMs, 70 * kMs, 480);
    EXPECT_EQ(hardCuts(unvoiced.out), 0);
    EXPECT_LE(largestStep(unvoiced.out, 190 * kMs, unvoiced.out.size()), largestStep(noise, 0, noise.size()) * 3 / 2);
    EXPECT_GT(rms(unvoiced.out, 200 * kMs, 210 * kMs), 1500);
}

// A fresh stream (new, or restarted) has nothing to continue: a shortfall is silence, the
// stream's own silence passes, and the first sound fades in over 20 ms, so that a voice that comes
// back in the middle of a word rises. What came before a restart is never repeated into a later gap.
TEST(GapConcealer, AFreshStreamIsSilentAndFadesIn) {
    const auto voice = enginetest::voiceSignal(kRate, 0.5);
    const size_t fadeIn = GapConcealer::fadeInLength(kRate);
    ASSERT_EQ(fadeIn, 20 * kMs);
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "restarted" : "new");
        Stream s;
        if (restarted) {
            s.real(voice, 0, 100 * kMs, 480);
            s.concealer.restart();
            s.out.clear();
        }
        s.gap(20 * kMs, 480);
        const std::vector<int16_t> zeros(30 * kMs, 0);
        s.real(zeros, 0, zeros.size(), 480);
        EXPECT_TRUE(silent(s.out, 0, s.out.size()));
        const size_t start = s.out.size();
        s.real(voice, 100 * kMs, 100 * kMs, 480);
        // The voice (never zero here) fades in, its first half well below the voice's level, then
        // passes unchanged.
        EXPECT_LE(std::abs(s.out[start]), std::abs(voice[100 * kMs]) / int(fadeIn / 2) + 1);
        EXPECT_LT(rms(s.out, start, start + fadeIn / 2), rms(voice, 100 * kMs, 100 * kMs + fadeIn / 2) / 2);
        EXPECT_LE(largestStep(s.out, start - 1, s.out.size()), largestStep(voice, 0, voice.size()));
        EXPECT_TRUE(std::equal(s.out.begin() + long(start + fadeIn), s.out.end(), voice.begin() + long(100 * kMs + fadeIn)));
    }
    // Restarted in the middle of speech: a shortfall right after is silence, not the old voice.
    Stream s;
    s.real(voice, 0, 100 * kMs, 480);
    s.concealer.restart();
    s.gap(20 * kMs, 480);
    EXPECT_TRUE(silent(s.out, 100 * kMs, s.out.size()));
}

// A trim leaves out `drop` samples where it is asked to; the two sides of the cut are cross-faded,
// everything else is kept as it was, and what is handed on is exactly count - drop samples.
TEST(GapConcealer, TrimsCrossFadeTheirJoin) {
    const auto voice = enginetest::voiceSignal(kRate, 0.1);
    const size_t fade = GapConcealer::joinLength(kRate);
    const int voiceStep = largestStep(voice, 0, voice.size());
    struct Case {
        const char* name;
        size_t count, start, drop, fadeAt;  // fadeAt: where the cross-fade begins
    };
    const Case cases[] = {
        {"in the middle", 4800, 2000, 700, 2000},
        {"at the start", 4800, 0, 480, 0},
        {"at the end: the cut moves back to make room", 4800, 4800 - 480, 480, 4800 - 480 - fade},
        {"shorter than the fade", 4800, 1000, 5, 1000},
        {"nearly the whole block: the fade spans what is kept", 480, 0, 400, 0},
        {"nothing", 480, 100, 0, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> kept;
        const bool ok = GapConcealer::splice(voice.data(), c.count, c.start, c.drop, fade,
                                             [&](const int16_t* p, size_t n) {
                                                 kept.insert(kept.end(), p, p + n);
                                                 return true;
                                             });
        EXPECT_TRUE(ok);
        ASSERT_EQ(kept.size(), c.count - c.drop);
        EXPECT_TRUE(std::equal(kept.begin(), kept.begin() + long(c.fadeAt), voice.begin()));
        const size_t tail = std::min(c.fadeAt + fade, kept.size());
        EXPECT_TRUE(std::equal(kept.begin() + long(tail), kept.end(), voice.begin() + long(tail + c.drop)));
        EXPECT_LE(largestStep(kept, 0, kept.size()), voiceStep * 3 / 2);
    }
    // A writer that refuses is reported.
    EXPECT_FALSE(GapConcealer::splice(voice.data(), 480, 100, 50, fade, [](const int16_t*, size_t) { return false; }));
}
