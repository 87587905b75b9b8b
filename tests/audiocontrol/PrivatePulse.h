/*
 * Writes a start-up script, runs pulseaudio on it as a child process and asks it for its info
 * until it answers, all inside the constructor. Failure is not thrown but leaves running() false,
 * so a test has to check that before it relies on the server. The static pactl() finds the server
 * through the environment variable set here, and is therefore of use only after that point.
 */
#pragma once
// A private PulseAudio server for tests: its own socket in a temporary folder, null
// sinks for the virtual device and the speakers, and a microphone fed through a sink.
// PULSE_SERVER points at it while it lives.

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

class PrivatePulse {
public:
    PrivatePulse() {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty())
            return;
        const QString dir = dir_.path();
        QFile script(dir + "/default.pa");
        script.open(QIODevice::WriteOnly);
        // Order matters in the script: micfeed must exist before the remapped source can name its
        // monitor as master, and the defaults come after the devices they name. Anonymous access
        // lets clients in without sharing an authentication cookie with the server, whose HOME is
        // different.
        script.write(QString("load-module module-native-protocol-unix socket=%1/native auth-anonymous=1\n"
                             "load-module module-null-sink sink_name=virtual "
                             "sink_properties=device.description=\"Zorvane\\ Virtual\\ Device\"\n"
                             "load-module module-null-sink sink_name=speakers "
                             "sink_properties=device.description=Speakers\n"
                             "load-module module-null-sink sink_name=micfeed "
                             "sink_properties=device.description=MicFeed\n"
                             "load-module module-remap-source source_name=mic master=micfeed.monitor "
                             "source_properties=device.description=\"Test\\ Microphone\"\n"
                             "set-default-sink speakers\nset-default-source mic\n")
                         .arg(dir)
                         .toUtf8());
        // Closing flushes the script to disk before the server reads it.
        script.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", dir);
        env.insert("HOME", dir);
        server_.setProcessEnvironment(env);
        server_.setProgram("pulseaudio");
        // The server loads only this script, stays a direct child so that QProcess can end it, and
        // does not quit while no client is connected.
        server_.setArguments({"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                              "--use-pid-file=no", "-F", dir + "/default.pa", "--log-target=stderr"});
        server_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        server_.setStandardErrorFile(dir + "/server.log");
        server_.start();
        if (!server_.waitForStarted(5000))
            return;
        qputenv("PULSE_SERVER", ("unix:" + dir + "/native").toUtf8());
        // A started process may not be listening yet, so this tries up to 100 times with 50 ms
        // between, about 5 seconds of pauses plus the time pactl itself takes.
        for (int i = 0; i < 100 && !running_; ++i) {
            running_ = pactl({"info"});
            if (!running_)
                QThread::msleep(50);
        }
    }

    ~PrivatePulse() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(3000))
                server_.kill();
        }
        qunsetenv("PULSE_SERVER");
    }

    bool running() const { return running_; }

    // Runs pactl against this server; true when it succeeded.
    static bool pactl(const QStringList& arguments, QString* output = nullptr) {
        QProcess process;
        process.start("pactl", arguments);
        // A pactl that cannot be started, takes over 5 seconds or exits with an error counts as
        // failure, and output is then left untouched.
        if (!process.waitForFinished(5000) || process.exitCode() != 0)
            return false;
        if (output)
            *output = QString::fromUtf8(process.readAllStandardOutput());
        return true;
    }

private:
    QTemporaryDir dir_;
    // Declared after dir_ so that it is destroyed first: the process has ended before its folder
    // is removed.
    QProcess server_;
    bool running_ = false;
};
