#include "PulseDevices.h"
#include "PulseServer.h"
#include "PulseStream.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <sys/types.h>

#include <gtest/gtest.h>

TEST(PulseDevices, ChoosesTheExactDescriptionTheLastMatchOrTheFirstDevice) {
    const std::vector<PulseDevice> devices = {
        {"a", "Headphones"}, {"b", "Zorvane Virtual Device"}, {"c", "Headphones"}, {"d", "headphones"}};
    struct Case {
        std::vector<PulseDevice> list;
        std::string description;
        std::string chosen;
    } cases[] = {
        {devices, "Zorvane Virtual Device", "b"},
        {devices, "Headphones", "c"},  // the last of two
        {devices, "headphones", "d"},  // case-sensitive
        {devices, "Zorvane", "a"},     // no partial match: the first device
        {devices, "", "a"},
        {{}, "Headphones", ""},  // no device: the server's default
    };
    for (const auto& c : cases)
        EXPECT_EQ(PulseDevices::choose(c.list, c.description), c.chosen) << c.description;
}

TEST(PulseDevices, ListsTheServersDevicesWithoutMonitorSources) {
    PulseServer server;
    ASSERT_TRUE(server.isRunning());
    const auto sinks = PulseDevices::sinks();
    ASSERT_TRUE(sinks);
    ASSERT_GE(sinks->size(), 3u);
    EXPECT_EQ((*sinks)[0].name, "zorvane_virtual_device");
    EXPECT_EQ((*sinks)[0].description, "Zorvane Virtual Device");
    EXPECT_EQ(PulseDevices::choose(*sinks, "Test Headphones"), "test_headphones");

    const auto sources = PulseDevices::sources();
    ASSERT_TRUE(sources);
    ASSERT_EQ(sources->size(), 1u);
    EXPECT_EQ((*sources)[0].description, "Test Microphone");

    // A second sink with the same description comes later in the list and wins.
    ASSERT_TRUE(server.pactl({"load-module", "module-null-sink", "sink_name=second_headphones",
                              "sink_properties=\"device.description='Test Headphones'\""}));
    EXPECT_EQ(PulseDevices::choose(*PulseDevices::sinks(), "Test Headphones"), "second_headphones");
}

TEST(PulseDevices, ReportsAnUnreachableServer) {
    qputenv("PULSE_SERVER", "unix:/nonexistent/native");
    EXPECT_FALSE(PulseDevices::sinks());
    EXPECT_FALSE(PulseDevices::sources());
    qunsetenv("PULSE_SERVER");
}

// A sound server that stops answering (here: stopped by a signal) costs a caller at most the
// deadline: every wait gives up, nothing hangs, and the server works again once it resumes.
TEST(PulseDevices, AStalledServerNeverHangsTheCaller) {
    PulseServer server;
    ASSERT_TRUE(server.isRunning());
    ASSERT_EQ(::kill(pid_t(server.pid()), SIGSTOP), 0);
    const auto started = std::chrono::steady_clock::now();
    const auto sinks = PulseDevices::sinks();
    const auto capture = PulseCaptureStream::open("", 480, {480, 3840}, [](const std::int16_t*, std::size_t) {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ::kill(pid_t(server.pid()), SIGCONT);
    EXPECT_FALSE(sinks);
    EXPECT_FALSE(capture);
    EXPECT_LT(seconds, 3 * PulseContext::deadlineMs / 1000.0);
    EXPECT_TRUE(PulseDevices::sinks());
}

namespace {
// Times the thread has gone to sleep and been woken.
long wakeups(pid_t thread) {
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(thread));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(24).trimmed().toLong();
    return -1;
}
}  // namespace

// The server knows the road's streams by their own names (on PipeWire also their nodes, by which
// its log names a stream's missed cycles), a corked stream's thread sleeps (nothing asks the
// server for timing), and the road can tell which server it talks to.
TEST(PulseStreams, CarryTheirNamesAndSleepWhileCorked) {
    PulseServer server;
    ASSERT_TRUE(server.isRunning());
    EXPECT_EQ(PulseDevices::runsOnPipeWire(), std::optional<bool>(qgetenv("ZV_SOUND_SERVER") == "pipewire"));
    auto fill = [](std::int16_t* out, std::size_t frames) { std::fill_n(out, frames, std::int16_t{0}); };
    const auto stream = PulsePlaybackStream::open("test_headphones", 48000, 1, fill, true, {}, false, "Road output");
    ASSERT_TRUE(stream);
    QString inputs;
    ASSERT_TRUE(server.pactl({"list", "sink-inputs"}, &inputs));
    EXPECT_TRUE(inputs.contains(QStringLiteral("media.name = \"Road output\""))) << qPrintable(inputs);
    if (qgetenv("ZV_SOUND_SERVER") == "pipewire") {
        EXPECT_TRUE(inputs.contains(QStringLiteral("node.name = \"Road output\""))) << qPrintable(inputs);
    }
    const pid_t thread = stream->threadId();
    const long before = wakeups(thread);
    QThread::msleep(3000);
    EXPECT_LE(wakeups(thread) - before, 2);
}
