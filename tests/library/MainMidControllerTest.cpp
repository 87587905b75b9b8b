// The main window's start sequence against the stand-in service and the real engine SDK (with
// a recording engine): what the service was asked, what the window shows, what the audio road
// was told.
#include "LibraryFixture.h"
#include "MainDownAlertView.h"
#include "MainMidController.h"
#include "SystemAudioControl.h"
#include "UpdateAlertView.h"
#include "ZVRtvcDownFileManager.h"
#include "ZVRtvcEngineManager.h"
#include "ZVRtvcInfoManager.h"
#include "ZVRtvcManager.h"
#include "ZVRtvcRequestManager.h"
#include "ZVRtvcSharedEngine.h"

#include <QDateTime>

namespace {
// An engine that loads anything at once and converts nothing.
class InstantEngine : public ZorvaneEngine {
public:
    // Reports success from inside the call, so a start is over by the time it returns and no test
    // waits for a model to load. The flag is set before the completion runs, so a completion that
    // asks getEngineStatus() already gets true.
    void replaceEngine(const std::string&, const std::string&, const std::string&, int, std::span<const float>,
                       StartCompletion completion) override {
        loaded = true;
        if (completion)
            completion({true});
    }
    bool setSpeakersStyle(std::span<const float>) override { return true; }
    // Calls its completion without testing it, so the caller has to pass one; starting and
    // stopping accept an empty one.
    void engineReset(Completion completion) override { completion(); }
    void stopEngine(Completion completion) override {
        loaded = false;
        if (completion)
            completion();
    }
    bool getEngineStatus() const override { return loaded; }
    bool loaded = false;
};

// What sequence() lets through. Other requests of the window are dropped there, so the expected
// lists can be exact. The models entry is not a real path but the name that sequence() gives to
// every model file.
const QStringList watched = {"/api/client/checkVersion", "/api/sdkra/login", "/api/sdkra/getSpeakerList",
                             "/files/models/*", "/api/rvc/getSpeakerList", "/api/sdkra/setSpeaker"};
}

// Every test starts signed in, on a fresh SDK and with no window. open() marks the place in the
// service's log and shows the window, runUntil() lets it work, and sequence() and road() then tell
// what it asked for and what the audio side was told.
class MainMidControllerTest : public LibraryFixture {
public:
    // The session is stored last but still before any test calls open(), because the window acts
    // on the stored user as soon as it starts.
    void SetUp() override {
        LibraryFixture::SetUp();
        startSdk("sdk0");
        createManagers(&sdk);
        session = service->control("signin").toObject();
        storeSession(session);
    }
    // The window goes first, while the engine and the environment it was started with are still in
    // place. The last steps undo what startSdk() changed globally.
    void TearDown() override {
        close();
        ZVRtvcSharedEngine::replaceForTesting(nullptr);
        ZVRtvcEnvironment::setProduction(true);
        LibraryFixture::TearDown();
    }
    // A fresh SDK: no sign-in, no catalogue, an empty voice-file cache in its own folder.
    void startSdk(const QString& folder) {
        // A new folder for each call is what makes the cache empty: voice files fetched for sdk1
        // are not found under sdk2.
        Paths::setTestRoot(dir.filePath(folder));
        ZVRtvcEnvironment::setProduction(false);
        ZVRtvcInfoManager::shared().resetForTesting();
        ZVRtvcEngineManager::shared().resetForTesting();
        ZVRtvcDownFileManager::shared().resetForTesting();
        ZVRtvcSharedEngine::replaceForTesting(std::make_unique<InstantEngine>());
    }
    // Dates the sign-in to the present moment, which the row with the shifted service clock counts
    // from. The user model is built from the same JSON, so a test that wants a user without some
    // field removes it from the object first.
    void storeSession(const QJsonObject& stored) {
        UserDefaults::standard().setString(AuthManager::tokenKey, stored.value("token").toString());
        AuthManager::shared().setUserModel(JsonMapper::map<UserModel>(stored));
        UserDefaults::standard().setInteger(AuthManager::loginTimeKey, QDateTime::currentSecsSinceEpoch());
    }
    MainMidController* open() {
        // Taken before the controller exists, so requests sent while it is being built or
        // installed count as its own.
        requestBase = service->requestLog().size();
        opened = new MainMidController(nullptr, control());
        window->setContentViewController(opened);
        return opened;
    }
    // Detaches the controller before deleting it, so the window does not hold a dead one. Calling
    // this with nothing open is fine: the QPointer is null after a delete, and deleting null does
    // nothing. Draining lets queued work end before the next setup.
    void close() {
        window->setContentViewController(nullptr);
        delete opened;
        drainEvents();
    }
    // The watched paths the service received since open(), in order; the model files as one entry each.
    QStringList sequence() {
        QStringList paths;
        const QJsonArray entries = service->requestLog();
        for (qsizetype i = requestBase; i < entries.size(); ++i) {
            QString path = entries[i].toObject().value("path").toString();
            if (path.startsWith("/files/models/"))
                path = "/files/models/*";
            // Drops a model file only if the entry before it is one too. Three model files
            // followed by the voice list give two entries, while a model file fetched after
            // another watched path would show up as a further one.
            if (watched.contains(path) && !(path == "/files/models/*" && paths.endsWith(path)))
                paths << path;
        }
        return paths;
    }
    // Empties the log while reading it, so anything else wanted from log.lines has to be checked
    // before this call.
    QStringList road() { return log.take().filter(QRegularExpression("^(voice:|monitorOn|starCapture)")); }
    MainDownAlertView* dialog() { return window->contentView()->findChild<MainDownAlertView*>(); }
    UpdateAlertView* updateDialog() { return window->contentView()->findChild<UpdateAlertView*>(); }
    // Runs the event loop until `done`; while the download dialog shows, its clock runs too.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
        return processEventsUntil([&] {
            // Noted during the wait because the dialog is gone again by the time a row is checked.
            // It comes before done(), so a dialog seen in the very last poll counts as well.
            if (dialog()) {
                sawDownloadDialog = true;
                Scheduler::shared().advance(0.1);
            }
            return done();
        }, timeoutMs);
    }
    // The condition is never met, so this runs for the full 600 ms. It gives a surplus request or
    // a late dialog time to appear before the exact comparisons.
    void settle() { runUntil([] { return false; }, 600); }

    ZVRtvcEngineSdk sdk;
    QJsonObject session;
    // Index in the service's log of the first entry that belongs to the open window.
    qsizetype requestBase = 0;
    QPointer<MainMidController> opened;
    bool sawDownloadDialog = false;
};

