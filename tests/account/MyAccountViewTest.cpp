// The account page: what it shows of the stored user, the hover "Edit" on the avatar, and the
// dialogs its buttons open.
#include "AccountFixture.h"
#include "EditEmailAlertView.h"
#include "EditHeaderAlertView.h"
#include "EditLogOutAlertView.h"
#include "EditUserNameAlertView.h"
#include "MyAccountView.h"

// Opens the account page over the stored user and follows changes both ways: from the store into
// the labels and the picture, and from the page's buttons through the dialogs to the service, the
// store and back to the labels. The page is filled from the stored user as it opens, so a test
// that needs another user edits the store before openPage(). Changes made through the dialogs
// arrive after the service's answer, so that test waits for a label to change before it reads the
// store.
class MyAccountViewTest : public AccountFixture {
protected:
    MyAccountView* openPage() {
        auto* page = make<MyAccountView>();
        page->setParent(window->contentView());
        // The page gets what is left of a 936 by 666 area to the right of x 189 and below y 75,
        // which is 747 by 591.
        page->setGeometry(189, 75, 936 - 189, 666 - 75);
        page->show();
        drainEvents();
        return page;
    }
};

TEST_F(MyAccountViewTest, ShowsTheStoredUser) {
    struct Case {
        const char* what;
        std::function<void(UserInfoModel&)> change;
        QString name, id, email;
    } cases[] = {
        {"full", [](UserInfoModel&) {}, "Demo User", "ID：10001", "demo@example.com"},
        {"empty e-mail", [](UserInfoModel& u) { u.email = ""; }, "Demo User", "ID：10001", ""},
        {"no uid or name", [](UserInfoModel& u) { u.uid.reset(); u.nickName.reset(); }, "", "ID：", "demo@example.com"},
    };
    for (const Case& c : cases) {
        // The stored user outlives each round, so the e-mail and the picture are set back here
        // before the case's own change. Uid and name are not set back, so the case that drops them
        // has to come last.
        editStoredUser([](UserInfoModel& u) { u.email = "demo@example.com"; u.headerImg.reset(); });
        editStoredUser(c.change);
        auto* page = openPage();
        EXPECT_EQ(page->nameLabel()->text(), c.name) << c.what;
        EXPECT_EQ(page->IDLabel()->text(), c.id) << c.what;
        EXPECT_EQ(page->emailLabel()->text(), c.email) << c.what;
        EXPECT_TRUE(page->headerImageView()->headerImageView()->image().isNull()) << "no headerImg: an empty circle";
        delete page;
    }
    // No user at all differs from a user without a uid: the latter still shows the "ID：" prefix,
    // the former leaves the label empty.
    UserDefaults::standard().remove(AuthManager::userInfoKey);
    auto* page = openPage();
    EXPECT_EQ(page->IDLabel()->text(), "") << "without a stored user nothing is filled";
    EXPECT_EQ(page->contentView()->width(), 535);
}

TEST_F(MyAccountViewTest, AvatarShowsEditWhileThePointerIsOverItAndReloadsOnUserInfo) {
    auto* page = openPage();
    auto* avatar = page->headerImageView();
    hover(avatar, false);  // the pointer starts outside
    EXPECT_FALSE(avatar->editBtn()->isVisible());
    hover(avatar, true);
    EXPECT_TRUE(avatar->editBtn()->isVisible());
    screenshot("MyAccountView");
    hover(avatar, false);
    EXPECT_FALSE(avatar->editBtn()->isVisible());

    hover(avatar, true);
    click(avatar->editBtn());
    ASSERT_EQ(shown<EditHeaderAlertView>().size(), 1);

    // "UpdataUserInfo" reloads the picture but not the labels.
    const QString picture = service->origin() + "/files/avatars/default.png";
    editStoredUser([&](UserInfoModel& u) { u.headerImg = picture; u.nickName = "Elsewhere"; });
    NotificationCenter::defaultCenter().post("UpdataUserInfo");
    // The URL is compared, not the picture, so no download has to finish first.
    EXPECT_EQ(avatar->headerImageView()->imageURL().toString(), picture);
    EXPECT_EQ(page->nameLabel()->text(), "Demo User");
}

TEST_F(MyAccountViewTest, ButtonsOpenTheirDialogs) {
    auto* page = openPage();
    click(page->editBtn());
    ASSERT_EQ(shown<EditUserNameAlertView>().size(), 1);
    // ASSERT_EQ has just proved that there is one dialog, so [0] cannot index an empty list.
    shown<EditUserNameAlertView>()[0]->dismiss();
    click(page->changeEmailBtn());
    ASSERT_EQ(shown<EditEmailAlertView>().size(), 1);
    shown<EditEmailAlertView>()[0]->dismiss();
    click(page->loginOutbtn());
    EXPECT_EQ(shown<EditLogOutAlertView>().size(), 1);
}

TEST_F(MyAccountViewTest, NameAndEmailChangesReachThePageThroughTheDialogs) {
    auto* page = openPage();
    click(page->editBtn());
    auto* names = shown<EditUserNameAlertView>().value(0);
    ASSERT_NE(names, nullptr);
    names->phoneTextField()->setText("Nova");
    click(names->commitBtn());
    ASSERT_TRUE(processEventsUntil([&] { return page->nameLabel()->text() == "Nova"; }));
    EXPECT_EQ(requestsTo("/api/user/setSelfInfo").last().value("json").toObject(), (QJsonObject{{"nickName", "Nova"}}));
    EXPECT_EQ(storedUser()->nickName, "Nova");
    // The closed dialog's deletion is deferred, so it is carried out before the dialogs are
    // counted.
    flushDeletes();
    EXPECT_TRUE(shown<EditUserNameAlertView>().isEmpty());
    EXPECT_TRUE(posted.isEmpty()) << "a new name is not announced";

    click(page->changeEmailBtn());
    auto* email = shown<EditEmailAlertView>().value(0);
    ASSERT_NE(email, nullptr);
    const QString oldAddress = storedUser()->email.value_or(QString());
    click(email->getCodeBtn());
    ASSERT_TRUE(waitForToast("Verification code sent successfully"));
    // The code for the old address is asked from the service after the toast, since before it the
    // code might not exist yet.
    email->codeTextField()->setText(service->control("emailCode", {{"email", oldAddress}}).toObject().value("code").toString());
    click(email->commitBtn());
    // The same commit button serves both steps, so the new address is filled in only once
    // currType() is 1.
    ASSERT_TRUE(processEventsUntil([&] { return email->currType() == 1; }));
    email->passWordTextField()->setText("new@example.com");
    click(email->getCodePassWordCodeBtn());
    ASSERT_TRUE(processEventsUntil([&] { return !email->getCodePassWordCodeBtn()->isEnabled(); }));
    email->passWordCodeTextField()->setText(
        service->control("emailCode", {{"email", "new@example.com"}}).toObject().value("code").toString());
    click(email->commitBtn());
    ASSERT_TRUE(processEventsUntil([&] { return page->emailLabel()->text() == "new@example.com"; }));
    EXPECT_EQ(UserDefaults::standard().string("email"), "new@example.com");
    EXPECT_EQ(requestsTo("/api/user/getUserInfo").size(), 0) << "the user is not fetched again";
}
