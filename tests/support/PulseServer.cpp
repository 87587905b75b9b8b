#include "PulseServer.h"

#include "WavFile.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {
const QString script = QStringLiteral(ZV_PULSE_TEST_SERVER_SCRIPT);

const QStringList rawFormat = {"--format=s16le", "--rate=48000", "--channels=1"};

// Runs the server script; true when it ended in time and succeeded.
bool runScript(const QStringList& args, QByteArray* output = nullptr) {
    QProcess p;
    p.start(script, args);
    const bool done = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = p.readAllStandardOutput();
    return done;
}
}  // namespace

PulseServer::PulseServer(bool bare) : bare_(bare) {
    if (!dir_.isValid() || !start())
        return;
    qputenv("PULSE_SERVER", address().toUtf8());
    qunsetenv("PULSE_SINK");
    qunsetenv("PULSE_SOURCE");
}

PulseServer::~PulseServer() {
    if (pid_ > 0 || watch_ >= 0)
        stop();
    if (watch_ >= 0)
        close(watch_);  // the stop failed: the watch, at the end of its input, stops the server
    if (qgetenv("PULSE_SERVER") == address().toUtf8())
        qunsetenv("PULSE_SERVER");
}

// The watch stands before the start runs: this process may end at any point of it. A watch that
// still stands (its stop failed) means the server before may still run, and nothing starts.
bool PulseServer::start() {
    if (pid_ > 0 || watch_ >= 0)
        return false;
    watch();
    QByteArray output;
    QStringList args{"start", dir_.path()};
    if (bare_)
        args << "bare";
    if (runScript(args, &output))
        pid_ = output.trimmed().toLongLong();
    if (pid_ <= 0)
        stop();  // what a start that timed out left, and the watch
    return pid_ > 0;
}

void PulseServer::stop() {
    if (!runScript({"stop", dir_.path()}))
        return;  // the watch stays: the server still ends with this process
    pid_ = 0;
    if (watch_ >= 0) {
        // This watch ends without stopping anything: a restart in the same folder follows at once.
        static constexpr char stopped[] = "stopped\n";
        (void)!send(watch_, stopped, sizeof stopped - 1, MSG_NOSIGNAL);
        close(std::exchange(watch_, -1));
    }
}

// The watch reads a socket whose other end only this process holds (no child inherits it), so
// it sees the end of it when this process ends, whether by exit, crash or SIGKILL.
void PulseServer::watch() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    QByteArray program = script.toLocal8Bit(), folder = dir_.path().toLocal8Bit();
    char command[] = "watch";
    char* argv[] = {program.data(), command, folder.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ) == 0)
        waitpid(pid, nullptr, 0);  // it detaches at once
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    watch_ = ends[1];
}

