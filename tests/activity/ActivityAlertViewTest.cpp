// The activity dialog's requests: verifying a friend's code, the reload after it, and the claim.
#include "ActivityAlertView.h"
#include "ActivityRequests.h"
#include "Toast.h"
#include "library/MainFrameFixture.h"

class ActivityAlertViewTest : public MainFrameFixture {
protected:
    void SetUp() override {
        MainFrameFixture::SetUp();
        signInAs("10001");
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
        dialog->clickTouchMissClosure = [this] { ++dismissals; };
        dialog->show();
        return dialog;
    }

    QObject observer;
    int updates = 0;
    int dismissals = 0;
    const QString joinPath = "/api/activity/aiActivityJoin";
    const QString loadPath = "/api/activity/aiActivityLoad";
    const QString redeemPath = "/api/activity/aiActivityRedeem";
};

TEST_F(ActivityAlertViewTest, VerifyingACode) {
    ActivityAlertView* dialog = openDialog(serviceModel());
    EXPECT_EQ(requestsTo(loadPath), 1);  // opening it loads nothing more
    EXPECT_TRUE(dialog->statusCodeTextField()->isHidden());

    // Nothing is sent without a code.
    dialog->verifyBtn()->click();
    settle();
    EXPECT_EQ(requestsTo(joinPath), 0);

    // A refused code: the service's message in red; the code went as typed.
    dialog->codeTextField()->setText(" nope ");
    dialog->verifyBtn()->click();
    ASSERT_TRUE(processEventsUntil([&] { return !dialog->statusCodeTextField()->isHidden(); }));
    EXPECT_EQ(lastRequestTo(joinPath).value("json").toObject(), QJsonObject({{"activityId", 77}, {"extendData", " nope "}}));
    EXPECT_EQ(dialog->statusCodeTextField()->text(), "Invalid invitation code");
    EXPECT_EQ(dialog->statusCodeTextField()->textColor(), QColor("#E94F4F"));
    EXPECT_EQ(dialog->statusCodeImageView()->imageName(), "main_activityError_icon");
    EXPECT_EQ(updates, 0);

    // An accepted code: green line, then the dialog reloads the activity and says so.
    dialog->codeTextField()->setText("FRIEND1");
    dialog->verifyBtn()->click();
    ASSERT_TRUE(processEventsUntil([&] { return updates == 1; }));
    EXPECT_EQ(dialog->statusCodeTextField()->text(), "Verification is successful!");
    EXPECT_EQ(dialog->statusCodeTextField()->textColor(), QColor("#4CAF37"));
    EXPECT_EQ(dialog->statusCodeImageView()->imageName(), "main_activitySucess_icon");
    EXPECT_EQ(dialog->parentCode(), "FRIEND1");

    // Once a code is verified, no other is sent.
    dialog->codeTextField()->setText("FRIEND2");
    dialog->aiActivityJoin();
    settle();
    EXPECT_EQ(requestsTo(joinPath), 2);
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

    // Claimed: the dialog closes through its close callback and the activity is reloaded.
    service->control("activity", {{"invitees", 3}});
    dialog->aiActivityRedeem();
    ASSERT_TRUE(processEventsUntil([&] { return updates == 1; }));
    EXPECT_EQ(lastRequestTo(redeemPath).value("json").toObject(), QJsonObject({{"activityId", 77}}));
    EXPECT_EQ(dismissals, 2);
    EXPECT_TRUE(shownDialogs<ActivityAlertView>().isEmpty());
}

TEST_F(ActivityAlertViewTest, Screenshot) {
    ActivityAlertView* dialog = openDialog(serviceModel());
    dialog->codeTextField()->setText("nope");
    dialog->verifyBtn()->click();
    ASSERT_TRUE(processEventsUntil([&] { return !dialog->statusCodeTextField()->isHidden(); }));
    Scheduler::shared().advance(1);
    ASSERT_TRUE(window->grab().save(screenshotPath("activity-dialog")));
}
