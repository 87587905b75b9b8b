/*
 * Takes the running road through its phases and gathers the figures. Most of them are differences
 * between snapshots of running totals, taken at the edges of each phase so that the deliberate
 * stall and the settling after it can be left out. The order matters: the converted phase starts
 * the probes and sets the time spans, the bypass phase adds its own span, and collecting needs
 * both. The optional phase with the microphone off comes last, when probes and load have ended.
 */
#include "RoadMeasurement.h"

#include "Contention.h"
#include "RoadSetup.h"
#include "RoadThreads.h"

#include "AudioDeviceManager.h"
#include "EventLoop.h"

#include <QFile>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <optional>
#include <tuple>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long residentKb(const char* key) {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    // From a line such as "VmRSS:   1234 kB" the key is cut off, the rest trimmed and its first
    // word taken, giving 1234. A key that is not found gives -1.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return -1;
}

// Stops the whole process for `seconds`; a shell wakes it. The shell is spawned without copying
// this process's page tables: after a fork of several hundred MB, the capture thread and the
// engine stalled on copy-on-write faults for tens of milliseconds just before the stop, and those
// underruns counted as steady state.
void stallProcess(int seconds) {
    std::string script = "sleep " + std::to_string(seconds) + "; kill -CONT " + std::to_string(getpid());
    char sh[] = "sh", dashC[] = "-c";
    char* argv[] = {sh, dashC, script.data(), nullptr};
    pid_t shell = 0;
    // Without the shell nothing would send the CONT, so the process must not stop itself.
    if (posix_spawnp(&shell, "sh", nullptr, nullptr, argv, environ) != 0)
        return;
    QThread::msleep(100);  // the shell is running before the process stops
    // Halts every thread of the process, while the shell, a process of its own, sleeps on. As 100
    // ms of its sleep have passed, 2 s gives a stop of about 1.9 s, still above the 1 s gap by
    // which stallUnderruns recognises it.
    kill(getpid(), SIGSTOP);
    waitpid(shell, nullptr, 0);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the road's threads, by role, between two moments.
CpuByRole cpuBetween(const CpuByRole& from, const CpuByRole& to) {
    // A role that appears only in the later reading keeps its full time; one that appears only in
    // the earlier reading is left out.
    auto spent = to;
    for (auto& [role, seconds] : spent)
        for (const auto& [earlier, before] : from)
            if (earlier == role)
                seconds -= before;
    return spent;
}

// One run of the road, phase by phase, into `figures`.
class RoadRun {
public:
    RoadRun(RoadSetup& setup, std::vector<RoadThread> road)
        : setup_(setup), converter_(setup.converter()), road_(std::move(road)) {}

    // Half the time, a 2 s stall of the whole process, the other half.
    void converted(double seconds) {
        converter_.blocks = 0;
        converter_.underruns = 0;
        // Recording starts again at index 0, so the ranges below that begin at 0 begin with this
        // phase.
        converter_.recorded = 0;
        const double cpu0 = cpuSeconds();
        const auto wall0 = Clock::now();
        const PlaybackMark start = mark();
        const double steady0 = steadySeconds();
        const auto roadCpu0 = cpuByRole(road_);
        machine_.emplace(setup_.machineCpus());
        faults_.emplace(audio_);
        std::optional<GraphCycles> cycles;
        cycles.emplace(runtimeDir());
        f.before = measureSpeech(seconds / 2);
        const auto roadCpuBefore = cpuByRole(road_);
        const double wallBefore = secondsSince(wall0);
        const PlaybackMark beforeEnd = mark();
        // The first half ends at this index. The record count is read again after settling, and
        // the blocks between the two belong to neither half.
        const std::size_t blocksBefore = converter_.recorded;
        stopping_ = steadySeconds();
        steadySpans_.push_back({steady0, stopping_});
        stallProcess(2);
        resumed_ = steadySeconds();
        // The condition is never true, so this simply runs the event loop for the whole settling
        // time.
        processEventsUntil([] { return false; }, int(RoadFigures::kSettleSeconds * 1000));
        const std::size_t blocksSettled = converter_.recorded;
        const PlaybackMark settled = mark();
        const auto roadCpuSettled = cpuByRole(road_);
        const auto wallSettled = Clock::now();
        const double steadySettled = steadySeconds();
        f.after = measureSpeech(seconds / 2);
        steadySpans_.push_back({steadySettled, steadySeconds()});
        f.cycles = cycles->stop();
        f.roadCpu = cpuBetween(roadCpuSettled, cpuByRole(road_));
        // roadCpu holds the second half so far; the first half is added role by role. The stall
        // and the settling are in neither, and roadWall is summed over the same two halves to
        // match.
        for (auto& [role, spent] : f.roadCpu)
            for (const auto& [earlier, first] : cpuBetween(roadCpu0, roadCpuBefore))
                spent += earlier == role ? first : 0;
        f.roadWall = wallBefore + secondsSince(wallSettled);
        // Totals going from 100 to 400 before the stall and from 450 to 800 after settling give
        // 300 + 350 = 650; the 50 in between are left out.
        f.steady = (beforeEnd - start) + (mark() - settled);
        f.wall = secondsSince(wall0);
        f.cpu = cpuSeconds() - cpu0;
        // Fixed here so that the figures below, and those made in collect(), use the same last
        // block even if the converter records more later.
        recorded_ = converter_.recorded.load();
        const auto& records = converter_.records;
        f.stall = stallUnderruns(records, recorded_, RoadFigures::kSettleSeconds);
        f.blocks = converter_.blocks;
        // Of 12 underruns, 5 among the held blocks and 3 while settling leave 4 for the steady
        // road.
        f.underruns = converter_.underruns - f.stall.whileStopped - f.stall.afterResuming;
        f.fifo = fifoBeforeAppends(records, 0, blocksBefore);
        f.fifoAfter = fifoBeforeAppends(records, blocksSettled, recorded_);
        constexpr double design = RoadFigures::kPrefillMs;
        f.holdWindows = holdOverTime(records, 0, blocksBefore, 10, design);
        f.holdWindowsAfter = holdOverTime(records, blocksSettled, recorded_, 10, design);
        // A window length of 0 makes one window of the whole range. An empty range gives no
        // window, and the figure keeps its default.
        for (auto [whole, from, to] : {std::tuple{&f.hold, std::size_t{0}, blocksBefore},
                                       std::tuple{&f.holdAfter, blocksSettled, recorded_}})
            if (const auto one = holdOverTime(records, from, to, 0, design); !one.empty())
                *whole = one.front();
        f.stallEnded = resumed_;
        const auto [runsBefore, longestBefore] = underrunRuns(records, 0, blocksBefore);
        const auto [runsAfter, longestAfter] = underrunRuns(records, blocksSettled, recorded_);
        f.underrunRuns = runsBefore + runsAfter;
        f.longestUnderrun = std::max(longestBefore, longestAfter);
    }

    // The same road with the voice changer off, for comparison; the engine pool idles meanwhile.
    void bypass(double seconds) {
        auto& devices = AudioDeviceManager::shared();
        devices.isChangeOfVoice = false;
        devices.isChangeOfVoiceDidSet();
        // A second for the change to take hold before the baselines below are read.
        processEventsUntil([] { return false; }, 1000);
        const double pool0 = poolCpuSeconds();
        const auto roadCpuIdle0 = cpuByRole(road_);
        const auto idle0 = Clock::now();
        const auto bypassStart = audio_.virtualPlayback();
        // At most a minute, however long the converted phase was.
        f.bypassSeconds = std::min(seconds, 60.0);
        bypassSpan_.first = steadySeconds();
        GraphCycles cycles(runtimeDir());
        f.bypass = measureSpeech(f.bypassSeconds, true);
        bypassSpan_.second = steadySeconds();
        f.bypassCycles = cycles.stop();
        f.bypassShort = audio_.virtualPlayback().shortRequests - bypassStart.shortRequests;
        f.bypassUnderflows = audio_.virtualPlayback().serverUnderflows - bypassStart.serverUnderflows;
        f.idleWall = secondsSince(idle0);
        f.poolIdle = poolCpuSeconds() - pool0;
        f.roadCpuIdle = cpuBetween(roadCpuIdle0, cpuByRole(road_));
    }

    // The microphone off too: what the road costs with nothing to play, once its outputs rest.
    void microphoneOff(double seconds) {
        auto& devices = AudioDeviceManager::shared();
        devices.isOpenMicrophone = false;
        devices.isOpenMicrophoneDidSet();
        processEventsUntil([] { return false; }, 1000);
        const auto roadCpu0 = cpuByRole(road_);
        const double cpu0 = cpuSeconds();
        const auto wall0 = Clock::now();
        // Asleep: the bench's own event loop polls and would be counted.
        QThread::msleep(static_cast<unsigned long>(seconds * 1000));
        // Processor seconds per second of wall time: 0.5 s spent over 10 s is 0.05, or 5 % of one
        // processor.
        f.idleCpu = (cpuSeconds() - cpu0) / secondsSince(wall0);
        f.roadCpuOff = cpuBetween(roadCpu0, cpuByRole(road_));
    }

    // Stops the probes and collects what they and the records saw.
    void collect() {
        f.scheduling = schedulingSummary(road_);
        f.machineCpus = setup_.machineCpus().size();
        f.stalls = machine_->stop();
        f.machineRealtime = machine_->realtime();
        // A stall that began while the process had stopped itself is the bench's own doing, not
        // the machine's.
        std::erase_if(f.stalls, [&](const MachineStalls::Stall& s) { return s.start >= stopping_ && s.start <= resumed_; });
        f.faultTimes = faults_->stop();
        // The two kinds of concealment take different delays to the device: one happens on the
        // capture thread, the other at playback, nearer the end of the road.
        for (const Run* run : {&f.before, &f.after})
            f.concealedMs += concealedMsInSpeech(run->speech, f.faultTimes.converted, f.convertedToDevice) +
                             concealedMsInSpeech(run->speech, f.faultTimes.played, f.playedToDevice);
        f.bypassConcealedMs = concealedMsInSpeech(f.bypass.speech, f.faultTimes.played, f.playedToDevice);
        auto within = [](const std::pair<double, double>& span, double at) { return at >= span.first && at <= span.second; };
        // Counted from the start of the converted phase to the end of the bypass, the stall and
        // the settling included; the output's misses below leave the stall out.
        for (const PulseServer::MissedCycles& missed : setup_.pulse().missedCycles(QStringLiteral("Zorvane AI capture")))
            f.captureMissedCycles += within({steadySpans_.front().first, bypassSpan_.second}, missed.at) ? missed.cycles : 0;
        for (const PulseServer::MissedCycles& missed : setup_.pulse().missedCycles(QStringLiteral("Zorvane AI output"))) {
            if (missed.at >= stopping_ && missed.at <= resumed_)
                continue;
            f.missedAt.push_back(missed.at);
            // The two spans do not overlap, so a miss is added once at most; one during settling
            // is listed in missedAt but added to neither total.
            for (const auto& span : steadySpans_)
                f.missedCycles += within(span, missed.at) ? missed.cycles : 0;
            f.bypassMissedCycles += within(bypassSpan_, missed.at) ? missed.cycles : 0;
        }
        const auto& records = converter_.records;
        for (std::size_t i = 0; i < recorded_; ++i) {
            if (records[i].underrun)
                f.engineUnderruns.push_back(records[i].seconds);
            // The engine's count is cumulative, so a change from the previous record marks the
            // block by which something had been dropped.
            if (i > 0 && records[i].dropped != records[i - 1].dropped)
                f.inputDropped.push_back(records[i].seconds);
        }
        // The difference leaves out drops from before the first record: 3 at the start and 7 at
        // the end give 4.
        if (recorded_ > 0)
            f.inputDroppedBlocks = records[recorded_ - 1].dropped - records[0].dropped;
    }

    RoadFigures f;

private:
    PlaybackMark mark() const { return {audio_.virtualPlayback(), converter_.blocks}; }
    std::string runtimeDir() const { return (setup_.pulse().folder() + QStringLiteral("/runtime")).toStdString(); }

    RoadSetup& setup_;
    CountingConverter& converter_;
    MiniAudioManager& audio_ = MiniAudioManager::sharedManager();
    const std::vector<RoadThread> road_;
    // Empty until converted() starts them, so that the probes cover the measured phases and not
    // the preparation.
    std::optional<MachineStalls> machine_;
    std::optional<PlaybackFaults> faults_;
    double stopping_ = 0, resumed_ = 0;  // the process's stall
    std::vector<std::pair<double, double>> steadySpans_;  // the converted road before and after it
    std::pair<double, double> bypassSpan_;
    std::size_t recorded_ = 0;
};
}  // namespace

