#include "support/EventLoop.h"
#include "support/PulseServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <csignal>
#include <unistd.h>

namespace {
// Processes whose command line or environment names `folder`: a test server, its helpers and its watch.
QStringList processesOf(const QString& folder) {
    QStringList found;
    const QByteArray name = folder.toUtf8();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        for (const char* part : {"/cmdline", "/environ"}) {
            QFile file(QStringLiteral("/proc/") + pid + QLatin1String(part));
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(name)) {
                QFile command(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
                command.open(QIODevice::ReadOnly);
                found << pid + ": " + QString::fromUtf8(command.readAll().replace('\0', ' '));
                break;
            }
        }
    }
    return found;
}

pid_t pidOf(const QString& process) { return process.section(':', 0, 0).toInt(); }

// The watch of the server in `folder`, 0 while none is seen. It leads a session of its own, which
// tells it from the short-lived subshells it forks.
pid_t watchOf(const QString& folder) {
    for (const QString& process : processesOf(folder))
        if (process.contains(QStringLiteral(" await-end ")) && getsid(pidOf(process)) == pidOf(process))
            return pidOf(process);
    return 0;
}

// Waits until no process of `folder` runs; names and kills those that still do. Then removes the
// folder, which a killed holder leaves behind.
void expectAllEnd(const QString& folder, int timeoutMs) {
    QStringList left;
    EXPECT_TRUE(processEventsUntil([&] { return (left = processesOf(folder)).isEmpty(); }, timeoutMs))
        << "still running:\n" << left.join('\n').toStdString();
    for (const QString& process : left)
        kill(pidOf(process), SIGKILL);
    QDir(folder).removeRecursively();
}

// The start script the holder runs and the folder it starts a server in, once it runs.
bool findStartScript(const QProcess& holder, pid_t& script, QString& folder) {
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(holder.processId()));
    if (!children.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& child : children.readAll().split(' ')) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(child)));
        if (!command.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = command.readAll().split('\0');  // NUL-terminated: the last one is empty
        if (args.size() >= 3 && args.at(args.size() - 3) == "start") {
            script = child.toInt();
            folder = QString::fromUtf8(args.at(args.size() - 2));
            return true;
        }
    }
    return false;
}
}  // namespace

// A test killed mid-way (a crash, an abort, a timeout's SIGKILL) leaves no sound server running:
// the server, its helpers (on PipeWire: D-Bus, WirePlumber, the pulse layer; on PulseAudio: the
// keep-alive players) and the watch all end with the process that started them.
TEST(PulseServerTest, EndsWithTheProcessThatStartedItHoweverItEnds) {
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QStringLiteral(ZV_PULSE_SERVER_HOLDER));
    ASSERT_TRUE(holder.waitForReadyRead(60000)) << "the server did not start";
    const QString folder = QString::fromUtf8(holder.readLine()).trimmed();
    ASSERT_FALSE(folder.isEmpty());
    const QStringList running = processesOf(folder);
    EXPECT_GE(running.size(), 2) << running.join('\n').toStdString();  // the server and its watch at least

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    expectAllEnd(folder, 20000);
}

// The same while its server starts. The start script may go on after the process that ran it has
// ended (it then stops the server it cannot hand over), or end with it, as a kill of the whole
// process group ends both (the watch, which stands before the start, then stops what it started).
TEST(PulseServerTest, EndsWithTheProcessThatStartsItDuringTheStart) {
    for (const bool scriptGoesOn : {true, false}) {
        SCOPED_TRACE(scriptGoesOn ? "the start script goes on" : "the start script ends too");
        QProcess holder;
        holder.start(QStringLiteral(ZV_PULSE_SERVER_HOLDER));
        pid_t script = 0;
        QString folder;
        ASSERT_TRUE(processEventsUntil([&] { return findStartScript(holder, script, folder); }, 30000));
        if (scriptGoesOn)
            kill(script, SIGSTOP);  // held until the watch has stopped what it found
        else  // the server has been launched
            ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(folder + QStringLiteral("/pid")); }, 30000));
        holder.kill();
        ASSERT_TRUE(holder.waitForFinished(10000));
        if (scriptGoesOn) {
            EXPECT_TRUE(processEventsUntil([&] { return watchOf(folder) == 0; }, 10000));
            kill(script, SIGCONT);
        } else {
            kill(script, SIGKILL);
        }
        expectAllEnd(folder, 60000);
    }
}

// A restart in the same folder: the watch of the server that stopped ends without stopping the
// new one, however late it wakes (held here until the new server runs).
TEST(PulseServerTest, ARestartedServerOutlivesTheWatchOfTheOneBefore) {
    PulseServer server;
    ASSERT_TRUE(server.isRunning());
    pid_t oldWatch = 0;
    ASSERT_TRUE(processEventsUntil([&] { return (oldWatch = watchOf(server.folder())) > 0; }, 10000));
    kill(oldWatch, SIGSTOP);
    const bool restarted = server.restart();
    kill(oldWatch, SIGCONT);
    ASSERT_TRUE(restarted);
    EXPECT_TRUE(processEventsUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(oldWatch)) || [&] {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(oldWatch));
        return !f.open(QIODevice::ReadOnly) || f.readAll().isEmpty();  // gone, or a zombie
    }(); }, 10000)) << "the old watch still waits";
    QThread::msleep(500);
    EXPECT_EQ(kill(pid_t(server.pid()), 0), 0) << "the old watch stopped the new server";
    EXPECT_TRUE(server.pactl({"info"}));
}

// A stop that fails (here: its folder cannot be found) leaves the server in the watch's charge: it
// still counts as running, its watch still waits to stop it with this process, and a later stop
// ends it.
TEST(PulseServerTest, AStopThatFailsLeavesTheServerToItsWatch) {
    QString folder;
    {
        PulseServer server;
        ASSERT_TRUE(server.isRunning());
        folder = server.folder();
        const QString away = folder + QStringLiteral(".away");
        ASSERT_TRUE(QDir().rename(folder, away));
        server.stop();
        ASSERT_TRUE(QDir().rename(away, folder));
        EXPECT_TRUE(server.isRunning());
        QThread::msleep(200);  // a watch told to end would be gone by now
        EXPECT_GT(watchOf(folder), 0);
    }
    expectAllEnd(folder, 20000);
}
