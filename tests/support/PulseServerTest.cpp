#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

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
