// The left navigation: collapsing and expanding, and the remote banner with its closed state.
#include "MainFrameFixture.h"
#include "MainController.h"
#include "MainLeftController.h"
#include "UserDefaults.h"

#include <QJsonDocument>

namespace {
// Builds the text of a banner file with a single image. It returns text, not an object, so that
// parsed() takes it through the JSON parser and the mapper.
QString bannerFile(qint64 updateTime, const QString& url, const QString& link) {
    const QJsonObject image{{"url", url}, {"link", link}};
    const QJsonObject file{{"_comment_", "test"},
                           {"broadcast", QJsonObject{{"updateTime", updateTime}, {"images", QJsonArray{image}}}}};
    return QString::fromUtf8(QJsonDocument(file).toJson());
}

// Text that is not a JSON object does not fail here: Qt then returns an empty object, and the
// model is mapped from that.
std::shared_ptr<MainBannerModel> parsed(const QString& text) {
    return JsonMapper::map<MainBannerModel>(QJsonDocument::fromJson(text.toUtf8()).object());
}
}  // namespace

// The tests hold one panel at a time in `left` and feed it either through the service, with
// reloadBanner, or directly, with updateBanner and a parsed file. The second way gives full
// control over the update time, which decides whether a banner counts as closed.
class MainLeftControllerTest : public MainFrameFixture {
protected:
    // A new panel, as on a new launch.
    MainLeftController* launch() {
        // The old panel goes first, but the stored user defaults stay. A second launch() in one
        // test therefore meets what the first panel saved, just as a restarted program would.
        delete left;
        left = new MainLeftController;
        QWidget* view = left->view();
        view->setParent(content());
        Anchors(view).leading().top(nullptr, 91).bottom(nullptr, -58).width(189);
        view->show();
        layoutIfNeeded(content());
        return left;
    }
    // The panel is deleted before the base class destroys the window whose content view holds the
    // panel's view. A null `left` is fine here.
    void TearDown() override {
        delete left;
        MainFrameFixture::TearDown();
    }
    // Earlier faults are cleared first, so one case cannot leak into the next. An empty object
    // leaves the service answering normally.
    void serveBanner(const QJsonObject& fault) {
        service->control("faults/clear", {});
        if (!fault.isEmpty()) {
            QJsonObject withPath = fault;
            withPath.insert("path", configPath);
            service->control("fault", withPath);
        }
    }
    // Posts the reload and waits until the reply has had its effect.
    void reloadBanner(int timeoutMs = 300) {
        // Counting before the post keeps earlier requests from satisfying the wait. The loop
        // afterwards always runs for the whole timeout, because a rejected reply may change
        // nothing that could be waited for. A failed ASSERT leaves only this helper, not the
        // calling test.
        const int before = requestsTo(configPath);
        NotificationCenter::defaultCenter().post("LeftVCBannerReload");
        ASSERT_TRUE(waitForRequests(configPath, before + 1));
        processEventsUntil([] { return false; }, timeoutMs);
    }
    // Counts downloads that reached the service, which tells a fetched picture from a cached one.
    int pictureRequests() { return requestsTo("/files/banner/banner1.png"); }
    // isHidden() reads the view's own state, whereas isVisible() would also depend on its parents
    // being shown.
    bool bannerShown() const { return !left->bannerView()->isHidden(); }

    const QString configPath = "/rvc-client/assets/config.json";
    MainLeftController* left = nullptr;
};

TEST_F(MainLeftControllerTest, CollapseAndExpand) {
    launch();
    QList<QVariant> posted;
    QList<bool> reported;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, "LeftVCOpenChange", [&](const QVariant& v) { posted << v; });
    left->clickOpenClosure = [&](bool open) { reported << open; };

    // The panel starts open, so the first click collapses it and the second expands it.
    struct Step {
        bool open;
        int rowWidth;
        const char* state;
        const char* hover;
    } steps[] = {{false, 46, "main_open_icon3", "main_open_icon4"}, {true, 147, "main_open_icon1", "main_open_icon2"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.open ? "expand" : "collapse");
        left->openBtn()->click();
        EXPECT_EQ(left->isOpen(), s.open);
        EXPECT_EQ(reported.last(), s.open);
        EXPECT_EQ(posted.last().toMap(), QVariantMap({{"openStatus", s.open}}));
        EXPECT_EQ(left->openTrackImageView()->stateImage.name(), s.state);
        EXPECT_EQ(left->openTrackImageView()->selectImage.name(), s.hover);
        EXPECT_EQ(left->openTrackImageView()->iconImageView()->imageName(), s.state);
        for (QWidget* row : left->tableView()->rowViews()) {
            auto* cell = static_cast<LeftTableCellView*>(row);
            EXPECT_EQ(cell->width(), s.rowWidth);
            // Only rows of type 0 have their title checked; the width applies to every row.
            if (cell->model()->type == 0) {
                EXPECT_EQ(cell->titleTextField()->isHidden(), !s.open);
            }
        }
        // Before any banner file the empty banner area comes back with the open panel.
        EXPECT_EQ(bannerShown(), s.open);
    }
    // One notification for each click, no more.
    EXPECT_EQ(posted.size(), 2);
}