// Each row sets up one condition, opens a new window on a new SDK, waits for the last thing it
// expects and then compares everything: requests, dialog, list, audio calls, toast and token.
TEST_F(MainMidControllerTest, StartSequence) {
    const QStringList full = {"/api/client/checkVersion", "/api/sdkra/login", "/api/sdkra/getSpeakerList",
                              "/files/models/*", "/api/rvc/getSpeakerList", "/api/sdkra/setSpeaker"};
    const QStringList signedIn = full.mid(0, 3);
    // The voice changer is switched on by the sequence and again by the voice switch.
    const QStringList switchedOn = {"monitorOn", "voice:1"};
    // The capture starts just in the rows whose requests reach setSpeaker; the others stop at
    // switchedOn or have no audio calls.
    const QStringList running = {"monitorOn", "voice:1", "voice:1", "starCapture"};
    struct Row {
        const char* name;
        // Runs after the sign-in and before the window opens. It may be empty, as in the first
        // row.
        std::function<void(MainMidControllerTest&)> arrange;
        QStringList requests;
        bool downloadDialog, listShown;
        QStringList road;  // voice changer, monitor, capture
        QString toast;     // "*": any SDK message
        bool signedOut = false;
    } rows[] = {
        {"no update", {}, full, true, true, running, ""},
        {"failed check",
         [](auto& t) { t.service->control("fault", {{"path", "/api/client/checkVersion"}, {"status", 500}, {"html", true}}); },
         full, true, true, running, ""},
        {"download fails: the dialog still closes and the list loads",
         [](auto& t) { t.service->control("fault", {{"path", "/files/*"}, {"status", 500}, {"html", true}}); },
         full.mid(0, 5), true, true, switchedOn, ""},
        {"optional update closed", [](auto& t) { t.service->control("version", {{"updateStatus", 1}, {"latest", "2.0.0"}}); },
         full, true, true, running, ""},
        {"forced update: nothing starts",
         [](auto& t) { t.service->control("version", {{"updateStatus", 2}, {"latest", "3.0.0"}}); },
         {"/api/client/checkVersion"}, false, false, {}, ""},
        {"no sdkraToken",
         [](auto& t) {
             QJsonObject stored = t.session;
             stored.remove("sdkraToken");
             // Clears the user record kept from the sign-in before, so the engine token cannot be
             // read back from there.
             UserDefaults::standard().remove(AuthManager::userInfoKey);
             t.storeSession(stored);
         },
         {"/api/client/checkVersion"}, false, false, switchedOn, "sdkraToken不存在"},
        {"engine sign-in fails",
         [](auto& t) { t.service->control("fault", {{"path", "/api/sdkra/login"}, {"code", 401}, {"msg", "Authorization failed"}}); },
         {"/api/client/checkVersion", "/api/sdkra/login"}, false, false, switchedOn, "*"},
        {"nothing missing",
         [](auto& t) {
             bool ready = false;
             // Signs in and fetches every voice file ahead of the window, in the folder the window
             // will use. These requests come before open(), so sequence() leaves them out. Both
             // outcomes set the flag, so a refused sign-in ends the wait as well.
             ZVRtvcManager::shared().login(t.session.value("sdkraToken").toString(), [&] {
                 ZVRtvcManager::shared().prepareMissingDownloads();
                 ZVRtvcManager::shared().downloadMissing({}, [&](bool) { ready = true; });
             }, [&](const QString&) { ready = true; });
             // A failure here leaves just the lambda, so the row itself still runs and is
             // compared.
             ASSERT_TRUE(processEventsUntil([&] { return ready; }, 30000));
         },
         {"/api/client/checkVersion", "/api/sdkra/login", "/api/sdkra/getSpeakerList", "/api/rvc/getSpeakerList",
          "/api/sdkra/setSpeaker"},
         false, true, running, ""},
        {"signed in eight days ago by the service's clock",
         // Every reply carries the later clock: any reply moves the service clock, and other
         // requests of the window may be answered after the version check.
         [](auto& t) { t.service->control("fault", {{"path", "/api/*"}, {"dateOffset", 8 * 86400}}); },
         full.mid(0, 4), true, false, switchedOn, "", true},
    };
    // Counts from 1 because SetUp() has used sdk0; the nine rows get sdk1 to sdk9.
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row's window has to be gone before the service is reset, or its late
        // requests could land in this row's log.
        close();
        service->reset();
        startSdk(QString("sdk%1").arg(++index));
        createManagers(&sdk);
        AuthManager::shared().resetForTests();
        session = service->control("signin").toObject();
        storeSession(session);
        // The toast is shared by all rows, and one left over would fail a row that expects no
        // text.
        Toast::shared().hide();
        sawDownloadDialog = false;
        if (row.arrange)
            row.arrange(*this);
        // Discards what the setup logged, so road() covers just the time since the window opened.
        log.take();

        MainMidController* mid = open();
        // Picks its row by name, so renaming the row would skip this part. While the update dialog
        // is open nothing beyond the version check may happen; cancelling it lets the rest of the
        // sequence run.
        if (QString(row.name).startsWith("optional")) {
            ASSERT_TRUE(runUntil([&] { return updateDialog() != nullptr; }));
            settle();
            EXPECT_EQ(sequence(), QStringList({"/api/client/checkVersion"}));
            EXPECT_EQ(road(), QStringList());
            updateDialog()->cancleBtn()->click();
        }
        const QString last = row.requests.last();
        // The arrival of the last request says nothing about its reply, so the waits below cover
        // what follows from it: the list, the toast, the sign-out and the capture.
        ASSERT_TRUE(runUntil([&] { return sequence().contains(last); })) << sequence().join(" ").toStdString();
        if (row.listShown) {
            ASSERT_TRUE(runUntil([&] { return mid->soundLibraryView()->collectionView()->numberOfSections() > 0; }));
        }
        if (!row.toast.isEmpty()) {
            ASSERT_TRUE(runUntil([&] { return !toast().isEmpty(); }));
        }
        if (row.signedOut) {
            ASSERT_TRUE(runUntil([&] { return !UserDefaults::standard().string(AuthManager::tokenKey); }));
        }
        if (row.road.contains("starCapture")) {
            ASSERT_TRUE(runUntil([&] { return log.lines.contains("starCapture"); }));
        }
        settle();

        EXPECT_EQ(sequence(), row.requests);
        EXPECT_EQ(sawDownloadDialog, row.downloadDialog);
        // Holds for every row: the dialog is gone at the end whether the downloads worked, failed
        // or were not needed.
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_EQ(mid->soundLibraryView()->collectionView()->numberOfSections() > 0, row.listShown);
        // The top bar is told to reload the activity right after the list is asked for.
        EXPECT_EQ(log.lines.contains("post:UpdataActivity"), row.requests.contains("/api/rvc/getSpeakerList"));
        EXPECT_EQ(road(), row.road);
        if (row.toast == "*")
            EXPECT_FALSE(toast().isEmpty());
        else
            EXPECT_EQ(toast(), row.toast);
        EXPECT_EQ(UserDefaults::standard().string(AuthManager::tokenKey).has_value(), !row.signedOut);
        // With no voice chosen the left side is nullopt, so the check fails instead of reading a
        // null model.
        if (row.road == running) {  // the voice chosen by itself is the first weekly free voice
            EXPECT_EQ(voices->speakerModel() ? voices->speakerModel()->voiceId() : std::nullopt, 28);
        }
        if (index == 1)
            screenshot("main-centre-list");
    }
}

