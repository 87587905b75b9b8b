// The blind box: the reveal rule against the stored id list, the two animations, the widths
// per calibration mode and left panel, the tile's badges, the selection circle and where a click
// on a slot lands.
#include "SoundLibraryBlindBoxView.h"

#include "LibraryViewFixture.h"
#include "NotificationCenter.h"

namespace {
// Each voice takes its name and shopId from its id and has isBuyed 0. For example, id 40 gives
// "Voice 40" with shopId 40, so a test can work out titles from ids, and a hovered tile offers the
// unlock.
ModelList<SpeakersListModel> voices(QList<qint64> ids) {
    ModelList<SpeakersListModel> list;
    for (qint64 id : ids)
        list << speaker({{"id", id}, {"name", QString("Voice %1").arg(id)}, {"isBuyed", 0}, {"shopId", id}});
    return list;
}
}  // namespace

class BlindBoxTest : public LibraryViewFixture {
protected:
    // The base set-up has to run first, because makeStrip() parents the view to content().
    void SetUp() override {
        LibraryViewFixture::SetUp();
        strip = makeStrip();
    }
    SoundLibraryBlindBoxView* makeStrip() {
        auto* view = make<SoundLibraryBlindBoxView>();
        view->setParent(content());
        view->setGeometry(0, 0, 760, 200);
        view->show();
        return view;
    }
    // The list is assigned before the hook runs, so the hook works on the new voices. Tests that
    // give the same list twice rely on the hook running both times.
    void give(const ModelList<SpeakersListModel>& list) {
        strip->blindBoxSpeakers = list;
        strip->blindBoxSpeakersDidSet();
    }
    // isHidden() reads the widget's own hide state. isVisible() would also depend on every parent
    // being shown.
    bool revealed(int slot) const { return !strip->slot(slot)->iconImageView()->isHidden(); }
    bool opening(int slot) const { return strip->slot(slot)->animationView()->isAnimationPlaying(); }
    // Plays the box animations to their end.
    void playOut() { Scheduler::shared().advance(5.0); }

    SoundLibraryBlindBoxView* strip = nullptr;
};

TEST_F(BlindBoxTest, IdListTextEndsEveryIdWithAComma) {
    // The ids keep the order of the list and are not sorted, which is why a reordered list counts
    // as a different one further down.
    EXPECT_EQ(SoundLibraryBlindBoxView::idListText(voices({12, 7, 30})), "12,7,30,");
    EXPECT_EQ(SoundLibraryBlindBoxView::idListText({}), "");
    // A voice without an id still takes a place in the text, as 0.
    EXPECT_EQ(SoundLibraryBlindBoxView::idListText({speaker({{"name", "no id"}})}), "0,");
}

// The whole id text is compared, so order matters as well as content. "12,7,30," against
// "7,12,30," opens the boxes again even though the voices are the same.
TEST_F(BlindBoxTest, BoxesOpenOnlyWhenTheStoredListDiffers) {
    signIn();
    struct Row { QList<qint64> ids; bool animates; const char* stored; };
    // The rows share one strip and one stored text, so each expectation depends on the row before
    // it. Reordering or removing a row changes what the next one should do.
    const Row rows[] = {
        {{12, 7, 30}, true, "12,7,30,"},   // first time for this user
        {{12, 7, 30}, false, "12,7,30,"},  // same list
        {{7, 12, 30}, true, "7,12,30,"},   // same voices, other order
        {{7, 12, 30}, false, "7,12,30,"},
    };
    for (const Row& row : rows) {
        give(voices(row.ids));
        // The new text is already stored when the hook returns, before any animation has run. A
        // reveal that is cut short would therefore not be repeated for the same list.
        EXPECT_EQ(UserDefaults::standard().string("10001"), QString(row.stored));
        for (int i = 0; i < row.ids.size(); ++i) {
            // Right after the list is set, a slot is either playing its box or already showing its
            // cover, so the two checks are exact opposites.
            EXPECT_EQ(opening(i), row.animates) << "slot " << i;
            EXPECT_EQ(revealed(i), !row.animates) << "slot " << i;
        }
        // This also runs for rows that did not animate, where it must change nothing. Both paths
        // have to end in the same state: cover shown, box hidden, title set.
        playOut();
        for (int i = 0; i < row.ids.size(); ++i) {
            EXPECT_TRUE(revealed(i));
            EXPECT_TRUE(strip->slot(i)->animationView()->isHidden());
            EXPECT_EQ(strip->slot(i)->titleTextField()->text(), QString("Voice %1").arg(row.ids[i]));
        }
    }
}

