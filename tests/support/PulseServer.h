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
    // Starts the server and points this process (and its children) at it.
    PulseServer();
    // Stops the server by its process id.
    ~PulseServer();
    // Stop the server, and start it again in the same folder with its devices and configuration.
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

private:
    QTemporaryDir dir_;
    qint64 pid_ = 0;
};

// Records a source (48 kHz mono) from construction until stop().
class PulseRecording {
public:
    explicit PulseRecording(const QString& source);
    ~PulseRecording();
    bool isRecording() const;
    std::vector<std::int16_t> stop();

private:
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
};
