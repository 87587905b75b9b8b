/*
 * Gives each test an application that talks to a local service and keeps its files in a folder of
 * its own. SetUp points the shared objects at that folder and service and resets them, and
 * TearDown takes the hooks out again. A derived fixture calls the base SetUp before it builds
 * windows or delegates, and the base TearDown after it has destroyed them. Tests then prepare a
 * stored state with storeStatus() and read back the service's request log.
 */
#pragma once
// Private defaults and caches, a captured console, the network reported reachable, fresh
// session, sign-in and engine-SDK state, and the stand-in service shared by the suite.

#include "AppConfig.h"
#include "AuthManager.h"
#include "BrowserSignIn.h"
#include "DevService.h"
#include "NetworkConfig.h"
#include "NetworkLoggerPlugin.h"
#include "Paths.h"
#include "Scheduler.h"
#include "UpdateManager.h"
#include "UserDefaults.h"
#include "ZVRtvcDownFileManager.h"
#include "ZVRtvcEngineManager.h"
#include "ZVRtvcInfoManager.h"
#include "support/DefaultsFolder.h"

#include <QJsonArray>
#include <QStringList>
#include <gtest/gtest.h>

// GoogleTest picks this up by name and prints a failed list comparison as "[a, b]".
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << "[" << list.join(", ").toStdString() << "]";
}

class AppFixture : public ::testing::Test {
protected:
    // One service serves a whole suite; the reset in SetUp keeps its tests apart.
    static void SetUpTestSuite() { service = new DevService; }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(service->isRunning());
        service->reset();
        AppConfig::setTestOrigin(service->origin());
        UserDefaults::setStandardPath(dir.filePath("defaults.json"));
        Paths::setTestRoot(dir.path());
        // The engine SDK's managers keep their sign-in, catalogue and voice-file cache folder
        // from first use; each test starts them afresh over its own folder.
        ZVRtvcInfoManager::shared().resetForTesting();
        ZVRtvcEngineManager::shared().resetForTesting();
        ZVRtvcDownFileManager::shared().resetForTesting();
        // The sink and the opener below capture this fixture, so TearDown has to remove both
        // before the object goes.
        Console::setSink([this](const QString& text) { console.append(text); });
        NetworkConfig::setReachableOverride(true);
        AuthManager::shared().resetForTests();
        BrowserSignIn::resetForTests();
        BrowserSignIn::setOpener([this](const QUrl& url) { opened.append(url); return true; });
        UpdateManager::shared().clickReloadClosure = nullptr;
    }
    void TearDown() override {
        Scheduler::shared().setVirtual(false);
        Console::setSink({});
        NetworkConfig::setReachableOverride(std::nullopt);
        AuthManager::shared().resetForTests();
        BrowserSignIn::resetForTests();
        UpdateManager::shared().clickReloadClosure = nullptr;
    }

    // Stored flags and token for a status.
    void storeStatus(AuthManagerStatus status) {
        // Each status builds on the one before and returns once it has enough: nothing, then the
        // speaker flag, then a token, then the video flag. Call it after SetUp has set the
        // defaults path and before the launch that reads them.
        auto& defaults = UserDefaults::standard();
        if (status == AuthManagerStatus::speakerGuide)
            return;
        defaults.setString(AuthManager::loadGuideSpeakersKey, "loadGuideSpeakers");
        if (status == AuthManagerStatus::userLogin)
            return;
        signIn();
        if (status == AuthManagerStatus::audioGuide)
            return;
        defaults.setString(AuthManager::loadGuideVideoKey, "loadGuideVideoValus");
    }
    // Gets a session from the service and writes its token straight to the defaults, so no route
    // changes.
    void signIn() {
        const QJsonObject session = service->control("signin").toObject();
        UserDefaults::standard().setString(AuthManager::tokenKey, session.value("token").toString());
    }
    // The console paths the service received, in order, among `wanted`.
    QStringList requested(const QStringList& wanted) {
        // Repeated requests stay in the list, so its size also counts calls.
        QStringList paths;
        for (const QJsonValue& entry : service->requestLog()) {
            const QString path = entry.toObject().value("path").toString();
            if (wanted.contains(path))
                paths << path;
        }
        return paths;
    }
    QJsonObject lastRequestTo(const QString& path) {
        // Stays an empty object when the path was never requested.
        QJsonObject last;
        for (const QJsonValue& entry : service->requestLog())
            if (entry.toObject().value("path").toString() == path)
                last = entry.toObject();
        return last;
    }

    DefaultsFolder dir;
    QStringList console;
    QList<QUrl> opened;
    static inline DevService* service = nullptr;
};
