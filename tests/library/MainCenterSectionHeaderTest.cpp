// The group header: titles and the count-down box per group kind, the fold arrow, and the
// weekly-rotation count-down against a known computer clock.
#include "MainCenterSectionHeader.h"

#include "KitWindow.h"
#include "Models.h"

namespace {
// A fixed time for the header's clock, so the texts can be compared exactly.
constexpr qint64 now0 = 1'800'000'000;

// Makes one voice for each entry of endAts, in order. A nullopt gives a voice without an end time,
// and an empty list a group without voices.
std::shared_ptr<SpeakersGroupListModel> group(SpeakersType type, QList<std::optional<qint64>> endAts = {},
                                              std::optional<bool> isOpen = std::nullopt) {
    auto g = std::make_shared<SpeakersGroupListModel>();
    g->type = type;
    g->isOpen = isOpen;
    ModelList<SpeakersListModel> voices;
    for (auto endAt : endAts) {
        auto v = std::make_shared<SpeakersListModel>();
        v->endAt = endAt;
        voices << v;
    }
    g->speakers = voices;
    return g;
}
}  // namespace

class SectionHeaderTest : public KitWindowTest {
protected:
    void SetUp() override {
        KitWindowTest::SetUp();
        clock = now0;
        // The closure reads the member on each call, so a change to it is seen at once. The hook
        // is shared by all headers and holds this fixture, which is why TearDown clears it.
        MainCenterSectionHeader::clock = [this] { return clock; };
        header = make<MainCenterSectionHeader>();
        header->setParent(content());
        header->setGeometry(0, 0, 400, 40);
        header->show();
    }
    void TearDown() override {
        MainCenterSectionHeader::clock = nullptr;
        KitWindowTest::TearDown();
    }
    void setModel(std::shared_ptr<SpeakersGroupListModel> model) {
        // Assigning the model does not refresh the header; modelDidSet() does, and it must come
        // second to see the new model.
        header->model = std::move(model);
        header->modelDidSet();
    }
    // Advances the virtual clock and the computer's clock together.
    void tick(int seconds = 1) {
        // Goes second by second, moving the computer's clock first, so that whatever the scheduler
        // runs already reads the new time.
        for (int i = 0; i < seconds; ++i) {
            clock += 1;
            Scheduler::shared().advance(1.0);
        }
    }
    qint64 clock = 0;
    MainCenterSectionHeader* header = nullptr;
};

TEST_F(SectionHeaderTest, EachGroupKindShowsItsTitleBoxAndArrow) {
    // An absent isOpen gives the same arrow as false.
    struct Row { SpeakersType type; std::optional<bool> isOpen; const char* title; bool box; const char* arrow; };
    const Row rows[] = {
        {SpeakersType::free, std::nullopt, "WEEKLY ROTATION", true, "main_speaker_down"},
        {SpeakersType::free, true, "WEEKLY ROTATION", true, "main_speaker_right"},
        {SpeakersType::custom, false, "CUSTOMIZED", false, "main_speaker_down"},
        {SpeakersType::custom, true, "CUSTOMIZED", false, "main_speaker_right"},
        {SpeakersType::other, std::nullopt, "MY VOICEBOX", false, "main_speaker_down"},
        {SpeakersType::other, true, "MY VOICEBOX", false, "main_speaker_right"},
    };
    for (const Row& row : rows) {
        // Each group gets a voice that ends in 100 seconds, so the kind alone decides whether the
        // count-down runs.
        setModel(group(row.type, {now0 + 100}, row.isOpen));
        EXPECT_EQ(header->inputTitleLabel()->text(), row.title);
        EXPECT_EQ(!header->timeView()->isHidden(), row.box) << row.title;
        EXPECT_EQ(header->inputImageView()->imageName(), row.arrow) << row.title;
        EXPECT_EQ(header->isCounting(), row.box) << "only the free group counts down";
    }
    setModel(nullptr);
    EXPECT_TRUE(header->timeView()->isHidden());
    EXPECT_FALSE(header->isCounting());
    EXPECT_EQ(header->inputTitleLabel()->text(), "MY VOICEBOX") << "no model leaves the title";
}

TEST_F(SectionHeaderTest, RemainingTimeIsWrittenAsDaysHoursMinutesSeconds) {
    // Days take at least two digits and grow to three at 123; they do not wrap into a larger unit.
    const std::pair<qint64, const char*> rows[] = {
        {86400 + 2 * 3600 + 3 * 60 + 4, "01:02:03:04 Left"}, {10 * 86400, "10:00:00:00 Left"},
        {59, "00:00:00:59 Left"}, {123 * 86400 + 59, "123:00:00:59 Left"}, {86399, "00:23:59:59 Left"},
    };
    for (const auto& [seconds, text] : rows)
        EXPECT_EQ(MainCenterSectionHeader::remainingText(seconds), text);
}

