// One instance per user: a second process hands its sign-in URL to the first and exits.
#include "SingleInstance.h"
#include "support/EventLoop.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", savedRuntime); }
    QTemporaryDir runtime;
    QByteArray savedRuntime;
};

TEST_F(SingleInstanceTest, SecondProcessHandsItsUrlToTheFirstAndExits) {
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::urlsReceived);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    const QString url = "zorvaneai://login?code=abc123&thirdType=4";
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.start(ZV_APP_BINARY, {url});
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_TRUE(processEventsUntil([&] { return !received.isEmpty(); }, 15000));
    ASSERT_TRUE(processEventsUntil([&] { return second.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(second.exitCode(), 0);
    const auto urls = received.first().first().value<QList<QUrl>>();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls.first().toString(), url);
    EXPECT_TRUE(reopened.isEmpty()) << "the second start's probe of the socket is no request";

    // Started again without a URL, it only asks the first to come to the front.
    second.start(ZV_APP_BINARY, {});
    ASSERT_TRUE(processEventsUntil([&] { return !reopened.isEmpty(); }, 15000));
    ASSERT_TRUE(processEventsUntil([&] { return second.state() == QProcess::NotRunning; }, 10000));
    processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(reopened.size(), 1) << "one start, one request";
}

TEST_F(SingleInstanceTest, OnlyOurSchemeIsHandedOn) {
    const auto urls = SingleInstance::schemeUrls(
        {"zorvaneai://login?code=a&thirdType=7", "/home/user/file.txt", "https://example.org/?code=1", "--flag"});
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls.first().scheme(), "zorvaneai");
}

TEST_F(SingleInstanceTest, SocketLeftByACrashIsTakenOver) {
    const QString name = SingleInstance::defaultServerName();
    EXPECT_TRUE(name.startsWith(runtime.path()));
    QFile stale(name);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance instance;
    EXPECT_TRUE(instance.listen());
    SingleInstance another;
    EXPECT_FALSE(another.listen());
    QSignalSpy received(&instance, &SingleInstance::urlsReceived);
    EXPECT_TRUE(another.sendToPrimary({QUrl("zorvaneai://login?code=x&thirdType=4")}));
    ASSERT_TRUE(processEventsUntil([&] { return !received.isEmpty(); }));
}

TEST_F(SingleInstanceTest, OversizedMessageIsDropped) {
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    QSignalSpy received(&instance, &SingleInstance::urlsReceived);
    QSignalSpy reopened(&instance, &SingleInstance::reopenRequested);
    SingleInstance sender;
    const QUrl huge("zorvaneai://login?code=" + QString(SingleInstance::maxMessageBytes + 10, 'a') + "&thirdType=4");
    sender.sendToPrimary({huge});
    processEventsUntil([] { return false; }, 300);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(reopened.isEmpty());
}
