#pragma once
// Tests and tools: a private, headless sound server (see pulse-test-server for its devices),
// plus feeding and recording through the server's own command-line clients.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <vector>

class QProcess;

class PulseServer {
public:
    // Starts the server and points this process (and its children) at it. The server and its
    // helpers end with this process however it ends (a watch outside it stops them). `bare`: a
    // server without any device.
    explicit PulseServer(bool bare = false);
    // Stops the server by its process id.
    ~PulseServer();
    // Stop the server, and start it again in the same folder with its devices and configuration.
    // After a stop that failed the server still counts as running, and no start follows.
    void stop();
    bool start();
    bool restart() { return stop(), start(); }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool isRunning() const { return pid_ > 0; }
    qint64 pid() const { return pid_; }
    QString address() const;
    QString folder() const { return dir_.path(); }

    // Runs pactl against the server; its standard output goes to `output` when given.
    bool pactl(const QStringList& args, QString* output = nullptr) const;
    // Plays 48 kHz mono samples into a sink and waits until they have been played.
    bool play(const QString& sink, const std::vector<std::int16_t>& samples) const;

    // Graph cycles PipeWire's pulse layer missed for one of its streams, as it noted them ("client
    // missed N wakeups"): the stream's audio of those cycles is lost and no underflow is reported.
    // PulseAudio has no such cycles. `at`: when it noted them, on the steady clock (seconds);
    // `node`: the stream's node, named after the stream (or its client when the stream has no name
    // of its own). With `node` given, only that stream's.
    struct MissedCycles {
        double at = 0;
        std::uint64_t cycles = 0;
        QString node;
    };
    std::vector<MissedCycles> missedCycles(const QString& node = {}) const;
    // Their sum since the server first started.
    std::uint64_t missedCycleCount(const QString& node = {}) const;
    // The same of a server started in `folder` by the script itself.
    static std::vector<MissedCycles> missedCyclesIn(const QString& folder, const QString& node = {});
    // When the server found a stream empty, on the steady clock, as its log noted it (started with
    // ZV_SERVER_LOG=underflows): PulseAudio names the stream, PipeWire's pulse layer only the
    // stream's client (the application).
    static std::vector<double> underflowsIn(const QString& folder, const QString& stream, const QString& client);

private:
    void watch();

    QTemporaryDir dir_;
    bool bare_ = false;
    qint64 pid_ = 0;
    int watch_ = -1;  // this end of the watch's standard input
};

// Records a source (48 kHz mono) from construction until stop(), asking for fragments of
// `latencyMs` (a chat program asks for 10 ms).
class PulseRecording {
public:
    explicit PulseRecording(const QString& source, int latencyMs = 100);
    ~PulseRecording();
    bool isRecording() const;
    std::vector<std::int16_t> stop();

private:
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
};
