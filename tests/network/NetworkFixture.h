#pragma once
// Common set-up of the network tests: private defaults, a known machine, the console
// captured, the network reported reachable and a fresh session manager.

#include "AppConfig.h"
#include "AuthManager.h"
#include "NetworkConfig.h"
#include "NetworkLoggerPlugin.h"
#include "NetworkManager.h"
#include "SystemInfo.h"
#include "UserDefaults.h"
#include "support/DefaultsFolder.h"
#include "support/EventLoop.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

// What one request delivered: its success or its failure.
struct Outcome {
    std::optional<NetResult> result;
    std::optional<NetError> error;
    bool done() const { return result || error; }
};

class NetworkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        savedOrigin = AppConfig::hosts(true).console;
        UserDefaults::setStandardPath(dir.filePath("defaults.json"));
        writeFile("os-release", "ID=debian\nVERSION_ID=\"12\"\n");
        writeFile("machine-id", "0123456789abcdef0123456789abcdef\n");
        SystemInfo::setOsReleasePath(dir.filePath("os-release"));
        SystemInfo::setMachineIdPath(dir.filePath("machine-id"));
        Console::setSink([this](const QString& text) { console.append(text); });
        NetworkConfig::setReachableOverride(true);
        AuthManager::shared().resetForTests();
    }
    void TearDown() override {
        AppConfig::setTestOrigin(savedOrigin);
        Console::setSink({});
        NetworkConfig::setReachableOverride(std::nullopt);
        AuthManager::shared().resetForTests();
    }
    // Sends one logged request through the request layer and waits for its outcome.
    Outcome send(RequestType type, const QString& path, std::optional<QJsonObject> params = std::nullopt) {
        Outcome out;
        NetworkManager::request(
            true, type, std::nullopt, std::nullopt, std::nullopt, path, params, std::nullopt, std::nullopt, {},
            [&](const NetResult& r) { out.result = r; }, [&](const NetError& e) { out.error = e; });
        EXPECT_TRUE(processEventsUntil([&] { return out.done(); }, 10000));
        return out;
    }
    void writeFile(const QString& name, const QByteArray& content) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    DefaultsFolder dir;
    QString savedOrigin;
    QStringList console;
};
