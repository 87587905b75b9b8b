#include "support/EventLoop.h"
#include "support/PulseServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <csignal>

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
    QStringList left;
    EXPECT_TRUE(processEventsUntil([&] { return (left = processesOf(folder)).isEmpty(); }, 20000))
        << "still running:\n" << left.join('\n').toStdString();
}

// A restart in the same folder: the watch of the server that stopped ends without stopping the
// new one, however late it wakes (held here until the new server runs).
TEST(PulseServerTest, ARestartedServerOutlivesTheWatchOfTheOneBefore) {
    PulseServer server;
    ASSERT_TRUE(server.isRunning());
    pid_t oldWatch = 0;
    for (const QString& process : processesOf(server.folder()))
        if (process.contains(QStringLiteral("await-end")))
            oldWatch = process.section(':', 0, 0).toInt();
    ASSERT_GT(oldWatch, 0);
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