TEST_F(MainMidControllerTest, OfflineCheckStillStartsTheEngine) {
    // Set before the window opens, because the version check is its first step.
    NetworkConfig::setReachableOverride(false);
    open();
    // Draining is enough: with no connection there is no reply to wait for, and the voice changer
    // is switched on all the same.
    drainEvents();
    EXPECT_EQ(requestsTo("/api/client/checkVersion"), 0);
    EXPECT_EQ(road(), QStringList({"monitorOn", "voice:1"}));
}

// Without the engine token each start ends in a toast and no list is loaded. The engine is started
// three times, once by the window and twice by hand. If each start added its own observer, one
// purchase would ask for the list three times instead of once.
TEST_F(MainMidControllerTest, PurchaseReloadsTheListPlainlyOnceHoweverOftenTheEngineStarted) {
    QJsonObject stored = session;
    stored.remove("sdkraToken");
    storeSession(stored);
    MainMidController* mid = open();
    // Waits until the window's own start has ended, so the two calls below are further starts and
    // do not overlap it.
    ASSERT_TRUE(runUntil([&] { return toast() == "sdkraToken不存在"; }));
    mid->startEngine();
    mid->startEngine();
    NotificationCenter::defaultCenter().post("BuySpeakerSucess");
    ASSERT_TRUE(runUntil([&] { return mid->soundLibraryView()->collectionView()->numberOfSections() > 0; }));
    settle();
    EXPECT_EQ(requestsTo("/api/rvc/getSpeakerList"), 1);
    EXPECT_EQ(requestsTo("/api/sdkra/setSpeaker"), 0);  // no voice picked by a purchase's reload
    EXPECT_EQ(voices->speakerModel(), nullptr);
}

