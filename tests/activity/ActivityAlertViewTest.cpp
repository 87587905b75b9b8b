// The activity dialog: the state it derives from the service's reply, its buttons and the
// requests they send, verifying a friend's code, the claim, and copying the share text.
#include "ActivityAlertView.h"
#include "ActivityRequests.h"
#include "ActivityRuleAlertView.h"
#include "ActivitySucessAlertView.h"
#include "AppConfig.h"
#include "Colors.h"
#include "Toast.h"
#include "library/MainFrameFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>

class ActivityAlertViewTest : public MainFrameFixture {
protected:
    void SetUp() override {
        MainFrameFixture::SetUp();
        signInAs("10001");
        // The stand-in runs on the real clock; the activity ends two weeks after the virtual now.
        service->control("activity", {{"endTs", start + 14 * 86400}});
        QGuiApplication::clipboard()->clear();
        NotificationCenter::defaultCenter().addObserver(&observer, "UpdataActivity", [this](const QVariant&) { ++updates; });
    }
    // The service's own activity reply, as the top bar hands it over.
    std::shared_ptr<CustomActivityLoadModel> serviceModel() {
        std::shared_ptr<CustomActivityLoadModel> model;
        ActivityRequests::load([&](std::shared_ptr<CustomActivityLoadModel> m) { model = m ? m : std::make_shared<CustomActivityLoadModel>(); });
        processEventsUntil([&] { return model != nullptr; });
        return model;
    }
    ActivityAlertView* openDialog(std::shared_ptr<CustomActivityLoadModel> model) {
        auto* dialog = make<ActivityAlertView>();
        dialog->setActivityLoadModel(std::move(model));
        dialog->clickTouchMissClosure = [this, dialog] {
            ++dismissals;
            handedBack = dialog->activityLoadModel();
        };
        dialog->show();
        return dialog;
    }
    int sentRequests() { return requestsTo(joinPath) + requestsTo(loadPath) + requestsTo(redeemPath); }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }

    QObject observer;
    int updates = 0;
    int dismissals = 0;
    std::shared_ptr<CustomActivityLoadModel> handedBack;
    const QString joinPath = "/api/activity/aiActivityJoin";
    const QString loadPath = "/api/activity/aiActivityLoad";
    const QString redeemPath = "/api/activity/aiActivityRedeem";
};

