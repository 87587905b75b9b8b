// The log-out confirmation: cancelling keeps the session, confirming ends it and routes to
// the sign-in window; the stored profile stays without its tokens.
#include "AccountFixture.h"
#include "EditLogOutAlertView.h"

// Opens the dialog three times: left by the cancel button, left by the close button, and at last
// confirmed. A closure on the shared manager collects the statuses it routes to, so the list has
// to be empty after the first two rounds and hold userLogin after the third. The stored record is
// then read to see what survived.
TEST_F(AccountFixture, LogOutConfirmationCancelsOrEndsTheSession) {
    std::vector<AuthManagerStatus> routed;
    AuthManager::shared().clickReloadAuthManagerStatusClosure = [&](AuthManagerStatus s) { routed.push_back(s); };

    // Pointers to the two button getters run the same checks for both ways out, each on a fresh
    // dialog.
    for (auto closer : {&EditLogOutAlertView::cancleBtn, &EditLogOutAlertView::closeBtn}) {
        auto* dialog = make<EditLogOutAlertView>();
        dialog->show();
        click(dialog->missBtn());  // the backdrop does nothing
        EXPECT_EQ(shown<EditLogOutAlertView>().size(), 1);
        click((dialog->*closer)());
        flushDeletes();
        EXPECT_TRUE(shown<EditLogOutAlertView>().isEmpty());
    }
    EXPECT_TRUE(routed.empty());

    auto* dialog = make<EditLogOutAlertView>();
    dialog->show();
    EXPECT_EQ(dialog->desTextField()->text(), QString::fromUtf8("You’ll need to sign back in to use Zorvane again."));
    screenshot("EditLogOutAlertView");
    click(dialog->logoutBtn());
    EXPECT_EQ(routed, std::vector<AuthManagerStatus>{AuthManagerStatus::userLogin});
    EXPECT_FALSE(UserDefaults::standard().string(AuthManager::tokenKey));
    const auto record = UserDefaults::standard().dictionary(AuthManager::userInfoKey);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->contains("token"));
    EXPECT_FALSE(record->contains("sdkraToken"));
    EXPECT_EQ(AuthManager::shared().userModel()->user->uid, "10001") << "the profile stays";
}
