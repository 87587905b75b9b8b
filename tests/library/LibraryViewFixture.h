#pragma once
// The library's views on a shown window and the virtual clock, with the stand-in service for
// the user-info refresh, private defaults, and screenshots under the build's screenshots/.

#include "AppConfig.h"
#include "AuthManager.h"
#include "AudioControlServices.h"
#include "AudioManager.h"
#include "Colors.h"
#include "DevService.h"
#include "KitWindow.h"
#include "Models.h"
#include "NetworkConfig.h"
#include "UserDefaults.h"
#include "MainSoundPayAlertView.h"
#include "support/DefaultsFolder.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// A voice as the service sends it; keys left out stay absent.
inline std::shared_ptr<SpeakersListModel> speaker(const QJsonObject& json) {
    return JsonMapper::map<SpeakersListModel>(json);
}

// The current voice as the voice manager holds it.
class CurrentVoice : public VoiceModel {
public:
    explicit CurrentVoice(std::optional<qint64> id) : id_(id) {}
    std::optional<qint64> voiceId() const override { return id_; }

private:
    std::optional<qint64> id_;
};

inline void saveScreenshot(QWidget* view, const QString& name) {
    const QString folder = QDir::current().filePath("screenshots");
    QDir().mkpath(folder);
    view->grab().save(folder + "/" + name + ".png");
}

class LibraryViewFixture : public KitWindowTest {
protected:
    static void SetUpTestSuite() { service = new DevService; }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    void SetUp() override {
        KitWindowTest::SetUp();
        ASSERT_TRUE(service->isRunning());
        service->reset();
        AppConfig::setTestOrigin(service->origin());
        UserDefaults::setStandardPath(dir.filePath("defaults.json"));
        NetworkConfig::setReachableOverride(true);
        AuthManager::shared().resetForTests();
        window->setContentSize(QSize(760, 560));
    }
    void TearDown() override {
        AudioManager::shared().setSpeakerModel(nullptr);
        NetworkConfig::setReachableOverride(std::nullopt);
        AuthManager::shared().resetForTests();
        KitWindowTest::TearDown();
    }

    // Signs the demo user in at the stand-in (uid "10001").
    void signIn() {
        const QJsonObject session = service->control("signin").toObject();
        UserDefaults::standard().setString(AuthManager::tokenKey, session.value("token").toString());
        AuthManager::shared().setUserModel(JsonMapper::map<UserModel>(session));
    }
    int requestsTo(const QString& path) {
        int count = 0;
        for (const QJsonValue& entry : service->requestLog())
            count += entry.toObject().value("path").toString() == path;
        return count;
    }
    // Runs the event loop until `done` holds or two seconds pass.
    template <class Done>
    bool waitFor(Done done) {
        for (int i = 0; i < 200 && !done(); ++i)
            QTest::qWait(10);
        return done();
    }
    void setCurrentVoice(std::optional<qint64> id) { AudioManager::shared().setSpeakerModel(std::make_shared<CurrentVoice>(id)); }

    DefaultsFolder dir;
    // The voices of the purchase dialogs shown over the window.
    QList<std::shared_ptr<SpeakersListModel>> purchases() const {
        QList<std::shared_ptr<SpeakersListModel>> voices;
        for (auto* dialog : content()->findChildren<MainSoundPayAlertView*>())
            if (dialog->isShown())
                voices << dialog->model;
        return voices;
    }
    static inline DevService* service = nullptr;
};
