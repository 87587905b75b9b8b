#pragma once
// A private sound server per test program, and one pass of the road: record the outputs'
// monitors while a signal is played into the test microphone.

#include "PulseServer.h"
#include "SignalAnalysis.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>
#include <QThread>
#include <memory>

class AudioRoadFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<PulseServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override { ASSERT_TRUE(server_->isRunning()) << "the private sound server did not start"; }

    struct Pass {
        std::vector<std::int16_t> virtualDevice;
        std::vector<std::int16_t> headphones;
    };

    // Plays `feed` into the test microphone and returns what the two outputs played meanwhile.
    static Pass run(const std::vector<std::int16_t>& feed) {
        PulseRecording virtualDevice(QStringLiteral("zorvane_virtual_device.monitor"));
        PulseRecording headphones(QStringLiteral("test_headphones.monitor"));
        EXPECT_TRUE(virtualDevice.isRecording() && headphones.isRecording());
        QThread::msleep(200);
        EXPECT_TRUE(server_->play(QStringLiteral("test_microphone_feed"), feed));
        QThread::msleep(400);
        return {virtualDevice.stop(), headphones.stop()};
    }

    static inline std::unique_ptr<PulseServer> server_;
};
