// The main window's frame: tab notifications, the left panel's width, the row cells; and the
// screenshots of the login and main windows (written next to the test, for people to look at).
#include "AppFixture.h"
#include "AudioDeviceManager.h"
#include "LeftTableCellView.h"
#include "LoginController.h"
#include "MainController.h"
#include "NeedLogoutAlertView.h"
#include "NotificationCenter.h"
#include "Image.h"
#include "Window.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QTest>
#include <memory>

// Builds a fresh window around a new MainController for each test and drives it by notifications,
// mouse clicks and direct calls, then reads back geometry, row marks and the tab on show. The
// scheduler is put on virtual time during setup, so an animation moves only when a test advances
// the clock, which lets a test stop halfway through one. The helpers read the live controller, not
// copies kept by the fixture, so they reflect whatever the last event did.
class MainControllerTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Switched before the window and controller exist, so nothing they schedule while being
        // built runs on real time.
        Scheduler::shared().setVirtual(true);
        window = std::make_unique<Window>(Window::StyleMask(Window::Titled | Window::Closable | Window::Resizable |
                                                            Window::FullSizeContentView));
        Window::setApplicationWindow(window.get());
        window->setContentSize(QSize(936, 666));
        controller = new MainController;
        window->setContentViewController(controller);
        window->show();
        drainEvents();
    }
    void TearDown() override {
        // The reverse of SetUp: the window goes while everything the base fixture prepared is
        // still there.
        window.reset();
        AppFixture::TearDown();
    }
    // A reference into the live data source, so a test can also set a mark by hand, as the
    // separator check does.
    std::vector<MainLeftModel>& rows() { return controller->mainLeftController()->viewModel().dataSource; }
    QList<bool> selection() {
        QList<bool> marks;
        for (const auto& row : rows())
            marks << row.isSelect;
        return marks;
    }
    // Returns the tab only if exactly one is shown; none or several give nullptr. Comparing the
    // result with one view therefore also proves that the other three are hidden. isHidden() reads
    // the tab's own flag, so the answer does not depend on whether the parents are on screen.
    QWidget* visibleTab() {
        MainMidController* mid = controller->mainMidController();
        QList<QWidget*> shown;
        for (QWidget* tab : {static_cast<QWidget*>(mid->soundLibraryView()), static_cast<QWidget*>(mid->audioSetupView()),
                             static_cast<QWidget*>(mid->myAccountView()), static_cast<QWidget*>(mid->purchaseRecordView())})
            if (!tab->isHidden())
                shown << tab;
        return shown.size() == 1 ? shown.first() : nullptr;
    }

    std::unique_ptr<Window> window;
    MainController* controller = nullptr;
};

TEST_F(MainControllerTest, LayoutOfTheFourAreas) {
    EXPECT_EQ(controller->topView()->geometry(), QRect(0, 20, 936, 55));
    // The height is 666 - 58 - 91 = 517, so the panel ends at y = 608, exactly where the bottom
    // bar starts.
    EXPECT_EQ(controller->mainLeftController()->view()->geometry(), QRect(0, 91, 189, 666 - 58 - 91));
    // The centre starts under the top bar (20 + 55 = 75) and runs to the window's lower edge, so
    // the bottom bar lies over its last 58 pixels.
    EXPECT_EQ(controller->mainMidController()->view()->geometry(), QRect(189, 75, 936 - 189, 666 - 75));
    EXPECT_EQ(controller->bottomView()->geometry(), QRect(0, 666 - 58, 936, 58));
}