TEST_F(SectionHeaderTest, CountdownFollowsTheFirstFreeVoiceAgainstTheClock) {
    // In the first row 7384 = 2 * 3600 + 3 * 60 + 4, which with the one day gives 01:02:03:04.
    struct Row { QList<std::optional<qint64>> endAts; const char* text; bool counting; };
    const Row rows[] = {
        {{now0 + 86400 + 7384}, "01:02:03:04 Left", true},
        {{now0 + 59, now0 + 999999}, "00:00:00:59 Left", true},  // only the first voice counts
        {{now0}, "00:00:00:00 Left", false},                      // ends now
        {{now0 - 3600}, "00:00:00:00 Left", false},               // ended
        {{std::nullopt, now0 + 50}, "", false},                   // first voice without endAt
        {{}, "", false},
    };
    for (const Row& row : rows) {
        // A new header for each row, since an empty text must mean that none was written, not that
        // the last row's was cleared.
        header = make<MainCenterSectionHeader>();
        setModel(group(SpeakersType::free, row.endAts));
        EXPECT_EQ(header->timeLabel()->text(), row.text);
        EXPECT_FALSE(header->timeView()->isHidden()) << "the free group always shows the box";
        EXPECT_EQ(header->isCounting(), row.counting);
        delete header;
    }
}

TEST_F(SectionHeaderTest, CountdownTicksOverTheDayAndEndsAtZero) {
    setModel(group(SpeakersType::free, {now0 + 86400 + 1}));
    tick();
    EXPECT_EQ(header->timeLabel()->text(), "01:00:00:00 Left");
    tick();
    EXPECT_EQ(header->timeLabel()->text(), "00:23:59:59 Left") << "the day rolls over";

    // Two ticks have passed, so the clock stands at now0 + 2 and 59 seconds remain.
    setModel(group(SpeakersType::free, {now0 + 2 + 59}));
    EXPECT_EQ(header->timeLabel()->text(), "00:00:00:59 Left");
    // The text reaches zero while the count still runs. Only the next tick checks the clock again,
    // finds it one second past the end and stops.
    tick(59);
    EXPECT_EQ(header->timeLabel()->text(), "00:00:00:00 Left");
    EXPECT_TRUE(header->isCounting());
    tick();
    EXPECT_EQ(header->timeLabel()->text(), "00:00:00:00 Left");
    EXPECT_FALSE(header->isCounting()) << "at zero the clock is checked again and the rotation has ended";
}

TEST_F(SectionHeaderTest, ZeroRechecksTheClockAndARunningClockBehindStartsAgain) {
    setModel(group(SpeakersType::free, {now0 + 3}));
    // Three seconds bring the count to zero and the fourth checks the clock, which still says
    // now0, so it starts again from 3.
    Scheduler::shared().advance(4.0);  // the computer's clock stood still: 3 s still remain by it
    EXPECT_EQ(header->timeLabel()->text(), "00:00:00:03 Left");
    EXPECT_TRUE(header->isCounting());
}

TEST_F(SectionHeaderTest, ArrowClickAsksToFold) {
    int clicks = 0;
    header->clickChangeOpenClosure = [&] { ++clicks; };
    setModel(group(SpeakersType::other, {}));
    QTest::mouseClick(header->inputBtn(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(SectionHeaderTest, HiddenCountdownKeepsTimeButWritesOnlyWhenShownAgain) {
    setModel(group(SpeakersType::free, {now0 + 100}));
    window->hide();
    const quint64 runs = Scheduler::shared().runCount();
    // The text stays at 100 seconds, 1:40, while the clock moves on. Showing the window works out
    // the rest from the clock: 100 - 10 = 90 seconds, 1:30.
    tick(10);
    EXPECT_EQ(header->timeLabel()->text(), "00:00:01:40 Left") << "no text change (and relayout) while not seen";
    EXPECT_EQ(Scheduler::shared().runCount(), runs) << "no wake-up while not seen";
    EXPECT_TRUE(header->isCounting());
    window->show();
    EXPECT_EQ(header->timeLabel()->text(), "00:00:01:30 Left");
    tick();
    EXPECT_EQ(header->timeLabel()->text(), "00:00:01:29 Left");

    // A rotation that ended while the window was closed is found ended when it shows again.
    window->hide();
    // The clock was at now0 + 11 and goes to now0 + 111, past the end at now0 + 100. The negative
    // rest is written as zero.
    tick(100);
    window->show();
    EXPECT_EQ(header->timeLabel()->text(), "00:00:00:00 Left");
    EXPECT_FALSE(header->isCounting());
}
