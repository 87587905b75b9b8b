// The top bar's activity banner: its faces, the automatic opening and its flags, the reward's
// count-down, the 120-second reload and the banner click.
#include "MainFrameFixture.h"
#include "MainTopView.h"
#include "UserDefaults.h"

#include <QJsonDocument>

namespace {
// The conf entry and every join record carry this same id, so a record built here belongs to the
// activity that activity() describes, whatever type that activity is given.
constexpr qint64 confId = 77;

// A total of 1 or more stands for a reward already claimed in these tests, and 0 for an invitation
// still in progress.
QJsonObject joinRecord(qint64 total, const QString& extendData, const QJsonArray& props = {}) {
    return {{"id", confId}, {"total", total}, {"extendData", extendData}, {"props", props}};
}

// extendData travels as a string that itself holds JSON, not as a nested object, so the document
// is turned to text here. A count of 0 still writes an empty inviteUsers array.
QString invited(int count) {
    QJsonArray users;
    for (int i = 0; i < count; ++i)
        users.append(QJsonObject{{"userId", 20000 + i}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"selfCode", "ZV7K2Q"}, {"inviteUsers", users}}).toJson());
}

// The reward's count goes under key 61 and its expiry under 9001. A nullopt leaves the entry out
// altogether, which is a different case from a value of 0. The entry with key 5 comes first, so a
// reader that takes props by position instead of by key fails.
QJsonArray rewardProps(std::optional<qint64> count, std::optional<qint64> expiry) {
    QJsonArray props{QJsonObject{{"key", 5}, {"value", 1}}};
    if (count)
        props.append(QJsonObject{{"key", 61}, {"value", *count}});
    if (expiry)
        props.append(QJsonObject{{"key", 9001}, {"value", *expiry}});
    return props;
}

// An activity reply: the invite activity ending at `endTs`, with these join records.
QJsonObject activity(qint64 endTs, const QJsonArray& joins = {}, qint64 type = inviteActivityType) {
    // The first aconfs entry has another type and an endTs of 0. The activity must therefore be
    // found by type: taking the first entry would make it look long ended.
    return {{"aconfs", QJsonArray{QJsonObject{{"type", 1}, {"endTs", 0}}, QJsonObject{{"type", type}, {"endTs", endTs}}}},
            {"confs", QJsonArray{QJsonObject{{"id", confId}, {"type", type}}}},
            {"joinInfo", joins}};
}
}  // namespace

class ActivityBannerTest : public MainFrameFixture {
protected:
    void SetUp() override {
        MainFrameFixture::SetUp();
        signInAs(uid);
        top = make<MainTopView>();
        top->setParent(content());
        Anchors(top).leading().trailing().top(nullptr, 20).height(55);
        top->show();
    }
    void setModel(const QJsonObject& data) { top->setActivityLoadModel(CustomActivityLoadModel::fromData(QJsonValue(data))); }
    // Each flag is either written or removed, so the result does not depend on what was stored
    // before. The first flag stops the dialog from opening by itself; the second moves the banner
    // from the teaser on to the progress face. Both keys begin with the uid, so they count for
    // that user only.
    void setFlags(bool autoOpened, bool clickOpened) {
        auto& defaults = UserDefaults::standard();
        autoOpened ? defaults.setString(uid + "-userActivityKey", "userActivityValues") : defaults.remove(uid + "-userActivityKey");
        clickOpened ? defaults.setString(uid + "-userActivityKeyClick", "userActivityKeyClick")
                    : defaults.remove(uid + "-userActivityKeyClick");
    }
    // Which face shows: "hidden", "teaser", "progress" or "claimed".
    QString face() const {
        // isHidden() tells whether the view itself was hidden, not whether it can be seen on
        // screen. The outer view is asked first, since the inner faces may keep their own state
        // while the whole banner is hidden.
        if (top->activityView()->isHidden())
            return "hidden";
        QStringList shown;
        if (!top->activityFristView()->isHidden())
            shown << "teaser";
        if (!top->activityLastView()->isHidden())
            shown << "progress";
        if (!top->activitySucessView()->isHidden())
            shown << "claimed";
        // Two faces showing at once give a text such as "teaser+progress", and none gives an empty
        // one, so both mistakes fail the comparison with a single name.
        return shown.join("+");
    }
    QStringList dots() const {
        QStringList names;
        for (ImageView* dot : top->selfCodeImageViews())
            names << (dot->imageName() == "main_activitSelect_icon" ? "on" : "off");
        return names;
    }
    void serveActivity(const QJsonObject& data) {
        service->control("fault", {{"path", loadPath}, {"data", data}});
    }