TEST_F(MainMidControllerTest, TabsAreMadeOnceAndOnlyShownOrHidden) {
    // A forced update holds the window at its version check, so nothing but the test changes the
    // tabs.
    service->control("version", {{"updateStatus", 2}, {"latest", "3.0.0"}});
    MainMidController* mid = open();
    // The order has to match the values of TabSelectType, since the loop below compares the index
    // with the type: the library is 0 and the purchase record 3.
    QList<QWidget*> tabs = {mid->soundLibraryView(), mid->audioSetupView(), mid->myAccountView(), mid->purchaseRecordView()};
    // Compares the complete list of direct children, so an extra child would fail as well as a tab
    // out of order.
    EXPECT_EQ(mid->view()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly), tabs);
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(tabs[i]->isHidden(), i != 0) << "only the library shows at first";
    // Ends with the library, so one tab is also shown again after having been hidden.
    for (TabSelectType type : {TabSelectType::AudioSetup, TabSelectType::MyAccount, TabSelectType::PurchaseRecord,
                               TabSelectType::SoundLibrary}) {
        // Assigning the field alone changes nothing on screen; the call after it applies the
        // choice.
        mid->currentType = type;
        mid->currentTypeDidSet();
        for (int i = 0; i < tabs.size(); ++i) {
            EXPECT_EQ(tabs[i]->isHidden(), i != int(type));
            EXPECT_EQ(tabs[i]->geometry(), mid->view()->rect());
        }
    }
    // The same pointers in the same order: switching has neither rebuilt a tab nor added one.
    EXPECT_EQ(mid->view()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly), tabs);
}
