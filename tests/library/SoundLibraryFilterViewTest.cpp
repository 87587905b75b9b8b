// The filter bar: the search text as typed, the clear button, the gender menu and its arrow,
// and the reload button.
#include "SoundLibraryFilterView.h"

#include "Colors.h"
#include "LibraryViewFixture.h"

class FilterViewTest : public KitWindowTest {
protected:
    void SetUp() override {
        KitWindowTest::SetUp();
        // The bar ends at y 60, which leaves 240 pixels of the window below it for the menu to
        // open into.
        window->setContentSize(QSize(700, 300));
        bar = make<SoundLibraryFilterView>();
        bar->setParent(content());
        bar->setGeometry(0, 10, 700, 50);
        bar->show();
        drainEvents();
    }
    // Tests call this when they want the bar to have an owner. Until then both closures are unset,
    // which is how a click without a listener is tested.
    void owned() {
        bar->clickReloadCollectionClosure = [this] { ++reloads; };
        bar->clickReloadDataClosure = [this] { ++dataReloads; };
    }
    SoundLibraryFilterView* bar = nullptr;
    // reloads counts changes to the search or gender filter, and dataReloads counts clicks on the
    // reload button. Keeping them apart shows when the wrong closure is called.
    int reloads = 0, dataReloads = 0;
};

TEST_F(FilterViewTest, ANewBarShowsAllWithEmptyKeys) {
    EXPECT_EQ(bar->inputTitleLabel()->text(), "All");
    EXPECT_EQ(bar->inputTitleLabel()->textColor(), hexColor("#94919E"));
    EXPECT_EQ(bar->spekerFilterImageView()->imageName(), "main_speker_filter");
    EXPECT_EQ(bar->generKey, 0);
    EXPECT_TRUE(bar->seachKey.isEmpty());
    EXPECT_TRUE(bar->clearBtn()->isHidden());
    ASSERT_EQ(bar->filterMenu()->numberOfItems(), 3);
    EXPECT_EQ(bar->filterMenu()->selectedItem()->title, "All");
}

TEST_F(FilterViewTest, TypingKeepsTheTextAsTypedAndReloadsOncePerEdit) {
    owned();
    bar->searchTextField()->setFocus();
    // keyClicks sends one key at a time, so "Ma" is two edits and causes two reloads. The bar does
    // not wait for a pause in the typing.
    QTest::keyClicks(bar->searchTextField(), "Ma");
    EXPECT_EQ(bar->seachKey, "Ma");
    EXPECT_EQ(reloads, 2);
    EXPECT_FALSE(bar->clearBtn()->isHidden());
    QTest::keyClicks(bar->searchTextField(), " ");
    EXPECT_EQ(bar->seachKey, "Ma ") << "blanks stay part of the key, nothing is folded";
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(bar->searchTextField(), Qt::Key_Backspace);
    EXPECT_TRUE(bar->seachKey.isEmpty());
    EXPECT_TRUE(bar->clearBtn()->isHidden()) << "emptied by typing";
    // Two letters, one blank and three backspaces make six edits, and each reloads once, including
    // the one that empties the field.
    EXPECT_EQ(reloads, 6);

    bar->searchTextField()->setText("set in code");
    EXPECT_TRUE(bar->seachKey.isEmpty()) << "text set in code does not pass through the edits";
    EXPECT_EQ(reloads, 6);
}

TEST_F(FilterViewTest, ClearButtonEmptiesTheFieldAndReloadsOnce) {
    owned();
    QTest::keyClicks(bar->searchTextField(), "Aria");
    // Typing "Aria" has already caused reloads of its own, so the counter starts again and the 1
    // below belongs to the click alone.
    reloads = 0;
    QTest::mouseClick(bar->clearBtn(), Qt::LeftButton);
    EXPECT_TRUE(bar->searchTextField()->text().isEmpty());
    EXPECT_TRUE(bar->seachKey.isEmpty());
    EXPECT_TRUE(bar->clearBtn()->isHidden());
    EXPECT_EQ(reloads, 1);
}

TEST_F(FilterViewTest, GenderChoicesSetTheCodeLabelAndIcon) {
    owned();
    struct Row { int index; const char* title; const char* color; qint64 code; const char* icon; };
    // "All" comes last on purpose of the check: it has to undo the blue label and the other icon
    // left by "Female", where at the start it would only confirm the initial state.
    const Row rows[] = {{1, "Male", "#4D58FE", 1, "main_speker_sexfilter"},
                        {2, "Female", "#4D58FE", 2, "main_speker_sexfilter"},
                        {0, "All", "#94919E", 0, "main_speker_filter"}};
    for (const Row& row : rows) {
        const int before = reloads;
        bar->filterMenu()->selectItem(row.index, true);
        EXPECT_EQ(bar->inputTitleLabel()->text(), row.title);
        EXPECT_EQ(bar->inputTitleLabel()->textColor(), hexColor(row.color));
        EXPECT_EQ(bar->generKey, row.code);
        EXPECT_EQ(bar->spekerFilterImageView()->imageName(), row.icon);
        EXPECT_EQ(reloads, before + 1);
    }
}

// The button is disabled for as long as the menu is open and for a short time after. It must still
// be off 0.2 seconds after the menu is dismissed and on again at 0.3.
TEST_F(FilterViewTest, MenuOpensUnderTheSelectBoxAndTheButtonRestsUntilAfterItCloses) {
    owned();
    QTest::mouseClick(bar->inputBtn(), Qt::LeftButton);
    ASSERT_TRUE(bar->filterMenu()->window());
    EXPECT_FALSE(bar->inputBtn()->isEnabled());
    Scheduler::shared().advance(0.3);
    drainEvents();
    // Half a turn is pi. The rotation is the end of an animation in floating point, hence the
    // small tolerance.
    EXPECT_NEAR(bar->inputImageView()->layer().rotation(), M_PI, 1e-6) << "the arrow points up";
    saveScreenshot(window, "SoundLibraryFilterView_menu");

    // The dismissal starts the waiting time, so the two clock steps below must add up from here.
    bar->filterMenu()->dismiss(false);
    Scheduler::shared().advance(0.2);
    EXPECT_FALSE(bar->inputBtn()->isEnabled());
    Scheduler::shared().advance(0.1);
    EXPECT_TRUE(bar->inputBtn()->isEnabled());
    EXPECT_NEAR(bar->inputImageView()->layer().rotation(), 0, 1e-6);
}

TEST_F(FilterViewTest, ReloadButtonOnlyCallsItsClosure) {
    // This click must come before owned(), since it checks that an unset closure is not called.
    QTest::mouseClick(bar->relaodBtn(), Qt::LeftButton);  // no closure: nothing happens
    owned();
    QTest::mouseClick(bar->relaodBtn(), Qt::LeftButton);
    EXPECT_EQ(dataReloads, 1);
    EXPECT_EQ(reloads, 0);
}
