// The picture loader ends with the application, while its instance is still set: a connection
// thread still running as the instance is cleared can be handed an event then and crash the exit.
#include "ImageView.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
    // Deleting the loader ends its connection thread (its access manager waits for it).
    bool deletedBeforeTheInstance = false;
    {
        QGuiApplication app(argc, argv);
        QObject::connect(&ImageLoader::shared(), &QObject::destroyed,
                         [&] { deletedBeforeTheInstance = QCoreApplication::instance() != nullptr; });
        bool answered = false;
        // Nothing listens on port 1: the request fails at once, after its thread started.
        ImageLoader::shared().load(QUrl("http://127.0.0.1:1/picture.png"), &app,
                                   [&](const QImage&) { answered = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
        EXPECT_GE(connectionThreads(), 1);
    }
    EXPECT_TRUE(deletedBeforeTheInstance);
    // Its task leaves the process list a moment after the thread has finished.
    for (int wait = 0; wait < 100 && connectionThreads() > 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(connectionThreads(), 0);
}
