// The library tip's close flag, and the two customer-service views.
#include "SoundLibraryTipView.h"
#include "kfAkertView.h"

#include "LibraryViewFixture.h"

TEST_F(LibraryViewFixture, TipCloseStoresTheFlagEachTimeAndLeavesHidingToTheOwner) {
    auto* tip = make<SoundLibraryTipView>();
    tip->setParent(content());
    tip->setGeometry(0, 0, 760, 36);
    tip->show();
    EXPECT_EQ(tip->titleTextField()->text(), QString::fromUtf8("本产品未授权第三方/个人进行销售，切勿轻信个人买卖音色，谨防受骗!"));
    // No closure is set yet. The flag must be stored all the same, so storing it does not depend
    // on an owner listening.
    QTest::mouseClick(tip->closeBtn(), Qt::LeftButton);
    EXPECT_EQ(UserDefaults::standard().string("isMainTip"), QString("isMainTip"));
    EXPECT_TRUE(tip->isVisible()) << "without a closure the banner stays";
    saveScreenshot(tip, "SoundLibraryTipView");

    int closes = 0;
    tip->clickCloseClosure = [&] { ++closes; };
    // The closure only counts and does not hide the tip, which is why the same button can be
    // clicked twice. Both clicks must be reported.
    QTest::mouseClick(tip->closeBtn(), Qt::LeftButton);
    QTest::mouseClick(tip->closeBtn(), Qt::LeftButton);
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(UserDefaults::standard().string("isMainTip"), QString("isMainTip"));
}

TEST_F(LibraryViewFixture, CustomerServiceDialogShowsTheCodeAndClosesByItsButtonOnly) {
    // A QPointer turns null when its object is deleted. The dialog may be gone after closing, so
    // the checks below test the pointer before they call isShown().
    QPointer<kfAkertView> dialog = make<kfAkertView>();
    int dismissals = 0;
    dialog->clickTouchMissClosure = [&] { ++dismissals; };
    dialog->show();
    // The clock moves past the opening before sizes and texts are read.
    Scheduler::shared().advance(0.3);
    EXPECT_EQ(dialog->contentView()->size(), QSize(338, 338));
    EXPECT_EQ(dialog->bgImageView()->imageName(), "kf_er_icon");
    EXPECT_EQ(dialog->titleTextField()->text(), QString::fromUtf8("联系客服"));
    EXPECT_EQ(dialog->desTextField()->text(), QString::fromUtf8("扫描二维码联系客服"));
    saveScreenshot(window->contentView(), "kfAkertView");

    QTest::mouseClick(dialog->missBtn(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(dialog && dialog->isShown()) << "a click on the backdrop does not dismiss";
    QTest::mouseClick(dialog->closeBtn(), Qt::LeftButton);
    // The count is 1 after two clicks, so the click on the backdrop did not call the closure
    // either.
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(!dialog || !dialog->isShown());
}

TEST_F(LibraryViewFixture, GroupChatPopoverLoadsItsCodeFromTheTestAssetHost) {
    QQPopoverViewConrtroller controller;
    EXPECT_EQ(QQPopoverViewConrtroller::qrCodeAddress(), service->origin() + "/rvc-client/assets/qq_groupchat_code.png");
    // view() is called for its effect and its result is dropped. The image view is checked only
    // after it, and the assertion guards the calls that follow.
    controller.view();
    ASSERT_TRUE(controller.erImageView());
    EXPECT_EQ(controller.erImageView()->imageURL().toString(), QQPopoverViewConrtroller::qrCodeAddress());
    // The picture is read straight after the address is set, with no wait for the download, so it
    // must still be null.
    EXPECT_TRUE(controller.erImageView()->image().isNull()) << "no placeholder";
}

// The lookups need no window or service, so this is a plain TEST without the fixture. EXPECT lets
// the loop run on, so a single run names every missing resource.
TEST(LibraryResources, EveryDrawingAndAnimationOfTheLibraryViewsIsOurs) {
    for (const char* name : {"main_speaker_down", "main_speaker_right", "main_speaker_time", "main_speaker_reload",
                             "speaker_placeholder_icon", "main_seach_icon", "guide_textclear_icon", "main_speker_filter",
                             "main_speker_sexfilter", "main_icon_down", "main_blindBox_bg", "guide_close_icon", "kf_er_icon"})
        EXPECT_TRUE(Image::exists(name)) << name;
    for (const char* name : {"main_blindBox_title", "main_blindBox_icon"})
        EXPECT_TRUE(Animations::exists(name)) << name;
}