    const QString uid = "10001";
    const QString loadPath = "/api/activity/aiActivityLoad";
    MainTopView* top = nullptr;
};

TEST_F(ActivityBannerTest, FacesFollowTheReply) {
    // With both flags set, no dialog opens and the teaser does not take the place of the progress
    // face, so the face depends on the reply alone.
    setFlags(true, true);
    // The two time limits differ at the boundary. An activity with endTs equal to start still
    // shows, and start - 1 hides it; a reward whose expiry equals start already counts as expired.
    struct Case {
        const char* name;
        QJsonObject data;
        QString face;
        QStringList dots = {};  // empty: not checked
        std::pair<bool, bool> bars = {false, false};
    } cases[] = {
        {"no invite activity", activity(start + 60, {}, 99), "hidden"},
        {"ended a second ago", activity(start - 1, {joinRecord(0, invited(1))}), "hidden"},
        {"ends this second", activity(start, {joinRecord(0, invited(0))}), "progress", {"off", "off", "off"}},
        {"one friend", activity(start + 60, {joinRecord(0, invited(1))}), "progress", {"on", "off", "off"}},
        {"two friends", activity(start + 60, {joinRecord(0, invited(2))}), "progress", {"on", "on", "off"}, {true, false}},
        {"three friends", activity(start + 60, {joinRecord(0, invited(3))}), "progress", {"on", "on", "on"}, {true, true}},
        {"extendData not JSON", activity(start + 60, {joinRecord(0, "{not json")}), "progress", {"off", "off", "off"}},
        {"claimed", activity(start + 60, {joinRecord(1, invited(3), rewardProps(1, start + 90061))}), "claimed"},
        {"claimed, count 0", activity(start + 60, {joinRecord(1, invited(3), rewardProps(0, start + 100))}), "hidden"},
        {"claimed, no count", activity(start + 60, {joinRecord(1, invited(3), rewardProps(std::nullopt, start + 100))}), "hidden"},
        {"claimed, no expiry", activity(start + 60, {joinRecord(1, invited(3), rewardProps(1, std::nullopt))}), "hidden"},
        {"claimed, expired", activity(start + 60, {joinRecord(1, invited(3), rewardProps(1, start))}), "hidden"},
    };
    // One view takes all the replies in turn, so each case also checks that nothing is left over
    // from the one before, such as the claimed background after a claimed reward.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setModel(c.data);
        EXPECT_EQ(face(), c.face);
        // An empty list skips the bars as well as the dots. Each bar joins two lit dots: two
        // friends show the first bar, three show both.
        if (!c.dots.isEmpty()) {
            EXPECT_EQ(dots(), c.dots);
            EXPECT_EQ(!top->selfCodeLineView1()->isHidden(), c.bars.first);
            EXPECT_EQ(!top->selfCodeLineView2()->isHidden(), c.bars.second);
        }
        // Asked of the inner view rather than face(), because a hidden banner still has a
        // background and a width, and they must agree with the inner view's state.
        const bool claimed = !top->activitySucessView()->isHidden();
        EXPECT_EQ(top->activityBgImageView()->imageName(), claimed ? "main_activityTopBg1_icon" : "main_activityTopBg_icon");
        // The width is only settled by a layout pass, so it must run before the width is read.
        layoutIfNeeded(top);
        EXPECT_EQ(top->activityBgImageView()->width(), claimed ? 195 : 228);
        EXPECT_EQ(top->isExpiryCountdownRunning(), c.face == "claimed");
    }
    EXPECT_TRUE(shownDialogs<ActivityAlertView>().isEmpty());

    // Without a join record the teaser goes and the other faces stay as they were.
    setModel(activity(start + 60, {joinRecord(0, invited(1))}));
    setModel(activity(start + 60));
    EXPECT_EQ(face(), "progress");
}

