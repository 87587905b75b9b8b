#include "PulseServer.h"

#include "WavFile.h"

#include <QFile>
#include <QProcess>
#include <QThread>
#include <cstring>

namespace {
const QString script = QStringLiteral(ZV_PULSE_TEST_SERVER_SCRIPT);

const QStringList rawFormat = {"--format=s16le", "--rate=48000", "--channels=1"};
}  // namespace

PulseServer::PulseServer() {
    if (!dir_.isValid() || !start())
        return;
    qputenv("PULSE_SERVER", address().toUtf8());
    qunsetenv("PULSE_SINK");
    qunsetenv("PULSE_SOURCE");
}

PulseServer::~PulseServer() {
    if (pid_ > 0)
        stop();
    if (qgetenv("PULSE_SERVER") == address().toUtf8())
        qunsetenv("PULSE_SERVER");
}

bool PulseServer::start() {
    QProcess p;
    p.start(script, {"start", dir_.path()});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return false;
    pid_ = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toLongLong();
    return pid_ > 0;
}

void PulseServer::stop() {
    QProcess p;
    p.start(script, {"stop", dir_.path()});
    p.waitForFinished(30000);
    pid_ = 0;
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

PulseRecording::PulseRecording(const QString& source) : process_(std::make_unique<QProcess>()) {
    process_->setStandardOutputFile(dir_.filePath(QStringLiteral("recording.raw")));
    QStringList args = rawFormat;
    args << "--raw" << "--latency-msec=100" << "--device=" + source;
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
