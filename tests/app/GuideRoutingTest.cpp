// The first-run guides through the window router against the stand-in service: the speaker
// guide's downloads (complete, failing, empty), then sign-in, the audio guide and the main
// window, and a later start that skips the guides.
#include "AppDelegate.h"
#include "AppFixture.h"
#include "AudioGuideController.h"
#include "Colors.h"
#include "Fonts.h"
#include "LoginController.h"
#include "MainController.h"
#include "SpeakerGuideController.h"
#include "Toast.h"
#include "ZVRtvcRequestManager.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QJsonArray>
#include <memory>

// Goes through the guides with a real delegate and window. Unlike the recorders of
// AppDelegateTest, the services here do nothing, except for the environment switch.
class GuideRoutingTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        window = std::make_unique<Window>();
        delegate = std::make_unique<AppDelegate>(window.get(), quietServices());
    }
    void TearDown() override {
        // The delegate works on the window through a bare pointer, so it has to go first.
        delegate.reset();
        window.reset();
        AppFixture::TearDown();
    }
    static AppDelegate::Services quietServices() {
        AppDelegate::Services services;
        services.resumeDownloads = [] {};
        // Really switches the engine SDK, so that the guide's voice files are fetched from the
        // test service.
        services.setEnvironment = [](bool production) { ZVRtvcEnvironment::setProduction(production); };
        services.setupAudioDevices = [] {};
        services.clearCurrentVoice = [] {};
        services.switchMicrophoneOff = [] {};
        return services;
    }
    void launch() {
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(processEventsUntil([&] { return window->isVisible(); }, 10000));
    }
    // Null when another controller, or none, is in the window, so it serves as a test and as an
    // accessor.
    template <class T>
    T* shown() const { return qobject_cast<T*>(window->contentViewController()); }
    template <class T>
    bool waitFor() { return processEventsUntil([&] { return shown<T>() != nullptr; }, 20000); }
    SpeakerGuideController* speakerGuide() const { return shown<SpeakerGuideController>(); }
    // A label that is no longer visible counts as no toast, even if it still holds its last text.
    QString toast() const {
        return Toast::shared().msgLabel()->isVisible() ? Toast::shared().msgLabel()->text() : QString();
    }
    QString flag(const QString& key) const { return UserDefaults::standard().string(key).value_or(QString()); }

    std::unique_ptr<Window> window;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(GuideRoutingTest, FirstStartLeadsThroughBothGuidesAndALaterStartSkipsThem) {
    // Paced, so that the ring's progress is seen before the guide goes also on a busy machine.
    service->control("fault", {{"path", "/files/speakers/*"}, {"rate", 8192}});
    launch();
    ASSERT_TRUE(speakerGuide());
    EXPECT_EQ(window->size(), QSize(198, 198));

    // The reply's files download with the ring; the last progress shows 100 %.
    int lastPercent = -1;
    // The condition also samples: each poll notes the percentage while the guide is up. Once the
    // login window replaces it, speakerGuide() is null and lastPercent keeps the last value seen.
    ASSERT_TRUE(processEventsUntil([&] {
        if (auto* guide = speakerGuide(); guide && guide->downProgress)
            lastPercent = *guide->downProgress;
        return shown<LoginController>() != nullptr;
    }, 30000));
    EXPECT_GT(lastPercent, 0) << "the ring showed the progress";
    EXPECT_EQ(flag(AuthManager::loadGuideSpeakersKey), "loadGuideSpeakers");
    EXPECT_EQ(requested({"/api/client/loadGuideSpeakers"}).size(), 1);

    // Sign-in moves on to the audio guide, which counts as done the moment it shows.
    const QJsonObject session = service->control("signin").toObject();
    // Hands the token to the running application, which stores it and moves the route; writing it
    // to the defaults alone would not.
    ASSERT_TRUE(AuthManager::shared().saveToken(session.value("token").toString()));
    ASSERT_TRUE(waitFor<AudioGuideController>());
    EXPECT_EQ(flag(AuthManager::loadGuideVideoKey), "loadGuideVideoValus");
    EXPECT_FALSE(shown<AudioGuideController>()->clonseBtn) << "no close button on a first run";

    // Quitting here: a later start goes straight to the main window.
    delegate.reset();
    window = std::make_unique<Window>();
    delegate = std::make_unique<AppDelegate>(window.get(), quietServices());
    launch();
    EXPECT_TRUE(shown<MainController>());

    // Restarted from the audio settings, the guide has its close button, which leaves it.
    AuthManager::shared().restartAudioGuide();
    ASSERT_TRUE(waitFor<AudioGuideController>());
    // The same button was null on the first run; restartAudioGuide() is what makes the guide
    // closable.
    Button* close = shown<AudioGuideController>()->clonseBtn;
    ASSERT_TRUE(close);
    close->click();
    EXPECT_TRUE(waitFor<MainController>());
}