// Each service answer → the face, the texts and pictures, and what the status button does.
TEST_F(ActivityAlertViewTest, StateTable) {
    enum class Does { nothing, copies, claims };
    struct Case {
        const char* name;
        QJsonObject activity;
        ActivityStatus status;
        const char* label;
        bool activeFace;
        int dotsDone;
        bool complete;  // step marker 1 and the coupon in their done look
        const char* selfCode;
        Does does;
    } cases[] = {
        {"gameOver", {{"endTs", start - 1}, {"invitees", 1}}, ActivityStatus::gameOver, "Event Ended", false, 1, false, "ZV7K2Q", Does::nothing},
        {"share", {{"invitees", 2}}, ActivityStatus::share, "Share Now", true, 2, false, "ZV7K2Q", Does::copies},
        {"share, ending this second", {{"endTs", "now"}}, ActivityStatus::share, "Share Now", true, 0, false, "ZV7K2Q", Does::copies},
        {"share, four friends", {{"invitees", 4}}, ActivityStatus::share, "Share Now", true, 3, false, "ZV7K2Q", Does::copies},
        {"haveReceive", {{"invitees", 3}, {"claimed", true}}, ActivityStatus::haveReceive, "Claimed", false, 3, true, "ZV7K2Q", Does::nothing},
        {"receive", {{"invitees", 3}}, ActivityStatus::receive, "Claim Now", true, 3, true, "ZV7K2Q", Does::claims},
        {"waitShare", {{"selfCode", ""}}, ActivityStatus::waitShare, "Share Now", false, 0, false, "", Does::nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service->control("activity", {{"endTs", start + 86400}, {"invitees", 0}, {"claimed", false}, {"selfCode", "ZV7K2Q"}});
        QJsonObject activity = c.activity;
        if (activity.value("endTs") == "now")
            activity["endTs"] = WallClock::now();
        service->control("activity", activity);
        ActivityAlertView* dialog = openDialog(serviceModel());
        Scheduler::shared().advance(1);
        EXPECT_EQ(dialog->activityStatus(), c.status);
        EXPECT_EQ(dialog->statusTextField()->text(), c.label);
        EXPECT_EQ(!dialog->statusImageView()->isHidden(), c.activeFace);
        EXPECT_EQ(dialog->statusView()->layerBackgroundColor(), QColor("#BFBDC5"));
        EXPECT_EQ(dialog->selfCodeTextField()->text(), c.selfCode);
        for (int step = 1; step <= 3; ++step)
            EXPECT_EQ(dialog->selfCodeImageView(step)->imageName(),
                      step <= c.dotsDone ? "main_activitSelect_icon" : "main_activitUnSelect_icon") << step;
        EXPECT_EQ(!dialog->selfCodeLineView1()->isHidden(), c.dotsDone >= 2);
        EXPECT_EQ(!dialog->selfCodeLineView2()->isHidden(), c.dotsDone >= 3);
        EXPECT_EQ(dialog->proImageView1()->imageName(), c.complete ? "main_activityPro_icon" : "main_activityPro1_icon");
        EXPECT_EQ(dialog->selfCodeStatusImageView()->imageName(),
                  c.complete ? "main_activityQuan_icon" : "main_activityQuanN_icon");
        EXPECT_EQ(dialog->proImageView2()->imageName(), "main_activityPro1_icon");
        ASSERT_TRUE(window->grab().save(screenshotPath(QString("activity-dialog-") + c.name)));

        QGuiApplication::clipboard()->clear();
        const int sent = sentRequests();
        QTest::mouseClick(dialog->statusBtn(), Qt::LeftButton);
        if (c.does == Does::claims) {
            ASSERT_TRUE(waitForRequests(redeemPath, 1));
            EXPECT_EQ(lastRequestTo(redeemPath).value("json").toObject(), QJsonObject({{"activityId", 77}}));
            ASSERT_TRUE(processEventsUntil([&] { return !shownDialogs<ActivitySucessAlertView>().isEmpty(); }));
            shownDialogs<ActivitySucessAlertView>().first()->dismiss();
        } else {
            settle();
            EXPECT_EQ(sentRequests(), sent);
            EXPECT_EQ(clipboard(), c.does == Does::copies ? ActivityAlertView::shareText(c.selfCode) : QString());
        }
        if (dialog = shownDialogs<ActivityAlertView>().value(0); dialog)
            dialog->dismiss();
        drainEvents();
    }
}

// Replies the service does not send on its own: each decides from the first rule that holds.
TEST_F(ActivityAlertViewTest, DerivedStateEdgeCases) {
    const QString extend = R"({"selfCode":"S1","parentCode":"","inviteUsers":[{"userId":1}]})";
    auto reply = [&](const QJsonValue& endTs, const QJsonValue& total, const QString& extendData) {
        QJsonObject conf{{"type", 2031}};
        if (!endTs.isNull())
            conf.insert("endTs", endTs);
        QJsonObject join{{"id", 77}, {"extendData", extendData}};
        if (!total.isNull())
            join.insert("total", total);
        return CustomActivityLoadModel::fromData(QJsonObject{
            {"aconfs", QJsonArray{QJsonObject{{"type", 9}}, conf}},
            {"confs", QJsonArray{QJsonObject{{"id", 77}, {"type", 2031}}, QJsonObject{{"id", 78}, {"type", 2031}}}},
            {"joinInfo", QJsonArray{QJsonObject{{"id", 78}}, join}}});
    };
    struct Case {
        const char* name;
        std::shared_ptr<CustomActivityLoadModel> model;
        std::optional<ActivityStatus> status;
        const char* selfCode;
    } cases[] = {
        {"claimed with one friend", reply(start + 5, 1, extend), ActivityStatus::haveReceive, "S1"},
        {"total 2", reply(start + 5, 2, extend), ActivityStatus::share, "S1"},
        {"no end time", reply(QJsonValue(), 0, extend), std::nullopt, "S1"},
        {"extendData not JSON", reply(start + 5, 0, "{oops"), ActivityStatus::waitShare, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActivityAlertView* dialog = make<ActivityAlertView>();
        dialog->setActivityLoadModel(c.model);
        EXPECT_EQ(dialog->activityStatus(), c.status);
        EXPECT_EQ(dialog->selfCodeTextField()->text(), c.selfCode);
        EXPECT_EQ(dialog->statusImageView()->isHidden(), c.status && c.status != ActivityStatus::share);
        delete dialog;
    }

    // A reply without the invite schedule leaves a new dialog empty: no codes, no label, active face.
    ActivityAlertView* dialog = make<ActivityAlertView>();
    auto model = reply(start + 5, 0, extend);
    model->aconfs->removeLast();
    dialog->setActivityLoadModel(model);
    EXPECT_FALSE(dialog->joinInfoModel());
    EXPECT_FALSE(dialog->activityStatus());
    EXPECT_TRUE(dialog->statusTextField()->text().isEmpty());
    EXPECT_FALSE(dialog->statusImageView()->isHidden());
    EXPECT_TRUE(dialog->proImageView1()->imageName().isEmpty());
    delete dialog;
}

TEST_F(ActivityAlertViewTest, VerifyingACode) {
    ActivityAlertView* dialog = openDialog(serviceModel());
    EXPECT_EQ(requestsTo(loadPath), 1);  // opening it loads nothing more
    EXPECT_TRUE(dialog->statusCodeTextField()->isHidden());

    // The button is grey while the field is empty, blue once it holds text; empty sends nothing.
    EXPECT_EQ(dialog->verifyCodeBtn()->layerBackgroundColor(), hexColor("#94919E", 0.6));
    QTest::keyClicks(dialog->codeTextField(), "ab");
    EXPECT_EQ(dialog->verifyCodeBtn()->layerBackgroundColor(), QColor("#4D58FE"));
    dialog->codeTextField()->clear();
    EXPECT_EQ(dialog->verifyCodeBtn()->layerBackgroundColor(), hexColor("#94919E", 0.6));
    QTest::mouseClick(dialog->verifyCodeBtn(), Qt::LeftButton);
    settle();
    EXPECT_EQ(requestsTo(joinPath), 0);

    // A refused code: the service's message in red; the code went as typed.
    dialog->codeTextField()->setText(" nope ");
    QTest::mouseClick(dialog->verifyCodeBtn(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !dialog->statusCodeTextField()->isHidden(); }));
    EXPECT_EQ(lastRequestTo(joinPath).value("json").toObject(), QJsonObject({{"activityId", 77}, {"extendData", " nope "}}));
    EXPECT_EQ(dialog->statusCodeTextField()->text(), "Invalid invitation code");
    EXPECT_EQ(dialog->statusCodeTextField()->textColor(), QColor("#E94F4F"));
    EXPECT_EQ(dialog->statusCodeImageView()->imageName(), "main_activityError_icon");
    EXPECT_EQ(updates, 0);
    Scheduler::shared().advance(1);
    ASSERT_TRUE(window->grab().save(screenshotPath("activity-dialog-verify-refused")));

    // An accepted code: green line, then the dialog reloads the activity and says so; the
    // verified code locks the field.
    dialog->codeTextField()->setText("FRIEND1");
    QTest::mouseClick(dialog->verifyCodeBtn(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return updates == 1; }));
    EXPECT_EQ(requestsTo(loadPath), 2);
    EXPECT_EQ(dialog->statusCodeTextField()->text(), "Verification is successful!");
    EXPECT_EQ(dialog->statusCodeTextField()->textColor(), QColor("#4CAF37"));
    EXPECT_EQ(dialog->statusCodeImageView()->imageName(), "main_activitySucess_icon");
    EXPECT_EQ(dialog->parentCode(), "FRIEND1");
    EXPECT_TRUE(dialog->codeTextField()->isReadOnly());
    EXPECT_EQ(dialog->verifyCodeBtn()->title(), "Verified");
    EXPECT_EQ(dialog->verifyCodeBtn()->layerBackgroundColor(), hexColor("#94919E", 0.6));
    EXPECT_EQ(dialog->proImageView2()->imageName(), "main_activityPro_icon");
    ASSERT_TRUE(window->grab().save(screenshotPath("activity-dialog-verified")));

    // Once a code is verified, no other is sent.
    dialog->codeTextField()->setText("FRIEND2");
    dialog->aiActivityJoin();
    settle();
    EXPECT_EQ(requestsTo(joinPath), 2);

    // Closing hands the reloaded model back.
    QTest::mouseClick(dialog->missBtn(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dismissals, 1);
    ASSERT_TRUE(handedBack);
    EXPECT_EQ(handedBack->inviteJoinRecord()->extendValues()->parentCode, "FRIEND1");
}

TEST_F(ActivityAlertViewTest, ReloadReplies) {
    ActivityAlertView* dialog = openDialog(serviceModel());
    struct Case {
        const char* name;
        QJsonObject fault;
        bool keepsModel;
        int posts;  // "UpdataActivity" posts it adds
    } cases[] = {
        {"the activity", {}, true, 1},
        {"no invite configuration", {{"data", QJsonObject{{"confs", QJsonArray{QJsonObject{{"id", 1}, {"type", 5}}}}}}}, false, 1},
        {"data not an object", {{"data", "x"}}, false, 1},
        {"failure", {{"code", 500}, {"msg", "down"}}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->setActivityLoadModel(serviceModel());
        service->control("faults/clear", {});
        if (!c.fault.isEmpty()) {
            QJsonObject fault = c.fault;
            fault.insert("path", loadPath);
            service->control("fault", fault);
        }
        const auto before = dialog->activityLoadModel();
        const int posted = updates, sent = requestsTo(loadPath);
        dialog->aiActivityLoad();
        ASSERT_TRUE(waitForRequests(loadPath, sent + 1));
        settle();
        EXPECT_EQ(updates - posted, c.posts);
        EXPECT_EQ(dialog->activityLoadModel() != nullptr, c.keepsModel);
        if (QString(c.name) == "failure") {
            EXPECT_EQ(dialog->activityLoadModel(), before);
        }
    }
}

// Loads asked for while one is under way, or while its reply is being handed out (the dialog's
// reload posts "UpdataActivity", on which the top bar loads), share its one request, and each
// caller gets the reply once. A caller's closure that is running when others join must stay where
// it is: this one is small enough to be stored inside the list of callers, and reads its captures
// after forty others have joined.
TEST_F(ActivityAlertViewTest, LoadsJoiningAReplyShareItEachOnce) {
    const int sent = requestsTo(loadPath);
    int first = 0, second = 0, joined = 0;
    ActivityRequests::load([count = &first, joiners = &joined](std::shared_ptr<CustomActivityLoadModel> model) {
        for (int i = 0; i < 40; ++i)
            ActivityRequests::load([joiners](std::shared_ptr<CustomActivityLoadModel> m) { *joiners += m != nullptr; });
        *count += model != nullptr;
    });
    ActivityRequests::load([&](std::shared_ptr<CustomActivityLoadModel> model) { second += model != nullptr; });
    ASSERT_TRUE(processEventsUntil([&] { return first > 0; }));
    settle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(joined, 40);
    EXPECT_EQ(requestsTo(loadPath), sent + 1);
}

TEST_F(ActivityAlertViewTest, ClaimingTheReward) {
    // Without a join record for the invite activity nothing is sent.
    service->control("activity", {{"joined", false}});
    ActivityAlertView* dialog = openDialog(serviceModel());
    dialog->aiActivityRedeem();
    settle();
    EXPECT_EQ(requestsTo(redeemPath), 0);
    dialog->dismiss();

    // Refused: the message as a toast, the dialog stays.
    service->control("activity", {{"joined", true}, {"invitees", 1}});
    dialog = openDialog(serviceModel());
    dialog->aiActivityRedeem();
    ASSERT_TRUE(waitForRequests(redeemPath, 1));
    ASSERT_TRUE(processEventsUntil([&] { return Toast::shared().msgLabel()->text() == "Invite three friends first"; }));
    EXPECT_TRUE(dialog->isShown());
    EXPECT_EQ(updates, 0);

    // Claimed: the dialog closes through its close callback, the reward popup opens and the
    // activity is reloaded.
    service->control("activity", {{"invitees", 3}});
    dialog->aiActivityRedeem();
    ASSERT_TRUE(processEventsUntil([&] { return updates == 1; }));
    EXPECT_EQ(lastRequestTo(redeemPath).value("json").toObject(), QJsonObject({{"activityId", 77}}));
    EXPECT_EQ(dismissals, 2);
    EXPECT_TRUE(shownDialogs<ActivityAlertView>().isEmpty());
    ASSERT_EQ(shownDialogs<ActivitySucessAlertView>().size(), 1);
    shownDialogs<ActivitySucessAlertView>().first()->dismiss();

    // A claim answered after the dialog has gone still posts, and opens no popup.
    service->control("activity", {{"claimed", false}});
    service->control("fault", {{"path", redeemPath}, {"delay", 0.3}});
    dialog = openDialog(serviceModel());
    dialog->aiActivityRedeem();
    dialog->dismiss();
    ASSERT_TRUE(processEventsUntil([&] { return updates == 2; }));
    EXPECT_TRUE(shownDialogs<ActivitySucessAlertView>().isEmpty());
}

TEST_F(ActivityAlertViewTest, CopyingTheShareText) {
    // The copy icon copies in every state, also where the face does nothing.
    service->control("activity", {{"endTs", start - 1}});
    ActivityAlertView* dialog = openDialog(serviceModel());
    ASSERT_EQ(dialog->activityStatus(), ActivityStatus::gameOver);
    QTest::mouseClick(dialog->selfCodeBtn(), Qt::LeftButton);
    EXPECT_EQ(clipboard(), "Try out ZorvaneAI: Free real-time AI voice changer, enter my code: ZV7K2Q to unlock your "
                           "next permanent voice for free! " + AppConfig::current().productSite);
    EXPECT_TRUE(processEventsUntil([] { return Toast::shared().msgLabel()->text() == "Code copied to clipboard."; }));
    dialog->dismiss();

    // An empty own code is copied as it is; an absent one copies nothing.
    service->control("activity", {{"endTs", start + 5}, {"selfCode", ""}});
    dialog = openDialog(serviceModel());
    QTest::mouseClick(dialog->selfCodeBtn(), Qt::LeftButton);
    EXPECT_EQ(clipboard(), ActivityAlertView::shareText(""));
    dialog->dismiss();
    QGuiApplication::clipboard()->setText("kept");
    dialog = openDialog(nullptr);
    QTest::mouseClick(dialog->selfCodeBtn(), Qt::LeftButton);
    QTest::mouseClick(dialog->statusBtn(), Qt::LeftButton);
    EXPECT_EQ(clipboard(), "kept");
}

TEST_F(ActivityAlertViewTest, LinksAndClosing) {
    ActivityAlertView* dialog = openDialog(serviceModel());
    Scheduler::shared().advance(1);

    QTest::mouseClick(dialog->getCodeBtn(), Qt::LeftButton);
    ASSERT_EQ(browser.size(), 1);
    EXPECT_EQ(browser.first(), QUrl(ActivityAlertView::communityURL()));

    // The rules open on top; their backdrop does not close them, their close button does,
    // and the activity dialog stays as it was.
    QTest::mouseClick(dialog->ruleBtn(), Qt::LeftButton);
    auto rules = shownDialogs<ActivityRuleAlertView>();
    ASSERT_EQ(rules.size(), 1);
    Scheduler::shared().advance(1);
    ASSERT_TRUE(window->grab().save(screenshotPath("activity-rules")));
    QTest::mouseClick(rules.first()->missBtn(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(rules.first()->isShown());
    QTest::mouseClick(rules.first()->closeBtn(), Qt::LeftButton);
    EXPECT_TRUE(shownDialogs<ActivityRuleAlertView>().isEmpty());
    EXPECT_TRUE(dialog->isShown());
    EXPECT_EQ(dismissals, 0);

    // A click inside the card does nothing; one on the backdrop closes.
    QTest::mouseClick(dialog->contentBtn(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(dialog->isShown());
    QTest::mouseClick(dialog->missBtn(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(dialog->isShown());
    EXPECT_EQ(dismissals, 1);
}
