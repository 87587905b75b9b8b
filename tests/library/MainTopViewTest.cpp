// The top bar: balance capsule, avatar, links and the dialogs it opens, and its layout.
#include "EditHeaderAlertView.h"
#include "JsonMapper.h"
#include "Loading.h"
#include "MainController.h"
#include "MainFrameFixture.h"
#include "MainTopView.h"
#include "PurchaseAlertView.h"
#include "Toast.h"
#include "UserAccuntAlertView.h"

#include <QImage>
#include <QTemporaryDir>

// Drives the top bar through service replies, posted notifications and clicks, and reads the
// result back from its views. A user is signed in before the bar is made in each test, because the
// bar takes its avatar from the stored user. "ReloadMB" makes it ask for the balance again and
// "UpdataUserInfo" makes it read the user again; editAvatar() goes the long way round, through the
// dialog and the service. Faults set on the service last until they are cleared, so the loops
// clear them between cases.
class MainTopViewTest : public MainFrameFixture {
protected:
    // Places a bar on its own at the top of the window, 20 down and 55 high, with its width
    // following the content. It gets its parent before it is shown, so it does not open as a
    // separate window.
    MainTopView* makeTopView() {
        auto* top = make<MainTopView>();
        top->setParent(content());
        Anchors(top).leading().trailing().top(nullptr, 20).height(55);
        top->show();
        return top;
    }
    // The request behind the balance; the tests count it, wait for it and make it fail by this
    // path.
    const QString balancePath = "/api/rvc/reloadOrder";

    // A 64 × 64 PNG for the avatar dialog.
    QString pictureFile() {
        // Lies in the temporary folder and is removed with it when the test ends.
        const QString file = files.filePath("me.png");
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(QColor("#4D58FE"));
        // EXPECT and not ASSERT, because a failed ASSERT returns without a value, which a function
        // returning a QString cannot do.
        EXPECT_TRUE(picture.save(file));
        return file;
    }
    // Picks the file in a new avatar dialog and saves it; returns once the saving has ended.
    void editAvatar(const QString& file) {
        // The log may hold uploads of earlier edits, so the wait below is for one more than there
        // are now.
        const int uploads = requestsTo("/api/user/createAvatarUploadToken");
        auto* dialog = make<EditHeaderAlertView>();
        dialog->show();
        // Hands over the result of the file panel directly, so no panel opens.
        dialog->imagePanelDidEnd(true, {QUrl::fromLocalFile(file)});
        dialog->saveBtn()->click();
        // Waits for the first request before looking at the loading sign. Otherwise a sign that
        // has not come up yet would pass for a saving that has ended.
        ASSERT_TRUE(waitForRequests("/api/user/createAvatarUploadToken", uploads + 1));
        ASSERT_TRUE(processEventsUntil([] { return !Loading::shared().isShown(); }, 10000));
        settle();
    }
    QTemporaryDir files;
};

