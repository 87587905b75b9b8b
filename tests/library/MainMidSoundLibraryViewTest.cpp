// The voice grid: sections per group kind with their header heights, items and insets,
// folding, the search and gender filters combined, voice switching by click, the reload
// button's gating, the calibration panel's slide, and reloads that reuse what they show.
#include "MainMidSoundLibraryView.h"

#include "AudioControl.h"
#include "AudioDeviceManager.h"
#include "FakeAudioDevices.h"
#include "LibraryViewFixture.h"
#include "MainBottomView.h"
#include "MainCenterSectionHeader.h"
#include "NotificationCenter.h"
#include "SoundLibraryBlindBoxView.h"
#include "audiocontrol/ControlFakes.h"

namespace {
// Builds one section's worth of data. Just the kind and the voices are set; whatever else the
// group holds keeps its default, such as isOpen, which the folding test expects to be true.
std::shared_ptr<SpeakersGroupListModel> group(SpeakersType type, const QList<QJsonObject>& voices) {
    auto g = std::make_shared<SpeakersGroupListModel>();
    g->type = type;
    ModelList<SpeakersListModel> list;
    for (const auto& json : voices)
        list << speaker(json);
    g->speakers = list;
    return g;
}

// The stand-in's cover of a voice is one colour.
QColor coverColor(qint64 id) { return QColor(int(id * 53 % 256), int(id * 97 % 256), 200); }

// Records what the window shows each time it paints: the frame and, for every grid item in view,
// the centre of its cover and the colour of its voice's cover. Also records any other window
// shown meanwhile: a view shown before it is placed in the window flashes as a window of its
// own, and what it covered is left unpainted for a frame.
class FrameRecorder : public QObject {
public:
    // Pairs the picture with the places and colours expected in it, all taken at the same moment.
    // The frames can therefore be judged after the views have moved on.
    struct Frame {
        QImage image;
        QList<std::pair<QPoint, QColor>> covers;
        std::pair<int, int> strip;  // the blind box's background and slot row widths
    };
    FrameRecorder(QWidget* window, CollectionView* grid) : window_(window), grid_(grid) {
        // Filters the events of the whole application, not just of the window, since a stray
        // window is not known beforehand. Qt drops the filter when the recorder is destroyed.
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sees the update request before the window does, so the picture shows the
        // widgets as they stand at that moment, with queued work still waiting.
        if (watched == window_ && event->type() == QEvent::UpdateRequest)
            record();
        auto* widget = qobject_cast<QWidget*>(watched);
        // A widget without a parent counts as a window, which is how a view shown too early gives
        // itself away.
        if (event->type() == QEvent::Show && widget && widget->isWindow() && widget != window_)
            otherWindows << widget->metaObject()->className();
        // Returning false passes the event on, so recording does not hold back the painting.
        return false;
    }
    std::vector<Frame> frames;
    QStringList otherWindows;

private:
    void record() {
        Frame frame{window_->grab().toImage(), {}, {}};
        const QWidget* viewport = grid_->parentWidget();
        // The visible part of the grid in window coordinates. Items scrolled out of it are left
        // out, as the picture cannot show them.
        const QRect inView(viewport->mapTo(window_, QPoint(0, 0)), viewport->size());
        for (int s = 0; s < grid_->numberOfSections(); ++s)
            for (int i = 0; i < grid_->numberOfItems(s); ++i) {
                auto* item = qobject_cast<MainLeftCollectionViewItem*>(grid_->item({s, i}));
                ImageView* cover = item->iconImageView()->iconImageView();
                const QPoint centre = cover->mapTo(window_, cover->rect().center());
                // The centre decides: a card cut off at the edge still counts while the middle of
                // its cover is in view. For voice 28 the expected colour is (204, 156, 200),
                // because 28 × 53 = 1484 and 28 × 97 = 2716 leave 204 and 156 modulo 256.
                if (inView.contains(centre))
                    frame.covers.append({centre, coverColor(item->model->id.value_or(0))});
            }
        // If the first header is not the blind box, the pair stays 0 and 0 and the width check of
        // that frame fails.
        if (auto* strip = qobject_cast<SoundLibraryBlindBoxView*>(grid_->header(0)))
            frame.strip = {strip->blindBoxImageView()->width(), strip->stackView()->width()};
        frames.push_back(frame);
    }
    // Neither the window nor the grid is owned; both have to outlive the recorder.
    QWidget* window_;
    CollectionView* grid_;
};

// The three arguments are inserted last, so they win over the same keys in more. It is taken by
// value, so the caller's object stays as it was.
QJsonObject v(qint64 id, const char* name, int gender, QJsonObject more = {}) {
    more.insert("id", id);
    more.insert("name", name);
    more.insert("gender", gender);
    return more;
}

// Every group kind, as the speaker list's view model builds them from the stand-in's library.
ModelList<SpeakersGroupListModel> library(const QString& origin = QString()) {
    // Without an origin the address is a bare path such as /files/covers/28.png. The tests that
    // look at pictures or their addresses pass the service's origin to get a full one.
    auto cover = [&](qint64 id) { return QJsonObject{{"coverImage", origin + QString("/files/covers/%1.png").arg(id)}}; };
    // A shop number of 0 leaves the key out altogether. The end time lies 1,000,000 seconds after
    // the clock that SetUp() fixes, so the offer has 11 days and about 14 hours left.
    auto offer = [&](qint64 id, int shopId) {
        QJsonObject o = cover(id);
        o.insert("isFree", 1), o.insert("isCustom", 0), o.insert("isBuyed", 0), o.insert("endAt", 1'900'000'000);
        if (shopId)
            o.insert("shopId", shopId);
        return o;
    };
    // The order gives the section numbers used in all the tests: 0 blind box, 1 free, 2 custom, 3
    // other. Orion, id 31, is in both the blind box and the last group, so an id alone does not
    // name one place in the grid.
    return {group(SpeakersType::blindBox, {v(31, "Orion", 1, {{"isBuyed", 1}}), v(40, "Mystery Fox", 2, {{"isBuyed", 0}, {"shopId", 4002}}),
                                           v(42, "Mystery Elk", 1, {{"isBuyed", 0}, {"shopId", 0}})}),
            group(SpeakersType::free, {v(28, "Aria", 2, offer(28, 2801)), v(29, "Milo", 1, offer(29, 0))}),
            group(SpeakersType::custom, {v(30, "Nova", 2, cover(30))}),
            group(SpeakersType::other, {v(31, "Orion", 1, cover(31)), v(34, "Sage", 2, cover(34))})};
}
}  // namespace

// Runs the grid on the real device and voice managers, with fakes for the devices, the engine and
// the dialogs. What the grid asks for ends up in log, and the engine's answer comes when a test
// gives it.
class GridTest : public LibraryViewFixture {
protected:
    void SetUp() override {
        LibraryViewFixture::SetUp();
        // Fixed before the headers are made, so the time left on an offer is the same in every
        // run.
        MainCenterSectionHeader::clock = [] { return qint64(1'899'000'000); };
        // The services are global; this copy is what TearDown() puts back.
        services = AudioControlServices::current();
        AudioControlServices::current() = {std::make_shared<FakeFeedback>(log), std::make_shared<FakeUser>(),
                                           std::make_shared<FakeDownloadDialog>(log), std::make_shared<FakeRecorderDialog>(log)};
        manager = std::make_unique<AudioDeviceManager>(AudioDeviceManager::Parts{&devices, &route, &recorder, &engine});
        // Keeps working on the manager it is given, so TearDown() releases it before the manager,
        // and the grid, which was handed both, before either.
        voices = std::make_unique<AudioManager>(*manager, &engine);
        window->setContentSize(QSize(936 - 200, 560));
        grid = new MainMidSoundLibraryView(VoiceControl{manager.get(), voices.get()});
        grid->setupUI();
        grid->setParent(content());
        Anchors(grid).edges();
        // Shown after it has a parent; without one it would open as a window of its own.
        grid->show();
        drainEvents();
    }
    void TearDown() override {
        delete grid;
        voices.reset();
        manager.reset();
        AudioControlServices::current() = services;
        MainCenterSectionHeader::clock = nullptr;
        LibraryViewFixture::TearDown();
    }
    // Assigning the field does nothing by itself; the call after it takes the new list over, and
    // draining lets the grid finish its rebuild.
    void setGroups(const ModelList<SpeakersGroupListModel>& groups) {
        grid->speakersGroup = groups;
        grid->speakersGroupDidSet();
        drainEvents();
    }
    CollectionView* collection() { return grid->collectionView(); }
    // Gives null if the view at that place is of another class.
    MainLeftCollectionViewItem* item(int section, int index) {
        return qobject_cast<MainLeftCollectionViewItem*>(collection()->item({section, index}));
    }
    // Sends the click to the grid at the middle of the item's frame, so the grid's own hit test
    // finds the voice. The index counts the visible voices, not those of the group.
    void click(int section, int index) {
        QTest::mouseClick(collection(), Qt::LeftButton, {}, collection()->itemFrame({section, index}).center());
    }
    // Typing an empty text sends no key at all, so the clear button is pressed to tell the grid
    // that the search is over.
    void search(const QString& text) {
        grid->filterView()->searchTextField()->clear();
        QTest::keyClicks(grid->filterView()->searchTextField(), text);
        if (text.isEmpty())
            QTest::mouseClick(grid->filterView()->clearBtn(), Qt::LeftButton);
    }

    // Declared ahead of the fakes because they are constructed with it.
    Log log;
    FakeAudioDevices devices;
    FakeRoute route{log};
    FakeRecorder recorder{log};
    FakeEngine engine{log};
    AudioControlServices services;
    std::unique_ptr<AudioDeviceManager> manager;
    std::unique_ptr<AudioManager> voices;
    MainMidSoundLibraryView* grid = nullptr;
};

// Both filters apply together. A group with no voice left keeps its section but loses its 40-high
// header, while the blind box keeps its 200 and has 0 items throughout, since its voices are shown
// in the header itself.
TEST_F(GridTest, SectionsFollowGroupKindsAndTheCombinedFilters) {
    setGroups(library());
    EXPECT_TRUE(qobject_cast<SoundLibraryBlindBoxView*>(collection()->header(0)));
    EXPECT_TRUE(qobject_cast<MainCenterSectionHeader*>(collection()->header(1)));
    // The gender is the menu's index as well as the value in the voices, with 0 for no filter.
    // With 1 and no search, Milo and Orion remain, so sections 1 and 3 have one item each and
    // section 2 collapses.
    struct Row { const char* search; int gender; std::array<int, 4> headers; std::array<int, 4> items; };
    const Row rows[] = {
        {"", 0, {200, 40, 40, 40}, {0, 2, 1, 2}},
        {"a", 0, {200, 40, 40, 40}, {0, 1, 1, 1}},  // Aria, Nova, Sage: the match is case-sensitive
        {"A", 0, {200, 40, 0, 0}, {0, 1, 0, 0}},
        {"", 1, {200, 40, 0, 40}, {0, 1, 0, 1}},
        {"", 2, {200, 40, 40, 40}, {0, 1, 1, 1}},
        {"a", 1, {200, 0, 0, 0}, {0, 0, 0, 0}},  // nothing left: empty sections, blind box kept
        {"Aria ", 0, {200, 0, 0, 0}, {0, 0, 0, 0}},  // untrimmed
    };
    for (const Row& row : rows) {
        // Every row sets both filters anew, so none depends on the row before it.
        search(row.search);
        grid->filterView()->filterMenu()->selectItem(row.gender, true);
        ASSERT_EQ(collection()->numberOfSections(), 4);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(collection()->headerFrame(s).height(), row.headers[s]) << row.search << "/" << row.gender << " section " << s;
            EXPECT_EQ(collection()->numberOfItems(s), row.items[s]) << row.search << "/" << row.gender << " section " << s;
        }
        // Adds each header and 160 for each section with voices, whose one or two cards fit in a
        // single row. Unfiltered that is 200 + 3 × 40 + 3 × 160 = 800, and 880 with the space at
        // the end.
        int height = 0;
        for (int s = 0; s < 4; ++s)
            height += row.headers[s] + (row.items[s] ? 160 : 0);
        EXPECT_EQ(collection()->heightForWidth(collection()->width()), height + 80) << "the last section ends 80 lower";
    }

    // An empty list leaves no section at all, not even the blind box that the filters spare.
    setGroups({});
    EXPECT_EQ(collection()->numberOfSections(), 0);
}

TEST_F(GridTest, FoldingEmptiesOnlyItsSectionAndANewListUnfolds) {
    setGroups(library());
    auto* header = qobject_cast<MainCenterSectionHeader*>(collection()->header(3));
    ASSERT_TRUE(header);
    QTest::mouseClick(header->inputBtn(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(collection()->numberOfItems(3), 0);
    EXPECT_EQ(collection()->numberOfItems(1), 2);
    // Asked for again after the fold instead of using the old pointer, because the grid may have
    // put another header there.
    auto* folded = qobject_cast<MainCenterSectionHeader*>(collection()->header(3));
    EXPECT_EQ(folded->inputImageView()->imageName(), "main_speaker_right");
    // The fold is kept apart from the group, whose own flag stays as loaded.
    EXPECT_EQ(grid->speakersGroup->at(3)->isOpen, true);

    QTest::mouseClick(folded->inputBtn(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(collection()->numberOfItems(3), 2);

    QTest::mouseClick(qobject_cast<MainCenterSectionHeader*>(collection()->header(1))->inputBtn(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(collection()->numberOfItems(1), 0);
    setGroups(library());  // every load builds new groups
    EXPECT_EQ(collection()->numberOfItems(1), 2);
}

TEST_F(GridTest, ClickingAVoiceSwitchesThroughTheVoiceManager) {
    engine.states = {{28, 1}, {40, 1}, {34, 1}};
    signIn();  // the same blind box for the same user opens at once on every later reload
    setGroups(library());
    search("a");  // the item index follows the visible voices: Sage is item 0 of "other"
    log.take();
    // The search hides Orion, so index 0 of the last section is Sage, id 34; unfiltered it would
    // be Orion.
    click(3, 0);
    EXPECT_EQ(log.take().filter("setSpeaker"), QStringList{"setSpeaker:34@48000"});
    // The engine has just been asked so far. The test gives its answer here, and the current voice
    // and the moving disc are checked after that.
    engine.speakerSuccess("ok");
    drainEvents();
    EXPECT_EQ(voices->speakerModel()->voiceId(), 34);
    EXPECT_FALSE(item(3, 0)->bgView()->isHidden()) << "the disc moves once the voice is applied";
    EXPECT_TRUE(item(1, 0)->bgView()->isHidden());
    EXPECT_TRUE(collection()->item({3, 0})) << "the grid keeps no selection";

    click(3, 0);  // the current voice again switches again
    EXPECT_EQ(log.take().filter("setSpeaker"), QStringList{"setSpeaker:34@48000"});

    search("");
    // Fetched after the search is cleared, as that reloads the grid. Slot 1 holds the second voice
    // of the blind box, Mystery Fox, id 40.
    auto* strip = qobject_cast<SoundLibraryBlindBoxView*>(collection()->header(0));
    ASSERT_TRUE(strip && strip->slot(1)->model);
    QTest::mouseClick(strip->slot(1)->touchBtn(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(log.take().filter("setSpeaker"), QStringList{"setSpeaker:40@48000"});
}

// The voice handle the grid hands to the voice manager carries what the windows show of it.
TEST_F(GridTest, TheChosenVoiceShowsItsCoverAndNameInTheBarAndThePanel) {
    // The bar is made without being given any managers, so they are set globally first. At the end
    // the bar is deleted before they are taken away again.
    AudioControl::use(manager.get(), voices.get());
    auto* bar = make<MainBottomView>();
    bar->setParent(content());
    engine.states = {{34, 1}};
    setGroups(library(service->origin()));
    // No filter is set here, so Sage is item 1, after Orion.
    click(3, 1);
    engine.speakerSuccess("ok");
    drainEvents();
    const QUrl cover(service->origin() + "/files/covers/34.png");
    EXPECT_EQ(bar->titleTextField()->text(), "Sage");
    EXPECT_EQ(bar->iconImageView()->imageURL(), cover);
    EXPECT_EQ(grid->mainRightView()->nameTextField()->text(), "Sage");
    EXPECT_EQ(grid->mainRightView()->iconImageView()->imageURL(), cover);
    delete bar;
    AudioControl::use(nullptr, nullptr);
}

// Time runs on the test's scheduler, so the limits can be met exactly. One new list allows one
// press, and that press is used up even if it came too early.
TEST_F(GridTest, ReloadButtonWaitsForEachNewList) {
    int reloads = 0;
    grid->clickReloadClosure = [&] { ++reloads; };
    QAbstractButton* button = grid->filterView()->relaodBtn();
    QTest::mouseClick(button, Qt::LeftButton);
    Scheduler::shared().advance(1.0);
    EXPECT_EQ(reloads, 0) << "before the first list";

    setGroups(library());
    // 0.2 s is below the 0.25 s limit, so the press is refused. The second that follows shows that
    // it was not merely put off.
    Scheduler::shared().advance(0.2);
    QTest::mouseClick(button, Qt::LeftButton);
    Scheduler::shared().advance(1.0);
    EXPECT_EQ(reloads, 0) << "refused within 0.25 s of the list; the refusal also counts";

    setGroups(library());
    // Exactly 0.25 s is enough, so the limit itself belongs to the allowed side.
    Scheduler::shared().advance(0.25);
    QTest::mouseClick(button, Qt::LeftButton);
    Scheduler::shared().advance(0.1);
    EXPECT_GT(grid->filterView()->relaodBtn()->layer().rotation(), 0) << "the button turns";
    QTest::mouseClick(button, Qt::LeftButton);  // ignored: no new list yet
    Scheduler::shared().advance(0.2);
    EXPECT_EQ(reloads, 1);
    // Two more seconds make sure that the second press was dropped and not queued behind the
    // first.
    Scheduler::shared().advance(2.0);
    EXPECT_EQ(reloads, 1);
}

TEST_F(GridTest, CalibrationPanelSlidesInWithTheMode) {
    setGroups(library());
    const int width = grid->width();
    EXPECT_EQ(grid->mainRightView()->geometry().left(), width) << "outside the right edge while the mode is off";
    EXPECT_EQ(grid->filterView()->width(), width);
    // The mode is set on the manager and then announced, so a view that reads it and one that
    // listens for it agree.
    manager->isOpenSignMode = true;
    NotificationCenter::defaultCenter().post("SignModelChange", QVariantMap{{"isOpenSignMode", true}});
    Scheduler::shared().advance(0.1);
    // The panel ends at 736 − 165 = 571. After 0.1 s it has to be still to the right of that, and
    // after 0.3 s exactly there.
    EXPECT_GT(grid->mainRightView()->geometry().left(), width - 165) << "still sliding";
    Scheduler::shared().advance(0.2);
    EXPECT_EQ(grid->mainRightView()->geometry(), QRect(width - 165, 0, 165, grid->height()));
    EXPECT_EQ(grid->filterView()->width(), width - 165);
    // QRect::right() is the last pixel inside, so 1 is added to get the edge.
    EXPECT_EQ(grid->collectionView()->scrollView()->geometry().right() + 1, width - 165);
    saveScreenshot(grid, "MainMidSoundLibraryView_calibration");
}

TEST_F(GridTest, ScreenshotOfEveryGroupKindWithAHoveredCard) {
    engine.states = {{29, 1}};
    signIn();
    setGroups(library(service->origin()));
    click(1, 1);
    engine.speakerSuccess("ok");
    drainEvents();
    // While a cover is loading the item shows the placeholder image, so another image name means
    // that the picture has come.
    waitFor([&] { return item(3, 1)->iconImageView()->iconImageView()->imageName() != "speaker_placeholder_icon"; });
    Scheduler::shared().advance(5.0);
    item(1, 0)->iconImageView()->mouseEntered();
    EXPECT_EQ(item(1, 0)->iconImageView()->titleTextField()->text(), "Permanent-Unlock");
    EXPECT_FALSE(item(1, 1)->bgView()->isHidden());
    // Made tall enough for all four groups to be in one picture without scrolling.
    grid->collectionView()->scrollView()->resize(grid->collectionView()->scrollView()->width(), 900);
    grid->resize(grid->width(), 1000);
    window->setContentSize(QSize(736, 1000));
    drainEvents();
    saveScreenshot(grid, "MainMidSoundLibraryView");
}


TEST_F(GridTest, ReloadsReuseTheirViewsSoNoFrameLosesWhatItShowed) {
    engine.states = {{34, 1}};
    signIn();
    window->setContentSize(QSize(736, 1000));  // every group in view
    setGroups(library(service->origin()));
    // Starts at section 1 because the blind box has no items. The covers have to be there before
    // recording starts, or a placeholder would be taken for a lost picture.
    auto coversLoaded = [&] {
        for (int s = 1; s < collection()->numberOfSections(); ++s)
            for (int i = 0; i < collection()->numberOfItems(s); ++i)
                if (item(s, i)->iconImageView()->iconImageView()->imageName() == "speaker_placeholder_icon")
                    return false;
        return true;
    };
    ASSERT_TRUE(waitFor(coversLoaded));
    // Calibration mode on with the left panel closed: the blind box is 660 / 640 wide.
    manager->isOpenSignMode = true;
    NotificationCenter::defaultCenter().post("SignModelChange", QVariantMap{{"isOpenSignMode", true}});
    NotificationCenter::defaultCenter().post("LeftVCOpenChange", QVariantMap{{"openStatus", false}});
    Scheduler::shared().advance(0.3);
    drainEvents();
    auto* strip = qobject_cast<SoundLibraryBlindBoxView*>(collection()->header(0));
    ASSERT_TRUE(strip);
    ASSERT_EQ(strip->blindBoxImageView()->width(), 660);
    // A QPointer turns null when its widget is deleted, so a new view that happens to get the old
    // address cannot pass for the same one.
    const QPointer<QWidget> aria = item(1, 0), weeklyHeader = collection()->header(1);
    const double titleFrame = strip->animationView()->currentFrame();

    // The platform may paint as soon as the change is made, before any queued work has run.
    FrameRecorder recorder(window, collection());
    auto paintNow = [&] {
        // Delivers just the window's waiting update request, which records a frame before any
        // other queued work. Draining afterwards lets that work run and may add more frames.
        QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
        drainEvents();
    };
    QTest::keyClicks(grid->filterView()->searchTextField(), "a");  // Aria, Nova and Sage stay
    paintNow();
    click(3, 0);  // Sage
    engine.speakerSuccess("ok");
    paintNow();
    ASSERT_FALSE(item(3, 0)->bgView()->isHidden());
    search("");
    paintNow();

    EXPECT_EQ(recorder.otherWindows, QStringList());
    // One frame at least for each of the three changes: the search, the new voice and the end of
    // the search.
    ASSERT_GE(recorder.frames.size(), 3u);
    for (size_t f = 0; f < recorder.frames.size(); ++f) {
        const auto& frame = recorder.frames[f];
        // Aria, Nova and Sage pass both the empty search and the "a", so no frame may show fewer
        // than their three covers.
        EXPECT_GE(frame.covers.size(), 3) << "frame " << f;
        for (const auto& [centre, color] : frame.covers)
            EXPECT_TRUE(near(frame.image.pixelColor(centre), color, 8))
                << "frame " << f << ": the cover at " << centre.x() << "," << centre.y() << " is not shown";
        EXPECT_EQ(frame.strip, std::make_pair(660, 640)) << "frame " << f;
    }
    EXPECT_EQ(collection()->header(0), strip) << "the blind box is handed its voices again";
    // A restarted or rebuilt animation would be back near its first frame, below the one noted
    // before the reloads.
    EXPECT_GE(strip->animationView()->currentFrame(), titleFrame) << "its title animation runs on";
    EXPECT_EQ(item(1, 0), aria.data());
    EXPECT_EQ(collection()->header(1), weeklyHeader.data());
    saveScreenshot(window, "MainMidSoundLibraryView_reloaded");
}