TEST_F(MainLeftControllerTest, BannerFileReplies) {
    launch();
    left->bannerTimeoutSeconds = 0.5;
    serveBanner({});
    // A good reply first sets up the model, picture and stored time that the cases below are
    // compared with.
    reloadBanner();
    ASSERT_TRUE(left->bannerModel());
    EXPECT_TRUE(bannerShown());
    EXPECT_EQ(left->bannerImageView()->imageURL(), QUrl(service->origin() + "/files/banner/banner1.png"));
    ASSERT_TRUE(processEventsUntil([&] { return !left->bannerImageView()->image().isNull(); }));
    EXPECT_EQ(UserDefaults::standard().integer(MainLeftController::bannerReloadUpdateTimeKey), 1765000000);

    // A reply that is no JSON object, or comes too late, leaves the old model in place. A readable
    // object without a banner does replace the model, yet the area, the picture and the stored
    // time stay as they were. In the slow case the 0.5 s limit runs out within the 1.2 s wait,
    // well before the reply due after 2 s.
    struct Case {
        const char* name;
        QJsonObject fault;
        bool keepsPrevious;
        int waitMs = 300;
    } cases[] = {
        {"not JSON", {{"raw", "<html>busy</html>"}}, true},
        {"a JSON list", {{"raw", "[1, 2]"}}, true},
        {"server error page", {{"html", true}}, true},
        {"too slow", {{"delay", 2}}, true, 1200},
        {"no broadcast", {{"raw", "{\"_comment_\": \"nothing today\"}"}}, false},
        {"empty images", {{"raw", "{\"broadcast\": {\"images\": []}}"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = left->bannerModel();
        serveBanner(c.fault);
        reloadBanner(c.waitMs);
        EXPECT_EQ(left->bannerModel() == before, c.keepsPrevious);
        // Either way the banner area shows, with the picture it had.
        EXPECT_TRUE(bannerShown());
        EXPECT_FALSE(left->isCloseBanner());
        EXPECT_FALSE(left->bannerImageView()->image().isNull());
        EXPECT_EQ(UserDefaults::standard().integer(MainLeftController::bannerReloadUpdateTimeKey), 1765000000);
    }
}

TEST_F(MainLeftControllerTest, ClosedBannerStaysClosedUntilANewOne) {
    const QString url = service->origin() + "/files/banner/banner1.png";
    const QString link = service->origin() + "/supported-apps";

    // A fresh installation: "updateTime" 0 matches the missing "bannerUpdateTime".
    launch()->updateBanner(parsed(bannerFile(0, url, link)));
    EXPECT_FALSE(bannerShown());
    EXPECT_TRUE(left->isCloseBanner());
    EXPECT_EQ(pictureRequests(), 0);

    // 100 differs from the stored 0, so the banner counts as new. Closing it then saves 100 under
    // bannerUpdateTimeKey, and that number is what later files are compared with.
    left->updateBanner(parsed(bannerFile(100, url, link)));
    EXPECT_TRUE(bannerShown());
    ASSERT_TRUE(processEventsUntil([&] { return pictureRequests() == 1 && !left->bannerImageView()->image().isNull(); }));
    left->closeBtn()->click();
    EXPECT_FALSE(bannerShown());
    EXPECT_EQ(UserDefaults::standard().integer(MainLeftController::bannerUpdateTimeKey), 100);
    // Two clicks collapse and expand the panel. Without a closed banner this would bring the area
    // back, as CollapseAndExpand shows.
    left->openBtn()->click();
    left->openBtn()->click();
    EXPECT_FALSE(bannerShown());  // expanding does not bring a closed banner back

    // Next launch, same file: still closed.
    launch()->updateBanner(parsed(bannerFile(100, url, link)));
    EXPECT_FALSE(bannerShown());
    EXPECT_TRUE(left->isCloseBanner());

    // A new banner: shown again, with the picture downloaded afresh.
    left->updateBanner(parsed(bannerFile(200, url, link)));
    EXPECT_TRUE(bannerShown());
    EXPECT_FALSE(left->isCloseBanner());
    // The address is the same as before, so a second request proves that the new update time
    // bypasses the cached picture.
    ASSERT_TRUE(processEventsUntil([&] { return pictureRequests() == 2 && !left->bannerImageView()->image().isNull(); }));
    // This key is separate from the one written on closing: it follows the banner last loaded,
    // whether or not the user closed it.
    EXPECT_EQ(UserDefaults::standard().integer(MainLeftController::bannerReloadUpdateTimeKey), 200);

    // The same banner again may use the cached picture.
    launch()->updateBanner(parsed(bannerFile(200, url, link)));
    ASSERT_TRUE(processEventsUntil([&] { return !left->bannerImageView()->image().isNull(); }));
    // A needless download would take a moment to reach the service, so the count is read only
    // after waiting.
    settle();
    EXPECT_EQ(pictureRequests(), 2);
}

TEST_F(MainLeftControllerTest, BannerLinkOpensOnlySafeAddresses) {
    launch();
    // The scheme decides: https opens, http opens only while the service itself uses http, and the
    // rest is refused. "offer" parses as a relative address and has no scheme at all.
    struct Case {
        const char* name;
        QString origin;  // the service's own origin (http only in a test build)
        QString link;
        bool opens;
    } cases[] = {
        {"https", service->origin(), "https://example.com/offer", true},
        {"http while the service is http", service->origin(), "http://example.com/offer", true},
        {"http while the service is https", "https://127.0.0.1:9", "http://example.com/offer", false},
        {"script", service->origin(), "javascript:alert(1)", false},
        {"local file", service->origin(), "file:///etc/passwd", false},
        {"not an address", service->origin(), "offer", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig::setTestOrigin(c.origin);
        browser.clear();
        // The empty picture address keeps downloads out of this test. The update time stays 300
        // throughout, so the button must follow the latest link even when the time has not
        // changed.
        left->updateBanner(parsed(bannerFile(300, QString(), c.link)));
        left->bannerOpenBtn()->click();
        // The fixture's opener records addresses instead of starting a browser, so a refused link
        // shows as an empty list.
        EXPECT_EQ(browser, c.opens ? QList<QUrl>{QUrl(c.link)} : QList<QUrl>{});
    }
    // The origin is a global setting and the last case leaves its own value there, so it is put
    // back.
    AppConfig::setTestOrigin(service->origin());
}

TEST_F(MainLeftControllerTest, Screenshots) {
    storeStatus(AuthManagerStatus::main);
    auto* controller = new MainController;
    window->setContentViewController(controller);
    drainEvents();
    // The panel here belongs to the MainController, so `left` must stay null or TearDown would
    // delete something it does not own.
    left = nullptr;
    MainLeftController* panel = controller->mainLeftController();
    NotificationCenter::defaultCenter().post("LeftVCBannerReload");
    // The banner picture comes over the network; grabbing earlier could save an image without it.
    ASSERT_TRUE(processEventsUntil([&] { return !panel->bannerImageView()->image().isNull(); }, 10000));
    Scheduler::shared().advance(1);
    ASSERT_TRUE(panel->view()->grab().save(screenshotPath("left-navigation-open")));
    ASSERT_TRUE(window->grab().save(screenshotPath("main-window-frame")));
    panel->openBtn()->click();
    Scheduler::shared().advance(1);
    EXPECT_EQ(panel->view()->width(), 77);
    ASSERT_TRUE(panel->view()->grab().save(screenshotPath("left-navigation-closed")));
    // Only missing names containing "main_" fail the test, though the message lists every missing
    // one.
    EXPECT_TRUE(Image::missingNames().filter("main_").isEmpty()) << Image::missingNames().join(", ").toStdString();
}