TEST_F(MainTopViewTest, BalanceCapsuleFollowsTheReplies) {
    signInAs("10001");
    service->control("balance", {{"nerlMoney", 0}});
    MainTopView* top = makeTopView();
    EXPECT_EQ(top->priceTextField()->text(), "0");  // before any reply
    ASSERT_TRUE(waitForRequests(balancePath, 1));
    EXPECT_EQ(lastRequestTo(balancePath).value("json").toObject(), QJsonObject());  // the body is {}
    settle();

    // Measured after the first reply; in every case below the capsule has to keep this edge while
    // its width changes.
    const int right = top->mbView()->geometry().right();
    // The cases build on each other: a failed reply has to leave "1,234,567" from the case before
    // it. The service's balance is 5 by then, so an update that slipped through would be visible.
    struct Case {
        const char* name;
        QJsonObject fault;  // empty: the service answers with its balance
        qint64 balance;
        QString shown;
    } cases[] = {
        {"grouped", {}, 12345, "12,345"},
        {"wider", {}, 1234567, "1,234,567"},
        {"failure keeps the text", {{"code", 500}, {"msg", "Server error"}}, 5, "1,234,567"},
        {"data not an object keeps the text", {{"data", QJsonArray{1}}}, 5, "1,234,567"},
        {"no nerlMoney empties it", {{"data", QJsonObject{{"orderNo", "x"}}}}, 5, ""},
        {"back to a number", {}, 7, "7"},
    };
    // Starts at 1 for the request the bar sends by itself when it is made.
    int sent = 1, previousWidth = top->mbView()->width();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service->control("faults/clear", {});
        if (!c.fault.isEmpty()) {
            QJsonObject fault = c.fault;
            // The path is the same for every fault, so it is added here and not repeated in the
            // table.
            fault.insert("path", balancePath);
            service->control("fault", fault);
        }
        service->control("balance", {{"nerlMoney", c.balance}});
        NotificationCenter::defaultCenter().post("ReloadMB");
        ASSERT_TRUE(waitForRequests(balancePath, ++sent));
        settle();
        EXPECT_EQ(top->priceTextField()->text(), c.shown);
        // The capsule keeps its right edge and takes the text's width; the apps link moves with it.
        layoutIfNeeded(top);
        const QRect capsule = top->mbView()->geometry();
        EXPECT_EQ(capsule.right(), right);
        // The 72 is what the capsule needs beside its text, so the text alone decides the width.
        EXPECT_EQ(capsule.width(), 72 + top->priceTextField()->sizeHint().width());
        // QRect::right() is the last pixel inside, hence the extra 1: the free space between the
        // link and the capsule is 18.
        EXPECT_EQ(top->guideImageView()->geometry().right(), capsule.left() - 18 - 1);
        if (QString(c.name) == "wider") {
            EXPECT_GT(capsule.width(), previousWidth);
        }
        previousWidth = capsule.width();
    }

    service->control("faults/clear", {});
    // Requests are not merged. Six cases after the first request make 7, and three quick posts
    // bring the count to 10; settling first would reveal an eleventh.
    for (int i = 0; i < 3; ++i)
        NotificationCenter::defaultCenter().post("ReloadMB");
    ASSERT_TRUE(waitForRequests(balancePath, sent + 3));
    settle();
    EXPECT_EQ(requestsTo(balancePath), sent + 3);
}

TEST_F(MainTopViewTest, AvatarFromTheUserRecord) {
    signInAs("10001", service->origin() + "/files/avatars/default.png");
    MainTopView* top = makeTopView();
    EXPECT_EQ(top->headerImageView()->imageURL(), QUrl(service->origin() + "/files/avatars/default.png"));
    // The address is set at once and the picture arrives later. It has to be there before the
    // cases start, so that the first one shows an old picture being removed.
    ASSERT_TRUE(processEventsUntil([&] { return !top->headerImageView()->image().isNull(); }));

    struct Case {
        const char* name;
        std::optional<QString> headerImg;
    } cases[] = {{"no address", std::nullopt}, {"not an address", QString("avatar")}, {"not http(s)", QString("file:///etc/passwd")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signInAs("10001", c.headerImg);
        // Storing a user does not reach the bar; this notification does. The checks follow without
        // a wait, so the avatar has to be emptied while it is being posted.
        NotificationCenter::defaultCenter().post("UpdataUserInfo");
        EXPECT_TRUE(top->headerImageView()->image().isNull());
        EXPECT_TRUE(top->headerImageView()->imageURL().isEmpty());
    }
}

// The avatar dialog refreshes the stored user, and the top bar follows only the "UpdataUserInfo"
// that a successful refresh posts.
TEST_F(MainTopViewTest, AvatarFollowsOnlyASuccessfulAvatarEdit) {
    // Signed in without a picture address, so anything that appears in the bar comes from an edit.
    signInAs("10001");
    MainTopView* top = makeTopView();
    ASSERT_TRUE(top->headerImageView()->imageURL().isEmpty());
    const QString file = pictureFile();
    int refreshes = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, "UpdataUserInfo", [&](const QVariant&) { ++refreshes; });

    // Failed edits: no notification, the bar keeps its empty avatar.
    const QList<std::pair<QString, QJsonObject>> failures = {
        {"/files/avatars/*", {{"raw", "no"}, {"status", 403}}},            // the upload is refused
        {"/api/user/setSelfInfo", {{"code", 400}, {"msg", "Bad key"}}},   // the profile is refused
        {"/api/user/getUserInfo", {{"code", 500}, {"msg", "down"}}},      // the refresh fails
    };
    for (const auto& [path, fault] : failures) {
        SCOPED_TRACE(path.toStdString());
        // A copy, since the table is constant and the path has to be added.
        QJsonObject rule = fault;
        rule.insert("path", path);
        service->control("fault", rule);
        // Each round gets one step further than the last: refused at the upload, then at the
        // profile, then at the refresh. None of them may post the notification.
        editAvatar(file);
        EXPECT_EQ(refreshes, 0);
        EXPECT_TRUE(top->headerImageView()->imageURL().isEmpty());
        EXPECT_TRUE(top->headerImageView()->image().isNull());
        // A failed edit can leave its dialog open, and the next round makes a new one.
        for (auto* dialog : shownDialogs<EditHeaderAlertView>())
            dialog->dismiss();
        service->control("faults/clear", {});
    }

    // A successful one: the refreshed user's picture shows in the bar.
    editAvatar(file);
    // The failed rounds have left the count at 0, so 1 means that this edit posted it once.
    ASSERT_TRUE(processEventsUntil([&] { return refreshes == 1; }));
    const QString headerImg = AuthManager::shared().userModel()->user->headerImg.value_or(QString());
    // Just the start of the address is checked, because the name the upload gets is not known
    // beforehand.
    EXPECT_TRUE(headerImg.startsWith(service->origin() + "/files/avatars/")) << headerImg.toStdString();
    EXPECT_EQ(top->headerImageView()->imageURL(), QUrl(headerImg));
    ASSERT_TRUE(processEventsUntil([&] { return !top->headerImageView()->image().isNull(); }));
}