// The text is days, hours, minutes and seconds: 90061 = 86400 + 3600 + 60 + 1 gives 01:01:01:01.
// Days are padded to two digits but not cut, so 8640000 seconds give 100 days.
TEST_F(ActivityBannerTest, RewardCountsDownAndHides) {
    struct Case {
        qint64 seconds;
        const char* text;
    } cases[] = {{90061, "01:01:01:01"}, {863999, "09:23:59:59"}, {864000, "10:00:00:00"}, {8640000, "100:00:00:00"}, {0, "00:00:00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(MainTopView::expiryText(c.seconds), QString("Expire in  ") + c.text);

    setFlags(true, true);
    // The activity itself runs for 600 seconds, so only the reward's expiry, two seconds away, can
    // hide the banner here.
    setModel(activity(start + 600, {joinRecord(1, invited(3), rewardProps(1, start + 2))}));
    EXPECT_EQ(top->activitySucessTextField()->text(), "Expire in  00:00:00:02");
    Scheduler::shared().advance(1);
    EXPECT_EQ(top->activitySucessTextField()->text(), "Expire in  00:00:00:01");
    Scheduler::shared().advance(1);
    EXPECT_EQ(top->activitySucessTextField()->text(), "Expire in  00:00:00:00");
    // Zero stays on screen for a full second. The banner hides on the third tick, not when the
    // text reaches zero.
    EXPECT_EQ(face(), "claimed");
    Scheduler::shared().advance(1);
    EXPECT_EQ(face(), "hidden");
    EXPECT_FALSE(top->isExpiryCountdownRunning());
}

TEST_F(ActivityBannerTest, OpensByItselfOncePerUser) {
    const QJsonObject running = activity(start + 600, {joinRecord(0, invited(1))});
    setModel(running);
    // One friend has joined, yet the teaser shows, because the click flag is missing.
    EXPECT_EQ(face(), "teaser");
    ASSERT_EQ(shownDialogs<ActivityAlertView>().size(), 1);

    // Mended: while it is open, a reload that still finds the activity opens no second copy.
    setModel(running);
    EXPECT_EQ(shownDialogs<ActivityAlertView>().size(), 1);

    shownDialogs<ActivityAlertView>().first()->dismiss();
    // Closing a dialog that opened by itself leaves only the automatic flag. The click flag comes
    // from closing one that a click on the banner opened.
    EXPECT_EQ(UserDefaults::standard().string(uid + "-userActivityKey"), "userActivityValues");
    EXPECT_FALSE(UserDefaults::standard().contains(uid + "-userActivityKeyClick"));
    EXPECT_EQ(face(), "teaser");  // the dialog's model came back; the click flag is still missing
    setModel(running);
    EXPECT_TRUE(shownDialogs<ActivityAlertView>().isEmpty());

    // Another user sees it open by itself again.
    signInAs("20002");
    // The flag just stored is under the first user's uid, so it does not hold the dialog back for
    // this one.
    setModel(running);
    EXPECT_EQ(shownDialogs<ActivityAlertView>().size(), 1);
}

TEST_F(ActivityBannerTest, WithoutUidNoFlagIsWritten) {
    signInAs(QString());
    const QJsonObject running = activity(start + 600, {joinRecord(0, invited(1))});
    setModel(running);
    ASSERT_EQ(shownDialogs<ActivityAlertView>().size(), 1);
    // With no flag to hold it back, a model handed back on closing would open the dialog again at
    // once.
    shownDialogs<ActivityAlertView>().first()->dismiss();
    EXPECT_TRUE(shownDialogs<ActivityAlertView>().isEmpty());  // closing hands nothing back
    setModel(running);
    EXPECT_EQ(shownDialogs<ActivityAlertView>().size(), 1);
    // With an empty uid the keys would shrink to these bare suffixes, shared by everyone without a
    // uid.
    for (const char* suffix : {"-userActivityKey", "-userActivityKeyClick"})
        EXPECT_FALSE(UserDefaults::standard().contains(suffix));
}

TEST_F(ActivityBannerTest, ReloadsOnThe121stTickUntilALoadFails) {
    setFlags(true, true);
    serveActivity(activity(start + 100000, {joinRecord(0, invited(2))}));
    NotificationCenter::defaultCenter().post("UpdataActivity");
    ASSERT_TRUE(waitForRequests(loadPath, 1));
    // The request shows in the service's log before the view has handled the reply. The clock may
    // move only once the reload is scheduled, or the 121 seconds would be counted from the wrong
    // moment.
    ASSERT_TRUE(processEventsUntil([&] { return top->isReloadScheduled(); }));
    EXPECT_EQ(face(), "progress");
    const QJsonObject query = lastRequestTo(loadPath);
    EXPECT_TRUE(query.value("query").toString().contains("2031")) << query.value("query").toString().toStdString();
    EXPECT_TRUE(query.value("query").toString().contains("reloadAll=1")) << query.value("query").toString().toStdString();

    // An unchanged run count over 120 seconds shows that the wait is a single scheduled run, not a
    // tick every second.
    const quint64 runs = Scheduler::shared().runCount();
    Scheduler::shared().advance(120);
    // Gives a reload sent too early the time to reach the service, so that the count of 1 means
    // something.
    settle();
    EXPECT_EQ(requestsTo(loadPath), 1);
    EXPECT_EQ(Scheduler::shared().runCount(), runs) << "the count wakes nobody before the reload";
    Scheduler::shared().advance(1);
    ASSERT_TRUE(waitForRequests(loadPath, 2));

    // A failed reload schedules nothing more; the banner stays as it was.
    ASSERT_TRUE(processEventsUntil([&] { return top->isReloadScheduled(); }));
    service->control("fault", {{"path", loadPath}, {"code", 500}, {"msg", "down"}});
    Scheduler::shared().advance(121);
    ASSERT_TRUE(waitForRequests(loadPath, 3));
    // Here something must not happen, so there is no condition to wait for; the failed reply has
    // to be handled before the checks.
    settle();
    EXPECT_FALSE(top->isReloadScheduled());
    EXPECT_EQ(face(), "progress");
    // Almost five reload periods pass, so a reload still pending would show up as a fourth
    // request.
    Scheduler::shared().advance(600);
    settle();
    EXPECT_EQ(requestsTo(loadPath), 3);

    // "UpdataActivity" starts it again; a reply without the activity hides the banner and stops it.
    serveActivity(activity(start + 100000, {}, 99));
    NotificationCenter::defaultCenter().post("UpdataActivity");
    ASSERT_TRUE(waitForRequests(loadPath, 4));
    ASSERT_TRUE(processEventsUntil([&] { return face() == "hidden"; }));
    EXPECT_FALSE(top->isReloadScheduled());
}

TEST_F(ActivityBannerTest, ClickReloadsAndOpensOnlyWhileTheActivityRuns) {
    // The automatic flag is set, so any dialog in this test comes from a click; the click flag is
    // missing, so the banner starts as the teaser.
    setFlags(true, false);
    serveActivity(activity(start + 100000, {joinRecord(0, invited(1))}));
    top->loadActivity();
    ASSERT_TRUE(processEventsUntil([&] { return face() == "teaser"; }));
    EXPECT_TRUE(shownDialogs<ActivityAlertView>().isEmpty());

    top->activityBtn()->click();
    EXPECT_FALSE(top->activityBtn()->isEnabled());
    top->activityBtn()->click();  // ignored while disabled
    ASSERT_TRUE(processEventsUntil([&] { return shownDialogs<ActivityAlertView>().size() == 1; }));
    // One request from loadActivity() and one from the first click; the second click added none.
    EXPECT_EQ(requestsTo(loadPath), 2);
    // The button is enabled again by the virtual clock, which does not move by itself. Without
    // this step the later click would be ignored too.
    Scheduler::shared().advance(1.0);
    EXPECT_TRUE(top->activityBtn()->isEnabled());

    shownDialogs<ActivityAlertView>().first()->dismiss();
    EXPECT_EQ(UserDefaults::standard().string(uid + "-userActivityKeyClick"), "userActivityKeyClick");
    EXPECT_EQ(face(), "progress");

    // The activity is gone by the time of the click: no dialog, and the banner hides.
    serveActivity(activity(start + 100000, {}, 99));
    top->activityBtn()->click();
    ASSERT_TRUE(waitForRequests(loadPath, 3));
    ASSERT_TRUE(processEventsUntil([&] { return face() == "hidden"; }));
    EXPECT_TRUE(shownDialogs<ActivityAlertView>().isEmpty());
}

// After a join the dialog reloads the activity and posts "UpdataActivity", on which the banner
// reloads too: both take the one reply, so the activity is asked for once.
TEST_F(ActivityBannerTest, AJoinReloadsTheActivityOnceForDialogAndBanner) {
    // Without the automatic flag the first load opens the dialog by itself, so no click adds a
    // request to the count.
    setFlags(false, false);
    top->loadActivity();
    ASSERT_TRUE(processEventsUntil([&] { return shownDialogs<ActivityAlertView>().size() == 1; }));
    ActivityAlertView* dialog = shownDialogs<ActivityAlertView>().first();
    const int loads = requestsTo(loadPath);
    dialog->codeTextField()->setText("FRIEND1");
    QTest::mouseClick(dialog->verifyCodeBtn(), Qt::LeftButton);
    // Any link in the chain may be absent until the reply has arrived. An empty string then stands
    // for no code yet, which lets the wait below poll safely.
    auto parentCode = [](const std::shared_ptr<CustomActivityLoadModel>& model) {
        const auto record = model ? model->inviteJoinRecord() : nullptr;
        const auto values = record ? record->extendValues() : nullptr;
        return values ? values->parentCode.value_or(QString()) : QString();
    };
    ASSERT_TRUE(processEventsUntil([&] { return parentCode(top->activityLoadModel()) == "FRIEND1"; }));
    EXPECT_EQ(parentCode(dialog->activityLoadModel()), "FRIEND1");
    // The condition never holds, so this simply runs the event loop for 300 ms, in which a second
    // request would reach the log and be counted.
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(requestsTo(loadPath) - loads, 1);
    EXPECT_TRUE(top->isReloadScheduled());
}

TEST_F(ActivityBannerTest, Screenshots) {
    // The claimed case has 3 days, 7 hours and 125 seconds left, so the picture should read
    // 03:07:02:05.
    struct Case {
        const char* name;
        QJsonObject data;
    } cases[] = {
        {"activity-banner-progress", activity(start + 600, {joinRecord(0, invited(2))})},
        {"activity-banner-claimed", activity(start + 600, {joinRecord(1, invited(3), rewardProps(1, start + 3 * 86400 + 7 * 3600 + 125))})},
    };
    // The teaser needs the click flag missing, while the automatic flag keeps the dialog from
    // opening over it. Both are set afterwards for the other two faces.
    setFlags(true, false);
    setModel(activity(start + 600, {joinRecord(0, invited(2))}));
    layoutIfNeeded(top);
    ASSERT_TRUE(top->grab().save(screenshotPath("activity-banner-teaser")));
    setFlags(true, true);
    for (const Case& c : cases) {
        setModel(c.data);
        layoutIfNeeded(top);
        ASSERT_TRUE(top->grab().save(screenshotPath(c.name)));
    }
    // Only names containing main_activ count here, so an image missing elsewhere in the window
    // does not fail this test.
    EXPECT_TRUE(Image::missingNames().filter("main_activ").isEmpty()) << Image::missingNames().join(", ").toStdString();
}