namespace {
QString readLog(const QString& folder, const char* name) {
    QFile log(folder + QLatin1Char('/') + QLatin1String(name));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// What to add to one clock to read the steady clock (CLOCK_MONOTONIC).
double toSteady(clockid_t clock) {
    timespec other{}, steady{};
    clock_gettime(clock, &other);
    clock_gettime(CLOCK_MONOTONIC, &steady);
    return double(steady.tv_sec - other.tv_sec) + double(steady.tv_nsec - other.tv_nsec) / 1e9;
}
}  // namespace

std::vector<PulseServer::MissedCycles> PulseServer::missedCycles(const QString& node) const {
    return missedCyclesIn(dir_.path(), node);
}

std::vector<PulseServer::MissedCycles> PulseServer::missedCyclesIn(const QString& folder, const QString& node) {
    static const QRegularExpression noted(R"(^\[\w\]\[\s*(\d+\.\d+)\].* \((.*)-\d+\) client missed (\d+) wakeups$)",
                                          QRegularExpression::MultilineOption);
    // PipeWire stamps its log with the raw monotonic clock.
    const double offset = toSteady(CLOCK_MONOTONIC_RAW);
    std::vector<MissedCycles> missed;
    for (auto it = noted.globalMatch(readLog(folder, "pipewire-pulse.log")); it.hasNext();) {
        const auto match = it.next();
        if (node.isEmpty() || match.captured(2) == node)
            missed.push_back({match.captured(1).toDouble() + offset, match.captured(3).toULongLong(), match.captured(2)});
    }
    return missed;
}

std::vector<double> PulseServer::underflowsIn(const QString& folder, const QString& stream, const QString& client) {
    std::vector<double> at;
    const QString pipeWire = readLog(folder, "pipewire-pulse.log");
    if (!pipeWire.isEmpty()) {
        const QRegularExpression noted(R"(^\[\w\]\[\s*(\d+\.\d+)\].* \[)" + QRegularExpression::escape(client) +
                                           R"(\]: UNDERFLOW )",
                                       QRegularExpression::MultilineOption);
        const double offset = toSteady(CLOCK_MONOTONIC_RAW);
        for (auto it = noted.globalMatch(pipeWire); it.hasNext();)
            at.push_back(it.next().captured(1).toDouble() + offset);
        return at;
    }
    // PulseAudio stamps its log with the seconds since it started logging, when the uptime (the
    // boot-time clock) was in log-start.
    bool started = false;
    const double start = readLog(folder, "log-start").trimmed().toDouble(&started) + toSteady(CLOCK_BOOTTIME);
    const QRegularExpression noted(R"(^\(\s*(\d+\.\d+)\|.* Implicit underrun of ')" + QRegularExpression::escape(stream) +
                                       "'$",
                                   QRegularExpression::MultilineOption);
    for (auto it = noted.globalMatch(readLog(folder, "server.log")); started && it.hasNext();)
        at.push_back(start + it.next().captured(1).toDouble());
    return at;
}

std::uint64_t PulseServer::missedCycleCount(const QString& node) const {
    std::uint64_t sum = 0;
    for (const MissedCycles& m : missedCycles(node))
        sum += m.cycles;
    return sum;
}

QString PulseServer::address() const { return QStringLiteral("unix:") + dir_.path() + QStringLiteral("/native"); }

bool PulseServer::pactl(const QStringList& args, QString* output) const {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

bool PulseServer::play(const QString& sink, const std::vector<std::int16_t>& samples) const {
    const QString path = dir_.filePath(QStringLiteral("feed.wav"));
    WavWriter writer;
    if (!writer.open(path.toStdString(), 48000, 1))
        return false;
    writer.write(samples.data(), samples.size());
    writer.close();
    // One retry: on a loaded machine paplay's connection can time out.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("paplay"), {"--device=" + sink, "--latency-msec=200", path});
        const int limitMs = 30000 + static_cast<int>(samples.size() / 48);
        if (p.waitForFinished(limitMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
    }
    return false;
}

PulseRecording::PulseRecording(const QString& source, int latencyMs) : process_(std::make_unique<QProcess>()) {
    process_->setStandardOutputFile(dir_.filePath(QStringLiteral("recording.raw")));
    QStringList args = rawFormat;
    args << "--raw" << QStringLiteral("--latency-msec=%1").arg(latencyMs) << "--device=" + source;
    process_->start(QStringLiteral("parec"), args);
    process_->waitForStarted(10000);
    // parec connects asynchronously; give it time to have its stream running.
    for (int i = 0; i < 100 && QFile(dir_.filePath(QStringLiteral("recording.raw"))).size() == 0; ++i)
        QThread::msleep(20);
}

PulseRecording::~PulseRecording() { stop(); }

bool PulseRecording::isRecording() const { return process_->state() == QProcess::Running; }

std::vector<std::int16_t> PulseRecording::stop() {
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(10000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    QFile file(dir_.filePath(QStringLiteral("recording.raw")));
    std::vector<std::int16_t> samples;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        samples.resize(static_cast<std::size_t>(bytes.size()) / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    }
    return samples;
}