TEST_F(MainControllerTest, TabNotificationsSelectOneRowAndOneTab) {
    MainMidController* mid = controller->mainMidController();
    struct Case {
        const char* name;
        TabSelectType tab;
        QWidget* view;
        QList<bool> marks;  // VOICEBOX, separator, SETTINGS
    } cases[] = {
        {"SelectSetting", TabSelectType::AudioSetup, mid->audioSetupView(), {false, false, true}},
        {"SelectSoundLibrary", TabSelectType::SoundLibrary, mid->soundLibraryView(), {true, false, false}},
        {"SelectMyAccount", TabSelectType::MyAccount, mid->myAccountView(), {false, false, false}},
        {"SelectPurchaseRecord", TabSelectType::PurchaseRecord, mid->purchaseRecordView(), {false, false, false}},
        {"SelectPurchaseRecord", TabSelectType::PurchaseRecord, mid->purchaseRecordView(), {false, false, false}},
    };
    // Marked by hand before the first case: code that cleared every row would wipe this mark and
    // fail the comparison below.
    rows()[1].isSelect = true;  // separator rows are left as they are
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationCenter::defaultCenter().post(c.name, QVariant());
        EXPECT_EQ(mid->currentType, c.tab);
        EXPECT_EQ(visibleTab(), c.view);
        // The table lists false for the separator, so the hand-set mark is put into a copy before
        // comparing.
        QList<bool> expected = c.marks;
        expected[1] = true;
        EXPECT_EQ(selection(), expected);
        // The table was reloaded: its cells draw the marks.
        auto cells = controller->mainLeftController()->tableView()->rowViews();
        // Must stop the test on a wrong count, because cells[2] is read next and cast without a
        // check.
        ASSERT_EQ(cells.size(), 3);
        EXPECT_EQ(static_cast<LeftTableCellView*>(cells[2])->model()->isSelect, c.marks[2]);
    }
    // The history asks once when it is made, and again on each visit.
    ASSERT_TRUE(processEventsUntil([&] { return requested({"/api/rvc/getBuyedSpeakers"}).size() == 3; }, 10000));
}

TEST_F(MainControllerTest, LeftRowChoiceSwitchesTheCentre) {
    // The click at y = 50 + 42 + 25 = 117 lands on the third row, as the marks below confirm.
    QTest::mouseClick(controller->mainLeftController()->tableView(), Qt::LeftButton, {}, QPoint(90, 50 + 42 + 25));
    EXPECT_EQ(visibleTab(), controller->mainMidController()->audioSetupView());
    EXPECT_EQ(selection(), QList<bool>({false, false, true}));
    controller->mainLeftController()->selectRow(1);  // the separator: nothing happens
    EXPECT_EQ(visibleTab(), controller->mainMidController()->audioSetupView());
    EXPECT_EQ(selection(), QList<bool>({false, false, true}));
}

TEST_F(MainControllerTest, LeftPanelWidthAnimates) {
    QWidget* left = controller->mainLeftController()->view();
    QWidget* mid = controller->mainMidController()->view();
    ASSERT_EQ(left->width(), 189);
    // Kept to check later that the centre gets back exactly the width it started with.
    const int midWidth = mid->width();
    controller->mainLeftController()->openBtn()->click();  // collapse
    // Partway through the animation. Only strict bounds are checked, so the test does not depend
    // on the shape of the easing curve.
    Scheduler::shared().advance(0.125);
    EXPECT_GT(left->width(), 77);
    EXPECT_LT(left->width(), 189);
    // The centre's left edge has to follow the panel in every step, or a gap or overlap would show
    // while it moves.
    EXPECT_EQ(mid->x(), left->width());
    // 0.125 + 0.2 = 0.325 seconds in all, by which time the panel must be at its final width.
    Scheduler::shared().advance(0.2);
    EXPECT_EQ(left->width(), 77);
    EXPECT_EQ(mid->x(), 77);
    // The centre gains what the panel gives up: 189 - 77 = 112.
    EXPECT_EQ(mid->width(), midWidth + 112);
    EXPECT_EQ(controller->mainLeftController()->openTrackImageView()->iconImageView()->imageName(), "main_open_icon3");
    // Opens by the direct call where the collapse used the button, so both ways in are covered.
    controller->setLeftPanelOpen(true);
    Scheduler::shared().advance(0.3);
    EXPECT_EQ(left->width(), 189);
    EXPECT_EQ(mid->width(), midWidth);
}

