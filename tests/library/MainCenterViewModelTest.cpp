// The speaker list: grouping, the blind box's bought marks, the current-voice check, the
// automatic choice, the refresh ticks and the failure paths.
#include "AudioControl.h"
#include "LibraryFixture.h"
#include "MainBottomView.h"
#include "MainMidSoundLibraryView.h"
#include "SpeakerVoice.h"

namespace {
NetResult reply(const char* json) {
    NetResult result;
    result.data = QJsonDocument::fromJson(json).object();
    return result;
}

// "free:1,2 custom:5" — each group's type and its voices' ids ("-" for an absent id).
QString describe(const std::optional<ModelList<SpeakersGroupListModel>>& groups) {
    static const char* names[] = {"box", "free", "custom", "other"};
    QStringList parts;
    for (const auto& group : groups.value_or(ModelList<SpeakersGroupListModel>())) {
        QStringList ids;
        for (const auto& voice : group->speakers.value_or(ModelList<SpeakersListModel>()))
            ids << (voice->id ? QString::number(*voice->id) : "-");
        parts << QString(names[int(*group->type)]) + ":" + ids.join(",") + (group->isOpen ? "(open set)" : "");
    }
    return parts.join(" ");
}
}  // namespace

// The view model's owner: hands it the grid.
struct GridOwner : QObject, MainCenterViewModelDelegate {
    QPointer<MainMidSoundLibraryView> grid;
    MainMidSoundLibraryView* soundLibraryView() override { return grid; }
};

class MainCenterViewModelTest : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        signIn();
        createManagers();
        grid = make<MainMidSoundLibraryView>(control());
        grid->setParent(window->contentView());
        grid->setGeometry(0, 0, 936, 666);
        grid->show();
        viewModel = std::make_unique<MainCenterViewModel>(control());
        owner.grid = grid;
        viewModel->setDelegate(&owner);
    }
    void TearDown() override {
        AudioControl::use(nullptr, nullptr);
        viewModel.reset();
        LibraryFixture::TearDown();
    }

    // The ids of voices the blind box shows as bought.
    QList<qint64> boughtInBox() {
        QList<qint64> ids;
        for (const auto& voice : viewModel->speakersModel->mSpeakers.value_or(ModelList<SpeakersListModel>()))
            if (voice->isBuyed == 1)
                ids << voice->id.value_or(-1);
        return ids;
    }
    QStringList switches() {
        return log.take().filter(QRegularExpression("^(setSpeaker|stopCapture|post:isOpenMicrophone)"));
    }

    QPointer<MainMidSoundLibraryView> grid;
    GridOwner owner;
    std::unique_ptr<MainCenterViewModel> viewModel;
};

TEST_F(MainCenterViewModelTest, GroupsInFixedOrderWithBoughtMarksInTheBlindBox) {
    struct Case {
        const char* name;
        const char* data;
        QString groups;
        QList<qint64> bought;
    } cases[] = {
        {"every rule",
         R"({"speakers":[{"id":1,"isFree":1},{"id":2,"isFree":1,"isCustom":1},{"id":3,"isFree":1,"isBuyed":1},
                         {"id":4},{"id":5,"isCustom":1},{"id":6,"isFree":0,"isBuyed":0}],
             "mSpeakers":[{"id":3},{"id":9},{"id":1},{"id":5},{"id":3}]})",
         "box:3,9,1,5,3 free:1 custom:2,5 other:3,4,6", {3}},
        {"empty groups are left out", R"({"speakers":[{"id":4}]})", "other:4", {}},
        {"only the blind box", R"({"speakers":[],"mSpeakers":[{"id":9}]})", "box:9", {}},
        {"absent ids match each other", R"({"speakers":[{"name":"a"}],"mSpeakers":[{"name":"b"},{"id":7}]})",
         "box:-,7 other:-", {-1}},
        {"no voices at all", R"({})", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewModel->handleSpeakerList(reply(c.data), false);
        EXPECT_EQ(describe(viewModel->speakersGroup), c.groups);
        EXPECT_EQ(boughtInBox(), c.bought);
        // The grid got the same groups and shows the voices of every group but the blind box.
        EXPECT_EQ(describe(grid->speakersGroup), c.groups);
        int shown = 0;
        for (int s = 0; s < grid->collectionView()->numberOfSections(); ++s)
            shown += grid->collectionView()->numberOfItems(s);
        int listed = 0;
        for (const auto* list : {&viewModel->freeSpeakersList, &viewModel->customSpeakersList, &viewModel->otherSpeakersList})
            listed += int(list->value().size());
        EXPECT_EQ(shown, listed);
    }
}

