// The application on SIGTERM (a desktop logout) and SIGINT: it ends through its normal quit, as
// its "Quit" does, so what an orderly exit writes is written.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/EventLoop.h"

// Starts the real program once per signal, each time with a home folder of its own, so neither run
// meets files or a running instance of the other.
TEST(ApplicationQuit, TerminationSignalsEndTheApplicationInAnOrderlyWay) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString runtime = home.filePath("runtime");
        ASSERT_TRUE(QDir().mkpath(runtime));
        // The runtime folder is open to its owner only, as the XDG rules ask.
        ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", home.path());
        environment.insert("XDG_RUNTIME_DIR", runtime);
        // With these unset, the XDG defaults lie under HOME, which is the temporary folder.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            environment.remove(name);
        QProcess application;
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::ForwardedChannels);
        application.start(ZV_APP_BINARY, {});
        ASSERT_TRUE(application.waitForStarted());
        // Running once it listens for a second instance.
        const QString socket = runtime + QString("/zorvane-ai-%1.sock").arg(getuid());
        ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(socket); }, 20000));
        // Sent only after the socket exists, so the signal meets a program that has started up.
        ASSERT_EQ(::kill(pid_t(application.processId()), signal), 0);
        ASSERT_TRUE(application.waitForFinished(20000));
        // QProcess reports CrashExit for a process that a signal killed, so NormalExit shows that
        // the program handled it and returned by itself.
        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(application.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(socket)) << "the instance's socket is closed as at any orderly exit";
    }
}