TEST_F(GuideRoutingTest, SpeakerGuideReplies) {
    // Each row bends one reply. With finishes set, the guide must move on and store its flag;
    // otherwise it must stay, and an empty toast means that no message is waited for.
    struct Case {
        const char* name;
        QString faultPath;
        QJsonObject fault;
        bool finishes;
        QString toast;
    } cases[] = {
        {"empty list", "/api/client/loadGuideSpeakers", {{"data", QJsonObject{{"setup", QJsonArray()}}}}, true, {}},
        {"no setup, items without url",
         "/api/client/loadGuideSpeakers",
         {{"data", QJsonObject{{"setup", QJsonArray{QJsonObject{{"length", 3}}}}}}},
         true,
         {}},
        {"no setup", "/api/client/loadGuideSpeakers", {{"data", QJsonObject{}}}, true, {}},
        {"a failing file", "/files/speakers/29", {{"status", 500}}, false, "Download failed"},
        {"data not an object", "/api/client/loadGuideSpeakers", {{"data", QJsonArray()}}, false, {}},
        {"request fails", "/api/client/loadGuideSpeakers", {{"code", 500}, {"msg", "guide list down"}}, false,
         "guide list down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The folder outlives the rows, so a shared defaults file could carry the flag of a
        // finished row into the next one, which would then skip the guide. The row's name makes
        // the file its own.
        UserDefaults::setStandardPath(dir.filePath(QString("defaults-%1.json").arg(c.name)));  // a first start each
        QJsonObject fault = c.fault;
        fault.insert("path", c.faultPath);
        service->control("fault", fault);
        launch();
        if (c.finishes) {
            EXPECT_TRUE(waitFor<LoginController>());
            EXPECT_EQ(flag(AuthManager::loadGuideSpeakersKey), "loadGuideSpeakers");
            continue;
        }
        if (!c.toast.isEmpty()) {
            // The toast may be gone before a poll sees it, so its line in the console counts as
            // well.
            ASSERT_TRUE(processEventsUntil([&] { return toast() == c.toast || console.contains("Toast: " + c.toast); }, 15000));
        } else {
            // This row gives no sign to wait for, so the loop runs for a fixed time before the
            // guide is checked.
            processEventsUntil([] { return false; }, 1500);
        }
        ASSERT_TRUE(speakerGuide()) << "the guide stays";
        EXPECT_EQ(flag(AuthManager::loadGuideSpeakersKey), "") << "the next start tries again";
        // Only a failing file gets as far as the ring; when the list request fails or its data is
        // unusable, no ring is made.
        const bool downloading = c.faultPath.startsWith("/files");
        EXPECT_EQ(speakerGuide()->circleProgressView() != nullptr, downloading);
        if (downloading) {
            // Frozen at the share that arrived (four of the five files) while the picture goes on cycling.
            EXPECT_EQ(speakerGuide()->downProgress, 80);
            EXPECT_DOUBLE_EQ(speakerGuide()->circleProgressView()->progress, 0.8);
            // The name is read before and after the event loop has run, so a difference means the
            // picture's timer is still going.
            const QString before = speakerGuide()->headerImageView()->imageName();
            processEventsUntil([] { return false; }, 400);
            EXPECT_NE(speakerGuide()->headerImageView()->imageName(), before);
            // The folder is relative to the working directory and has to exist, because saving an
            // image does not create it.
            QDir().mkpath("screenshots");
            EXPECT_TRUE(window->contentView()->grab().save("screenshots/SpeakerGuide.png"));
        }
    }
}

// The percentage under the ring: the fraction done, truncated, its digits and "%" in blue.
TEST_F(GuideRoutingTest, SpeakerGuideShowsThePercentageDone) {
    service->control("fault", {{"path", "/files/speakers/*"}, {"rate", 1024}});  // slow, so it stays on screen
    launch();
    // Waits for the label as well, since the guide shows before its list reply has brought the
    // ring and text.
    ASSERT_TRUE(processEventsUntil([&] { return speakerGuide() && speakerGuide()->progressTextField(); }, 10000));
    SpeakerGuideController* guide = speakerGuide();
    struct Case {
        double fraction;
        QString percent;
    } cases[] = {{0.5, "50%"}, {0.999, "99%"}, {1.0, "100%"}, {0.0, "0%"}};
    for (const Case& c : cases) {
        // Called directly, and the event loop does not run before the checks, so the real
        // downloads cannot change the text in between. 0.999 gives 99.9, which is cut to 99%;
        // rounding would claim 100% too early. The 0.0 after 1.0 shows that the display can also
        // go back.
        guide->downloadProgressChanged(c.fraction);
        const AttributedString& text = guide->progressTextField()->attributedText();
        EXPECT_EQ(text.string(), "Download resources " + c.percent);
        EXPECT_DOUBLE_EQ(guide->circleProgressView()->progress, c.fraction);
        QString blue;
        // Goes through the text one character at a time and collects the blue ones. For 0.5 the
        // result must be exactly "50%", so a blue letter in the words before it fails the test
        // too.
        for (int i = 0; i < text.length(); ++i) {
            const TextAttributes at = text.attributesAt(i);
            const bool highlighted = at.foregroundColor == hexColor("#4D58FE");
            if (highlighted)
                blue += text.string()[i];
            EXPECT_EQ(at.font->pixelSize(), 12);
            // The weight changes with the colour: medium for the blue part, regular for the rest.
            EXPECT_EQ(at.font->weight(), highlighted ? Font::medium(12).weight() : Font::regular(12).weight());
        }
        EXPECT_EQ(blue, c.percent);
    }
}