TEST_F(MainCenterViewModelTest, CurrentVoiceCheckAndAutomaticChoice) {
    const char* library = R"({"speakers":[{"id":5,"isCustom":1},{"id":1,"isFree":1},{"id":2,"isFree":1},{"id":4}],
                              "mSpeakers":[{"id":9}]})";
    struct Case {
        const char* name;
        const char* data;
        std::optional<std::optional<qint64>> current;  // none: no voice; inner none: a voice without id
        bool autoSelect;
        QStringList switches;
        bool takenDown, stillListed;
    } cases[] = {
        {"first free voice", library, std::nullopt, true, {"setSpeaker:1@48000"}, false, false},
        {"no free voice: first custom", R"({"speakers":[{"id":4},{"id":5,"isCustom":1}],"mSpeakers":[{"id":9}]})",
         std::nullopt, true, {"setSpeaker:5@48000"}, false, false},
        {"blind box and others only: first other", R"({"speakers":[{"id":4}],"mSpeakers":[{"id":9}]})", std::nullopt,
         true, {"setSpeaker:4@48000"}, false, false},
        {"blind box only: none, the microphone as it shows", R"({"mSpeakers":[{"id":9}]})", std::nullopt, true,
         {"post:isOpenMicrophone=1"}, false, false},
        {"plain load: none", library, std::nullopt, false, {}, false, false},
        {"current voice listed: kept", library, std::optional<qint64>(4), true, {}, false, true},
        {"current voice in the blind box only: kept", library, std::optional<qint64>(9), true, {}, false, true},
        {"current voice taken down: microphone off, then chosen", library, std::optional<qint64>(77), true,
         {"stopCapture", "post:isOpenMicrophone=0", "setSpeaker:1@48000"}, true, false},
        {"taken down on a plain load: nothing chosen", library, std::optional<qint64>(77), false,
         {"stopCapture", "post:isOpenMicrophone=0"}, true, false},
        {"current voice without id: not looked up", library, std::optional<qint64>(), true, {"setSpeaker:1@48000"},
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (qint64 id : {1, 2, 4, 5, 9})
            engine.states[id] = 1;
        voices->setSpeakerModel(c.current ? voice(*c.current) : nullptr);
        console.clear();
        Toast::shared().hide();
        log.take();
        viewModel->handleSpeakerList(reply(c.data), c.autoSelect);
        EXPECT_EQ(switches(), c.switches);
        EXPECT_EQ(toast(), c.takenDown ? AudioManager::takenDownText : QString());
        EXPECT_EQ(console.contains(MainCenterViewModel::presentLine), c.stillListed);
    }
}

