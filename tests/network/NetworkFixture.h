#pragma once
// Common set-up of the network tests: private defaults, a known machine, the console
// captured, the network reported reachable and a fresh session manager.

#include "AppConfig.h"
#include "AuthManager.h"
#include "NetworkConfig.h"
#include "NetworkLoggerPlugin.h"
#include "SystemInfo.h"
#include "UserDefaults.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    void writeFile(const QString& name, const QByteArray& content) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir dir;
    QString savedOrigin;
    QStringList console;
};
