// The version check the login window and the main window's centre start.
#include "AppFixture.h"
#include "UpdateAlertView.h"
#include "Window.h"
#include "support/EventLoop.h"

#include <memory>

// Runs UpdateManager's version check against the fixture's scripted service and watches for its
// two outcomes: an UpdateAlertView inside the application window's content view, or a call of
// clickReloadClosure. A test first scripts the next answer with service->control, then installs a
// counting closure where it needs one, and calls checkVersion(). The answer arrives through the
// event loop, so results are read after waiting. UpdateManager is a shared object, so a closure
// set for one check stays in place for the checks that follow.
class UpdateManagerTest : public AppFixture {};

TEST_F(UpdateManagerTest, VersionCheckContinuesUnlessAnUpdateIsOffered) {
    Window window;
    Window::setApplicationWindow(&window);
    window.setContentSize(QSize(936, 666));
    window.show();
    struct Case {
        QJsonObject version;  // the service's answer; empty: the request fails
        // Status 0 and a failed request continue at once without a dialog. Status 1 offers an
        // update that can be put off, and status 2 one without the "later" button.
        bool dialog, continuesAtOnce, laterShown;
    } cases[] = {
        {{{"updateStatus", 0}}, false, true, false},
        {{}, false, true, false},
        {{{"updateStatus", 1}, {"latest", "2.0.0"}, {"description", "Faster voices"}}, true, false, true},
        {{{"updateStatus", 2}, {"latest", "3.0.0"}, {"description", "Required"}}, true, false, false},
    };
    for (const Case& c : cases) {
        service->reset();
        if (c.version.isEmpty())
            service->control("fault", {{"path", "/api/client/checkVersion"}, {"status", 500}, {"html", true}});
        else
            service->control("version", c.version);
        int continued = 0;
        UpdateManager::shared().clickReloadClosure = [&] { ++continued; };
        UpdateManager::shared().checkVersion();
        auto dialog = [&] { return window.contentView()->findChild<UpdateAlertView*>(); };
        // Stops at whichever outcome comes first, so a wrong one fails in the checks below instead
        // of running into the ten seconds.
        ASSERT_TRUE(processEventsUntil([&] { return continued > 0 || dialog(); }, 10000));
        EXPECT_EQ(lastRequestTo("/api/client/checkVersion").value("json").toObject(), QJsonObject({{"", ""}}));
        EXPECT_EQ(continued, c.continuesAtOnce ? 1 : 0);
        ASSERT_EQ(dialog() != nullptr, c.dialog);
        if (!c.dialog)
            continue;
        EXPECT_EQ(dialog()->titleTextField2()->text(), c.version.value("latest").toString() + " Update Content");
        EXPECT_EQ(dialog()->desTextField()->text(), c.version.value("description").toString());
        EXPECT_EQ(!dialog()->cancleBtn()->isHidden(), c.laterShown);
        if (c.laterShown) {
            // Putting the update off is what continues here: the counter goes from 0 to 1 on the
            // click. Events are drained before the dialog is looked up again.
            dialog()->cancleBtn()->click();
            EXPECT_EQ(continued, 1);
            drainEvents();
            EXPECT_FALSE(dialog());
        } else {
            // A forced offer has no visible button to put it off, so the test closes it itself.
            dialog()->dismiss();
            drainEvents();
        }
    }
}

// The login window's check sets no callback: an offer still shows, no offer does nothing.
// A forced offer on screen is never continued behind by a later outcome.
TEST_F(UpdateManagerTest, WithoutCallbackOrBehindAForcedOfferNothingContinues) {
    Window window;
    Window::setApplicationWindow(&window);
    window.setContentSize(QSize(936, 666));
    window.show();
    auto dialogs = [&] { return window.contentView()->findChildren<UpdateAlertView*>().size(); };
    service->control("version", {{"updateStatus", 0}});
    UpdateManager::shared().checkVersion();
    ASSERT_TRUE(processEventsUntil([&] { return requested({"/api/client/checkVersion"}).size() == 1; }, 10000));
    // The predicate is never true, so this just runs the event loop for 300 ms. The wait above
    // shows that the service got the request, not that its answer has been handled.
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(dialogs(), 0);
    service->control("version", {{"updateStatus", 1}});
    UpdateManager::shared().checkVersion();
    ASSERT_TRUE(processEventsUntil([&] { return dialogs() == 1; }, 10000));

    int continued = 0;
    // Set after the first two checks, so it counts what the forced offer and the failing check do.
    UpdateManager::shared().clickReloadClosure = [&] { ++continued; };
    service->control("version", {{"updateStatus", 2}});
    UpdateManager::shared().checkVersion();
    ASSERT_TRUE(processEventsUntil([&] { return dialogs() == 2; }, 10000));  // over the first
    service->control("fault", {{"path", "/api/client/checkVersion"}, {"status", 500}, {"html", true}});
    UpdateManager::shared().checkVersion();
    // The fourth request follows statuses 0, 1 and 2. A failed check alone would continue, as in
    // the table of the first test, but here the forced offer is still on screen.
    ASSERT_TRUE(processEventsUntil([&] { return requested({"/api/client/checkVersion"}).size() == 4; }, 10000));
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(continued, 0);
}

TEST_F(UpdateManagerTest, OnlyTheLatestCheckAnswers) {
    // With "times" at 1 the delay of 0.3 s applies to the first check, so the second is answered
    // before it.
    service->control("fault", {{"path", "/api/client/checkVersion"}, {"delay", 0.3}, {"times", 1}});
    int continued = 0;
    UpdateManager::shared().clickReloadClosure = [&] { ++continued; };
    UpdateManager::shared().checkVersion();  // answered late
    UpdateManager::shared().checkVersion();
    ASSERT_TRUE(processEventsUntil([&] { return requested({"/api/client/checkVersion"}).size() == 2; }, 10000));
    // 800 ms outlasts the 0.3 s delay, so the late answer is in before the count is read. A count
    // of 2 would mean that the superseded check had continued too.
    processEventsUntil([] { return false; }, 800);
    EXPECT_EQ(continued, 1);
}
