// The account popover: its rows and what they post or open, the hover look, closing on a
// click outside.
#include "AccountFixture.h"
#include "Colors.h"
#include "EditLogOutAlertView.h"
#include "UserAccuntAlertView.h"

// Opens the popover over the stored user, clicks or hovers its rows, then checks the dialogs still
// shown and the notification names gathered in posted. A click on a row or outside the box closes
// the popover, and its deletion is deferred, so the tests call flushDeletes() between the click
// and the count of shown dialogs. Since a click uses up the popover, the test of the posting rows
// opens a new one for each case.
class UserAccuntAlertViewTest : public AccountFixture {
protected:
    UserAccuntAlertView* openPopover() {
        auto* popover = make<UserAccuntAlertView>();
        popover->show();
        drainEvents();
        return popover;
    }
};

TEST_F(UserAccuntAlertViewTest, ShowsTheUserInAnUndimmedBoxAtTheTopRight) {
    editStoredUser([](UserInfoModel& u) { u.headerImg.reset(); });  // a user without a picture
    auto* popover = openPopover();
    screenshot("UserAccuntAlertView");
    EXPECT_EQ(popover->nameLabel()->text(), "Demo User");
    EXPECT_TRUE(popover->headerImageView()->image().isNull()) << "no headerImg: an empty circle";
    EXPECT_EQ(popover->layerBackgroundColor(), QColor(Qt::transparent));
    // The box ends 10 short of the right edge of a 936 wide window, so x is 936 - 10 - 176 = 750.
    EXPECT_EQ(popover->contentView()->geometry(), QRect(936 - 10 - 176, 60, 176, 190));
    EXPECT_EQ(popover->userMouseView()->titleLabel()->text(), "My Account");
    EXPECT_EQ(popover->recodeMouseView()->titleLabel()->text(), "Purchase History");
    EXPECT_EQ(popover->logMouseView()->titleLabel()->text(), "Log Out");

    // A click outside the box closes it without any action.
    click(popover->missBtn());
    flushDeletes();
    EXPECT_TRUE(shown<UserAccuntAlertView>().isEmpty());
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(UserAccuntAlertViewTest, RowsPostTheirNotificationsAndClose) {
    struct Case {
        // A pointer to the row's getter lets one loop click different rows. The call
        // (popover->*c.row)() needs its parentheses because () binds tighter than ->*.
        UserMouseView* (UserAccuntAlertView::*row)() const;
        const char* notification;
    } cases[] = {
        {&UserAccuntAlertView::userMouseView, "SelectMyAccount"},
        {&UserAccuntAlertView::recodeMouseView, "SelectPurchaseRecord"},
    };
    for (const Case& c : cases) {
        // The names pile up over the cases, so the list is emptied here; comparing the whole list
        // below then also catches a second post.
        posted.clear();
        auto* popover = openPopover();
        click((popover->*c.row)()->btn());
        flushDeletes();
        EXPECT_EQ(posted, QStringList{c.notification});
        EXPECT_TRUE(shown<UserAccuntAlertView>().isEmpty());
    }
}

TEST_F(UserAccuntAlertViewTest, LogOutOpensTheConfirmationAndCloses) {
    auto* popover = openPopover();
    click(popover->logMouseView()->btn());
    // Runs the popover's deferred deletion. A confirmation that was its child would be deleted
    // with it and fail the count below.
    flushDeletes();
    EXPECT_TRUE(shown<UserAccuntAlertView>().isEmpty());
    EXPECT_EQ(shown<EditLogOutAlertView>().size(), 1) << "the confirmation stays";
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(UserAccuntAlertViewTest, RowsHighlightWhileThePointerIsOverThem) {
    auto* popover = openPopover();
    auto* row = popover->recodeMouseView();
    hover(row, true);
    EXPECT_EQ(row->imageView()->imageName(), "main_recode_iconSelect");
    EXPECT_EQ(row->titleLabel()->textColor(), hexColor("#4D58FE"));
    EXPECT_EQ(row->layerBackgroundColor(), hexColor("#F2F4F7"));
    screenshot("UserAccuntAlertView_hover");
    hover(row, false);
    EXPECT_EQ(row->imageView()->imageName(), "main_recode_icon");
    EXPECT_EQ(row->titleLabel()->textColor(), hexColor("#94919E"));
    EXPECT_EQ(row->layerBackgroundColor(), hexColor("#FFFFFF"));
    EXPECT_TRUE(Image::missingNames().isEmpty()) << Image::missingNames().join(", ").toStdString();
}