// The signed-in main window: the service gives the demo user its default picture, which the bar
// shows at its right; once the user has uploaded one, that one takes its place.
TEST_F(MainTopViewTest, MainWindowTopBarSignedIn) {
    storeStatus(AuthManagerStatus::main);
    // The user and the token are stored before the controller is made, since its top bar reads
    // them when it starts.
    AuthManager::shared().setUserModel(JsonMapper::map<UserModel>(service->control("signin").toObject()));
    UserDefaults::standard().setString(AuthManager::tokenKey, AuthManager::shared().userModel()->token.value_or(QString()));
    auto* controller = new MainController;
    window->setContentViewController(controller);
    MainTopView* top = controller->topView();
    ASSERT_TRUE(waitForRequests(balancePath, 1));
    const QUrl defaultPicture(service->origin() + "/files/avatars/default.png");
    EXPECT_EQ(top->headerImageView()->imageURL(), defaultPicture);
    ASSERT_TRUE(processEventsUntil([&] { return !top->headerImageView()->image().isNull(); }));
    settle();
    Toast::shared().hide();  // the engine service is not part of this fixture
    ASSERT_TRUE(window->grab().save(screenshotPath("main-window-signed-in-default-avatar")));

    editAvatar(pictureFile());
    // Needs both conditions: the address changes before the new picture has arrived, and a picture
    // alone could still be the default one.
    ASSERT_TRUE(processEventsUntil([&] {
        return top->headerImageView()->imageURL() != defaultPicture && !top->headerImageView()->image().isNull();
    }));
    Scheduler::shared().advance(5);  // the toast fades
    settle();
    layoutIfNeeded(top);
    const QRect avatar = top->headerImageView()->geometry();
    EXPECT_EQ(avatar.size(), QSize(16, 16));
    EXPECT_TRUE(top->rect().contains(avatar));
    EXPECT_TRUE(top->headerImageView()->isVisible());
    ASSERT_TRUE(window->grab().save(screenshotPath("main-window-signed-in")));
    ASSERT_TRUE(top->grab().save(screenshotPath("main-window-top-bar-signed-in")));
}