TEST_F(MainControllerTest, RowCellShowsTabOrSeparator) {
    // The cell stands alone, without table or controller, so only setModel() can change what it
    // shows.
    LeftTableCellView cell(QRect(0, 0, 147, 38));
    const MainLeftModel tab{"SETTINGS", "main_left_icon3", "main_left_selectIcon3", false, 0, TabSelectType::AudioSetup};
    const MainLeftModel separator{"", std::nullopt, std::nullopt, false, 1, TabSelectType::SoundLibrary};

    cell.setModel(separator);
    EXPECT_FALSE(cell.line()->isHidden());
    EXPECT_TRUE(cell.contentView()->isHidden());

    cell.setModel(tab);  // a reused separator cell shows the row again
    EXPECT_TRUE(cell.line()->isHidden());
    EXPECT_FALSE(cell.contentView()->isHidden());
    EXPECT_EQ(cell.titleTextField()->text(), "SETTINGS");
    EXPECT_EQ(cell.titleTextField()->textColor(), QColor("#94919E"));
    EXPECT_EQ(cell.contentView()->layerBackgroundColor(), QColor("#FFFFFF"));
    EXPECT_EQ(cell.iconImageView()->imageName(), "main_left_icon3");

    // A copy that differs in the selection flag alone, so each change seen below comes from that
    // flag.
    MainLeftModel selected = tab;
    selected.isSelect = true;
    cell.setModel(selected);
    EXPECT_EQ(cell.titleTextField()->textColor(), QColor("#4D58FE"));
    EXPECT_EQ(cell.contentView()->layerBackgroundColor(), QColor("#F2F4F7"));
    EXPECT_EQ(cell.iconImageView()->imageName(), "main_left_selectIcon3");
    EXPECT_EQ(cell.contentView()->size(), QSize(147, 38));

    cell.setModel(std::nullopt);  // no model changes nothing
    EXPECT_EQ(cell.titleTextField()->text(), "SETTINGS");
}

// The bar copies the switches when it is made. The start sequence then switches the monitor on
// (here after a sign-out with HEAR MYSELF off), and the bar shows it on.
TEST_F(MainControllerTest, TheBarShowsTheMonitorTheStartSequenceSwitchesOn) {
    AudioDeviceManager& devices = AudioDeviceManager::shared();
    // Has to be off before the next controller is made, since its bar takes the value over at that
    // moment.
    devices.isAuricularReturn = false;
    auto* next = new MainController;
    window->setContentViewController(next);
    // Before any event is handled: the answer to a version check runs the start sequence.
    ImageView* icon = next->bottomView()->erVoiceImageView();
    EXPECT_EQ(icon->imageName(), "main_switch_voice2");
    next->mainMidController()->startEngine();
    EXPECT_TRUE(devices.isAuricularReturn);
    // The same icon object changes, so the switch must have reached a bar that already existed.
    EXPECT_EQ(icon->imageName(), "main_switch_voice1");
}

TEST_F(MainControllerTest, Screenshots) {
    const QString folder = QDir::current().filePath("screenshots");
    QDir().mkpath(folder);
    // Lets the running animations finish, so the picture shows the window at rest.
    Scheduler::shared().advance(1);
    ASSERT_TRUE(window->grab().save(folder + "/main-window.png"));

    auto* login = new LoginController;
    window->setStyleMask(Window::StyleMask(Window::Titled | Window::Closable | Window::Miniaturizable |
                                           Window::FullSizeContentView));
    window->setContentViewController(login);
    // Set again after the style and content changed, so both pictures have the same size.
    window->setContentSize(QSize(936, 666));
    drainEvents();
    ASSERT_TRUE(window->grab().save(folder + "/login-window.png"));

    make<NeedLogoutAlertView>()->show();
    Scheduler::shared().advance(1);
    ASSERT_TRUE(window->grab().save(folder + "/forced-logout-notice.png"));
    // Only missing images with "main_left" in their name fail the test; the message lists all
    // missing names to help the search.
    EXPECT_TRUE(Image::missingNames().filter("main_left").isEmpty()) << Image::missingNames().join(", ").toStdString();
}