PlaybackMark PlaybackMark::operator-(const PlaybackMark& o) const {
    // The values are matched to the fields by position, so a change in the order of the counters
    // must be repeated here and in the sum below.
    return {{played.frames - o.played.frames, played.shortRequests - o.played.shortRequests,
             played.concealedFrames - o.played.concealedFrames, played.serverUnderflows - o.played.serverUnderflows},
            blocks - o.blocks};
}

PlaybackMark PlaybackMark::operator+(const PlaybackMark& o) const {
    return {{played.frames + o.played.frames, played.shortRequests + o.played.shortRequests,
             played.concealedFrames + o.played.concealedFrames, played.serverUnderflows + o.played.serverUnderflows},
            blocks + o.blocks};
}

RoadFigures measureRoad(const BenchOptions& options, RoadSetup& setup) {
    // Declared before `run` and the timer, whose handler reaches both loads by reference; leaving
    // early would still end the processes through their destructors.
    std::optional<BusyLoad> busy, saturating;
    if (options.load > 0)
        busy.emplace(options.load);
    if (options.saturate)
        saturating.emplace(setup.machineCpus());
    // The thread ids are read once, so the streams must already be open, and the processor figures
    // follow these threads for the whole run.
    const auto streams = MiniAudioManager::sharedManager().streamThreads();
    RoadRun run(setup, roadThreads(streams.capture, {streams.monitor, streams.virtualDevice}));
    const RoadTiming timing = MiniAudioManager::sharedManager().timing();
    // In seconds: a target of 3072 frames at 48000 Hz is 0.064.
    run.f.playedToDevice = timing.output.targetFrames / double(AudioFormat::sampleRate);
    // Converted sound has further to go, by half of one read and one capture fragment: 512 and
    // 1024 frames add 768, or 16 ms at 48000 Hz.
    run.f.convertedToDevice =
        run.f.playedToDevice + (timing.readFrames() + timing.captureFrames) / 2.0 / AudioFormat::sampleRate;
    // The load, if there is one, runs for a second before anything is counted.
    processEventsUntil([] { return false; }, 1000);
    // Resetting destroys the loads and so kills their processes. A second call does nothing, which
    // lets both the timer and the end of the run make it.
    auto stopLoad = [&] {
        busy.reset();
        saturating.reset();
    };
    QTimer loadTimer;
    loadTimer.setSingleShot(true);
    QObject::connect(&loadTimer, &QTimer::timeout, [&] {
        stopLoad();
        run.f.loadStopped = steadySeconds();
    });
    // Started just before the converted phase, so its time counts from there. The timeout is
    // delivered only while this thread's event loop runs, so one that falls into the stall comes
    // after it.
    if (options.loadSeconds > 0 && (busy || saturating))
        loadTimer.start(int(options.loadSeconds * 1000));
    run.converted(options.seconds);
    run.bypass(options.seconds);
    // Before the microphone goes off, so that the polling threads are gone and do not add to the
    // idle cost.
    run.collect();
    stopLoad();
    if (options.idleSeconds > 0)
        run.microphoneOff(options.idleSeconds);
    // Read before the offline run of the engine, so that its memory does not enter these figures.
    run.f.rss = residentKb("VmRSS:");
    run.f.rssPeak = residentKb("VmHWM:");
    run.f.offline = engineOffline(setup.voiceDir(), options.threads);
    return run.f;
}