TEST_F(MainTopViewTest, LinksAndDialogs) {
    signInAs("10001");
    MainTopView* top = makeTopView();

    top->guideBtn()->click();
    top->qqBtn()->btn()->click();
    // The fixture collects the addresses that would open in the browser, in the order of the
    // clicks.
    ASSERT_EQ(browser.size(), 2);
    EXPECT_EQ(browser[0], QUrl(service->origin() + "/supported-apps"));
    EXPECT_EQ(browser[1], QUrl(service->origin() + "/community"));

    // Each click on the "+" shows a new token-package dialog.
    top->mbAddMouseView()->addBtn()->click();
    top->mbAddMouseView()->addBtn()->click();
    // The first dialog stays when the second opens, so two clicks leave two.
    EXPECT_EQ(shownDialogs<PurchaseAlertView>().size(), 2);

    // Each avatar click shows a new account popover; a click beside it closes it.
    QTest::mouseClick(top->userBtn(), Qt::LeftButton);
    ASSERT_EQ(shownDialogs<UserAccuntAlertView>().size(), 1);
    UserAccuntAlertView* first = shownDialogs<UserAccuntAlertView>().first();
    EXPECT_EQ(first->nameLabel()->text(), "Demo User");
    first->missBtn()->click();
    EXPECT_TRUE(shownDialogs<UserAccuntAlertView>().isEmpty());
    top->userBtn()->click();
    top->userBtn()->click();
    // The first popover is closed by now, so the two counted here are both new.
    EXPECT_EQ(shownDialogs<UserAccuntAlertView>().size(), 2);

    // The "+" lights up under the pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent() delivers the event before it returns, so the image can be checked in the next
    // statement.
    QCoreApplication::sendEvent(top->mbAddMouseView(), &enter);
    EXPECT_EQ(top->mbAddMouseView()->addmbImageView()->imageName(), "main_addmb_iconSelect");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(top->mbAddMouseView(), &leave);
    EXPECT_EQ(top->mbAddMouseView()->addmbImageView()->imageName(), "main_addmb_icon");
}

TEST_F(MainTopViewTest, LayoutAndScreenshot) {
    signInAs("10001", service->origin() + "/files/avatars/default.png");
    // Set before the bar is made, so its first request already brings this number.
    service->control("balance", {{"nerlMoney", 1234567}});
    MainTopView* top = makeTopView();
    // The text decides the width of the capsule and the place of what is left of it, so the frames
    // are compared after the number is shown.
    ASSERT_TRUE(processEventsUntil([&] { return top->priceTextField()->text() == "1,234,567"; }));
    ASSERT_TRUE(processEventsUntil([&] { return !top->headerImageView()->image().isNull(); }));
    layoutIfNeeded(top);

    const int w = top->width();
    struct Case {
        const char* name;
        QWidget* view;
        QRectF frame;  // rounding is allowed for half points
    } cases[] = {
        {"logo", top->imageView(), QRectF(10, 10, 129, 34)},
        {"beta", top->betaImageView(), QRectF(140, 10, 30, 13)},
        {"banner", top->activityView(), QRectF(139 + 43 + 1 + 20, 7, 228, 35)},
        {"avatar", top->headerImageView(), QRectF(w - 36.5 - 16, 19, 16, 16)},
        {"avatar button", top->userBtn(), QRectF(w - 34 - 21, 16.5, 21, 21)},
        {"community", top->qqBtn(), QRectF(w - 34 - 21 - 18 - 21, 16.5, 21, 21)},
        {"capsule", top->mbView(), QRectF(top->qqBtn()->x() - 18 - top->mbView()->width(), 14, top->mbView()->width(), 26)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = c.view->geometry();
        // Widgets sit on whole pixels, so a position such as 16.5 may become 16 or 17. Sizes have
        // no such play and have to match.
        EXPECT_NEAR(frame.x(), c.frame.x(), 0.5);
        EXPECT_NEAR(frame.y(), c.frame.y(), 0.5);
        EXPECT_EQ(frame.size(), c.frame.size().toSize());
    }

    ASSERT_TRUE(top->grab().save(screenshotPath("top-bar")));
    // Checked after the bar has been drawn, so names that are looked up while drawing are
    // included.
    EXPECT_TRUE(Image::missingNames().filter("main_").isEmpty()) << Image::missingNames().join(", ").toStdString();
}
