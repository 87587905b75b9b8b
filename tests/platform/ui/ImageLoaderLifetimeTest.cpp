// The picture loader ends with the application: a connection thread left running past the
// application's end can be handed an event after it and crash the exit.
#include "ImageView.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {
int connectionThreads() {
    int count = 0;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name("/proc/self/task/" + task + "/comm");
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("QNetworkAccessM"))
            ++count;
    }
    return count;
}
}  // namespace

TEST(ImageLoaderLifetime, ItsConnectionThreadEndsWithTheApplication) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "image_loader_lifetime_test";
    char* argv[] = {name, nullptr};
    {
        QGuiApplication app(argc, argv);
        bool answered = false;
        // Nothing listens on port 1: the request fails at once, after its thread started.
        ImageLoader::shared().load(QUrl("http://127.0.0.1:1/picture.png"), &app,
                                   [&](const QImage&) { answered = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
        EXPECT_GE(connectionThreads(), 1);
    }
    EXPECT_EQ(connectionThreads(), 0);
}