TEST_F(BlindBoxTest, WithoutAUserTheListGoesUnderTheEmptyKeyAndAlwaysAnimates) {
    // No signIn() comes first here. For a signed-in user the second round would find the same list
    // and open nothing, but here both rounds must animate.
    for (int round = 0; round < 2; ++round) {
        give(voices({40, 41}));
        EXPECT_EQ(UserDefaults::standard().string(""), QString("40,41,"));
        EXPECT_TRUE(opening(0) && opening(1)) << "round " << round;
        // Finishing the animations here means that the next round sees a fresh start and not the
        // rest of this one.
        playOut();
    }
}

TEST_F(BlindBoxTest, FiveSlotsShowTheFirstFiveButTheListKeepsAll) {
    signIn();
    // Seven voices meet five slots. Slots 0 to 4 take ids 1 to 5, while 6 and 7 appear only in the
    // stored text, so a change in a voice that is not shown still counts as a new list.
    give(voices({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(UserDefaults::standard().string("10001"), QString("1,2,3,4,5,6,7,"));
    playOut();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(strip->slot(i)->model->id, i + 1);

    give({});
    EXPECT_EQ(UserDefaults::standard().string("10001"), QString(""));
    EXPECT_EQ(strip->slot(0)->model->id, 1) << "an empty list changes no slot";

    // One voice fills slot 0 only. Slot 1 still holds id 2 from the seven-voice list, because
    // slots past the end of the list are not cleared.
    give(voices({9}));
    playOut();
    EXPECT_EQ(strip->slot(0)->model->id, 9);
    EXPECT_EQ(strip->slot(1)->model->id, 2) << "slots beyond the count stay as they are";
}

TEST_F(BlindBoxTest, TitleLoopsAndTheBoxPlaysOnceAtHalfSpeed) {
    EXPECT_EQ(strip->animationView()->animationName(), "main_blindBox_title");
    EXPECT_EQ(strip->animationView()->loopMode, LottieView::LoopMode::loop);
    EXPECT_TRUE(strip->animationView()->isAnimationPlaying());
    LottieView* box = strip->slot(0)->animationView();
    EXPECT_EQ(box->animationName(), "main_blindBox_icon");
    EXPECT_EQ(box->loopMode, LottieView::LoopMode::playOnce);
    EXPECT_EQ(box->animationSpeed, 0.5);
    // With one frame or none, the timing below would prove nothing, so the test stops here if the
    // animation has no real length.
    ASSERT_GT(box->totalFrames(), 1);
    EXPECT_FALSE(box->isAnimationPlaying()) << "an unconfigured slot stands on its first frame";

    // This is the length in seconds at normal speed. For instance, 60 frames at 30 per second give
    // 2 seconds, which become 4 at speed 0.5.
    const double once = box->totalFrames() / box->frameRate();
    give(voices({40}));
    // At half speed, 1.5 lengths of clock time play only 0.75 of the animation. At full speed it
    // would have ended by now.
    Scheduler::shared().advance(once * 1.5);
    EXPECT_TRUE(opening(0)) << "half speed takes twice as long";
    // The clock is now at 2.1 lengths, which is 1.05 of the animation at half speed. That is just
    // past the end, so the cover must be out.
    Scheduler::shared().advance(once * 0.6);
    EXPECT_TRUE(revealed(0));
    Scheduler::shared().advance(10.0);
    EXPECT_TRUE(strip->animationView()->isAnimationPlaying()) << "the title keeps looping";
}

// The title's frames repaint the title's drawing only: the voices' covers just below it are not
// painted again.
TEST_F(BlindBoxTest, TitleFramesLeaveTheCoversBelowUnpainted) {
    give(voices({1, 2, 3, 4, 5}));
    playOut();
    // Paints still pending from the reveal are delivered before the counters exist. Otherwise they
    // would be counted against the covers.
    drainEvents();
    std::vector<std::unique_ptr<Paints>> covers;
    for (int i = 0; i < 5; ++i)
        covers.push_back(std::make_unique<Paints>(strip->slot(i)->iconImageView()));
    Paints title(strip->animationView());
    // Thirty steps make one second of animation. Events are drained after each step because Qt
    // merges repaint requests that are still waiting, and a single drain at the end could leave
    // just one paint to count.
    for (int i = 0; i < 30; ++i) {
        Scheduler::shared().advance(1.0 / 30);
        drainEvents();
    }
    // This shows that the title really was repainting, without which the zero counts for the
    // covers would mean nothing. Asking for 10 paints in 30 steps leaves room for merged or
    // unchanged frames.
    EXPECT_GE(title.count, 10);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(covers[size_t(i)]->count, 0) << "slot " << i;
}

// Two remembered states decide the widths. With calibration mode on, an open left panel gives 567
// and 550, and a closed one 660 and 640. With the mode off, the result is 711 and 680 whatever the
// panel does.
TEST_F(BlindBoxTest, WidthsFollowCalibrationModeAndLeftPanel) {
    struct Row { const char* name; QVariant object; int background; int row; };
    auto sign = [](bool on) { return QVariant(QVariantMap{{"isOpenSignMode", on}}); };
    auto left = [](bool open) { return QVariant(QVariantMap{{"openStatus", open}}); };
    // The rows build on each other, since each post changes one state and leaves the other as it
    // was. The malformed objects come while the mode is off, so if "1" or "yes" were taken as
    // true, the widths would leave 711 and 680.
    const Row rows[] = {
        {"SignModelChange", sign(true), 567, 550}, {"LeftVCOpenChange", left(false), 660, 640},
        {"LeftVCOpenChange", left(true), 567, 550}, {"SignModelChange", sign(false), 711, 680},
        {"LeftVCOpenChange", left(false), 711, 680}, {"LeftVCOpenChange", left(true), 711, 680},
        // objects that are not a {String: Bool} with the key change nothing
        {"SignModelChange", QVariant(), 711, 680}, {"SignModelChange", QVariant("1"), 711, 680},
        {"SignModelChange", QVariant(QVariantMap{}), 711, 680},
        {"SignModelChange", QVariant(QVariantMap{{"openStatus", true}}), 711, 680},
        {"SignModelChange", QVariant(QVariantMap{{"isOpenSignMode", "yes"}}), 711, 680},
    };
    for (const Row& row : rows) {
        NotificationCenter::defaultCenter().post(row.name, row.object);
        // The widths are read only after the clock has moved on, so that a change spread over time
        // has come to its end.
        Scheduler::shared().advance(0.3);
        EXPECT_EQ(strip->blindBoxImageView()->width(), row.background) << row.name;
        EXPECT_EQ(strip->stackView()->width(), row.row) << row.name;
    }
}

// The unlock needs isBuyed to be present and 0, plus a shopId other than 0. With isBuyed 0 and
// shopId 0 or absent, the badge says "Unavailable". Everything else, including an absent isBuyed,
// counts as "owned".
TEST_F(BlindBoxTest, TileBadgeTellsOwnedUnlockableOrUnavailable) {
    struct Row { QJsonObject voice; const char* badge; const char* background; };
    const Row rows[] = {
        {{{"isBuyed", 0}, {"shopId", 4001}}, "Permanent-Unlock", "#4D58FE"},
        {{{"isBuyed", 0}, {"shopId", 0}}, "Unavailable", "#969ACF"},
        {{{"isBuyed", 0}}, "Unavailable", "#969ACF"},
        {{{"isBuyed", 1}, {"shopId", 4001}}, "owned", "#969ACF"},
        {{{"shopId", 4001}}, "owned", "#969ACF"},  // isBuyed absent
    };
    SoundLibraryBlindBoxSpeakerIconView* tile = strip->slot(0)->iconImageView();
    for (const Row& row : rows) {
        tile->model = speaker(row.voice);
        tile->mouseEntered();
        EXPECT_EQ(tile->titleTextField()->text(), row.badge);
        EXPECT_EQ(tile->titleTextView()->layerBackgroundColor(), hexColor(row.background));
        EXPECT_EQ(tile->titleTextField()->textColor(), hexColor("#FFFFFF"));
    }
    // A tile without a voice must survive the hover, and it falls into the same "owned" case as a
    // voice without isBuyed.
    tile->model = nullptr;
    tile->mouseEntered();
    EXPECT_EQ(tile->titleTextField()->text(), "owned");
    tile->mouseExited();
    EXPECT_FALSE(tile->isBadgeShown());
}

TEST_F(BlindBoxTest, OnlyAnUnlockableTileOpensThePurchaseAfterTheRefresh) {
    signIn();
    SoundLibraryBlindBoxSpeakerIconView* tile = strip->slot(0)->iconImageView();
    // No list is given in this test, so nothing reveals the tile. The slot and tile are shown by
    // hand so that the button can take the clicks.
    strip->slot(0)->show();
    tile->show();
    for (const QJsonObject& json : {QJsonObject{{"isBuyed", 1}, {"shopId", 4001}}, QJsonObject{{"isBuyed", 0}, {"shopId", 0}}}) {
        tile->model = speaker(json);
        tile->mouseEntered();
        QTest::mouseClick(tile->buyBtn(), Qt::LeftButton);
    }
    // Requests are sent asynchronously, so a wrong one needs real time to reach the service before
    // a count of 0 means anything.
    QTest::qWait(100);
    EXPECT_EQ(requestsTo("/api/user/getUserInfo"), 0);

    tile->model = speaker({{"id", 40}, {"isBuyed", 0}, {"shopId", 4002}});
    tile->mouseEntered();
    QTest::mouseClick(tile->buyBtn(), Qt::LeftButton);
    // The purchase opens once the refresh has answered. The assertion also keeps first() from
    // being called on an empty list.
    ASSERT_TRUE(waitFor([&] { return !purchases().isEmpty(); }));
    EXPECT_EQ(purchases().first()->id, 40);
}

TEST_F(BlindBoxTest, SelectionCircleFollowsTheCurrentVoiceAndSlotsReportClicks) {
    signIn();
    give(voices({40, 41, 42}));
    playOut();
    // Voice 42 sits in slot 2, so only that slot may show its circle.
    setCurrentVoice(42);  // posts "SpeakerChange"
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(!strip->slot(i)->bgView()->isHidden(), i == 2) << "slot " << i;

    std::optional<qint64> clicked;
    // A null voice leaves clicked without a value, so it cannot be mistaken for an id.
    strip->clickSelectSpeakerClosure = [&](const SpeakerRef& v) { clicked = v ? v->id : std::nullopt; };
    QTest::mouseClick(strip->slot(1)->touchBtn(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked, 41);
    saveScreenshot(strip, "SoundLibraryBlindBoxView");
}

// A click anywhere on a slot selects its voice, also on the cover tile, which takes the pointer
// for its hover look; only the tile's buy button opens the purchase instead.
TEST_F(BlindBoxTest, AClickOnASlotSelectsItsVoiceExceptOnTheBuyButton) {
    signIn();
    give(voices({40, 41}));
    playOut();
    SoundLibraryBlindBoxSpeakerView* slot = strip->slot(1);
    SoundLibraryBlindBoxSpeakerIconView* tile = slot->iconImageView();
    // Without the hover the buy button would stay hidden, and the last row would have nothing to
    // hit.
    tile->mouseEntered();  // "Permanent-Unlock": the badge's button shows
    drainEvents();
    saveScreenshot(strip, "SoundLibraryBlindBoxView_hovered");

    std::optional<qint64> selected;
    strip->clickSelectSpeakerClosure = [&](const SpeakerRef& v) { selected = v ? v->id : std::nullopt; };
    const struct Row { const char* where; QWidget* widget; bool selects; } rows[] = {
        {"the picture", tile->iconImageView(), true},
        {"the name", slot->titleTextField(), true},
        {"the buy button", tile->buyBtn(), false},
    };
    for (const Row& row : rows) {
        // The first two rows leave 41 behind. Without the reset, the buy button row would read
        // that old value as a selection.
        selected.reset();
        // The click is given as a point in content() and is not sent to the named widget, so the
        // test also covers which widget takes the pointer where several overlap.
        clickAt(row.widget->mapTo(content(), row.widget->rect().center()));
        EXPECT_EQ(selected, row.selects ? std::optional<qint64>(41) : std::nullopt) << row.where;
    }
    // Only the buy button row can have caused this purchase, and it must carry the voice of the
    // same slot, 41.
    ASSERT_TRUE(waitFor([&] { return !purchases().isEmpty(); }));
    EXPECT_EQ(purchases().first()->id, 41);
}