TEST_F(MainCenterViewModelTest, ChosenVoiceOpensTheMicrophoneAndMarksTheGrid) {
    AudioControl::use(manager.get(), voices.get());
    auto* bar = make<MainBottomView>();
    bar->setParent(window->contentView());
    engine.states[1] = 1;
    viewModel->handleSpeakerList(reply(R"({"speakers":[{"id":1,"isFree":1,"name":"Aria"},{"id":4}]})"), true);
    ASSERT_EQ(switches(), QStringList({"setSpeaker:1@48000"}));

    // A switch the SDK refuses: its message once, the current voice unchanged, and the microphone,
    // which shows on, captures, so a voice chosen later converts. The voice changer shows on, and
    // the bar says that no voice is ready (the virtual device carries silence meanwhile).
    engine.speakerFailure("Voice files are damaged");
    drainEvents();
    engine.completeResets();
    drainEvents();
    const QStringList afterFailure = log.take();
    EXPECT_EQ(afterFailure.filter("toast:"), QStringList({"toast:Voice files are damaged"}));
    EXPECT_EQ(voices->speakerModel(), nullptr);
    EXPECT_TRUE(manager->isOpenMicrophone);
    EXPECT_TRUE(afterFailure.contains("post:isOpenMicrophone=1"));
    EXPECT_TRUE(afterFailure.contains("starCapture"));
    EXPECT_EQ(bar->switchVoiceImageView()->imageName(), "main_switch_voice1");
    EXPECT_EQ(bar->titleTextField()->text(), MainBottomView::noVoiceText);

    // The same choice on the next start-up load succeeds.
    viewModel->handleSpeakerList(reply(R"({"speakers":[{"id":1,"isFree":1,"name":"Aria"},{"id":4}]})"), true);
    engine.speakerSuccess("id1:1  id2:2  id3:3");
    drainEvents();
    engine.completeResets();
    drainEvents();
    ASSERT_TRUE(voices->speakerModel());
    EXPECT_EQ(SpeakerVoice::modelOf(voices->speakerModel())->name, "Aria");
    EXPECT_EQ(bar->titleTextField()->text(), "Aria");
    EXPECT_TRUE(log.lines.contains("post:isOpenMicrophone=1"));
    EXPECT_TRUE(log.lines.contains("starCapture"));
    // The grid was reloaded: the chosen voice carries the disc, the other does not.
    auto disc = [&](int section) { return grid->collectionView()->item({section, 0})->findChildren<View*>().first(); };
    EXPECT_TRUE(disc(0)->isVisible());
    EXPECT_FALSE(disc(1)->isVisible());
}

TEST_F(MainCenterViewModelTest, RefreshOnThe121stTickAndFailurePaths) {
    const QString path = "/api/rvc/getSpeakerList";
    auto loads = [&] { return requestsTo(path); };
    auto settle = [&] { processEventsUntil([] { return false; }, 300); };

    // A failed load: its message, and no timer.
    service->control("fault", {{"path", path}, {"code", 500}, {"msg", "List unavailable"}, {"times", 1}});
    viewModel->getSpeakerList(false);
    ASSERT_TRUE(waitForRequests(path, 1));
    ASSERT_TRUE(processEventsUntil([&] { return toast() == "List unavailable"; }));
    // A reply whose data is not an object: ignored without a word, no timer either.
    service->control("fault", {{"path", path}, {"data", QJsonArray{1, 2}}, {"times", 1}});
    Toast::shared().hide();
    viewModel->getSpeakerList(false);
    ASSERT_TRUE(waitForRequests(path, 2));
    settle();
    EXPECT_EQ(toast(), QString());
    EXPECT_FALSE(viewModel->speakersGroup);
    Scheduler::shared().advance(300);
    settle();
    EXPECT_EQ(loads(), 2);

    log.take();
    // A good load starts the count: 120 ticks nothing, the 121st reloads and asks for the balance.
    viewModel->getSpeakerList(false);
    ASSERT_TRUE(processEventsUntil([&] { return viewModel->speakersGroup.has_value(); }));
    EXPECT_EQ(describe(viewModel->speakersGroup), "box:31,40,41,42 free:28,29,32,33 custom:30 other:31,34");
    EXPECT_EQ(log.take().filter("post:"), QStringList({"post:LeftVCBannerReload"}));
    // Closed to the tray, the window's main thread sleeps until the reload.
    window->hide();
    const quint64 runs = Scheduler::shared().runCount();
    Scheduler::shared().advance(120);
    settle();
    EXPECT_EQ(loads(), 3);
    EXPECT_LE(Scheduler::shared().runCount() - runs, 2u) << "a count ticking every second would wake 120 times";
    Scheduler::shared().advance(1);
    ASSERT_TRUE(waitForRequests(path, 4));
    EXPECT_EQ(log.take().filter("post:"), QStringList({"post:LeftVCBannerReload", "post:ReloadMB"}));

    // That reload answered: a new count. A failing reload in the middle of it leaves it running.
    ASSERT_TRUE(processEventsUntil([&] { return Scheduler::shared().isScheduled(viewModel->timer); }));
    Scheduler::shared().advance(60);
    service->control("fault", {{"path", path}, {"status", 500}, {"html", true}, {"times", 1}});
    viewModel->getSpeakerList(false);
    ASSERT_TRUE(waitForRequests(path, 5));
    settle();
    Scheduler::shared().advance(61);
    ASSERT_TRUE(waitForRequests(path, 6));
}
