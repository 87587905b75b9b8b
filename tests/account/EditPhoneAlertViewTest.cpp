// The phone dialog: the code to the stored number, the new number with its country code and
// its own code, the saved number, the required fields, and the service's refusals.
#include "AccountFixture.h"
#include "AccountForm.h"
#include "Colors.h"
#include "EditPhoneAlertView.h"
#include "MenuWindow.h"
#include "UserDefaults.h"

// Takes the dialog through its two steps: a code to the stored number, then a new number with a
// code of its own. The stored user, edited before the dialog opens, decides where it starts: with
// a number at step 0, without one at step 1. Codes are read back from the service, so the tests
// enter real ones, and lastBody shows what was sent. Countdowns are moved by advancing the
// scheduler rather than by waiting. The reload count runs through a whole test, across each dialog
// it opens.
class EditPhoneAlertViewTest : public AccountFixture {
protected:
    // The country list is loaded before a dialog is opened, because rowOf searches the menu
    // entries for a code. If the load times out, the fatal failure here keeps the test body from
    // running.
    void SetUp() override {
        AccountFixture::SetUp();
        bool loaded = false;
        AuthManager::shared().getCountryList([&] { loaded = true; });
        ASSERT_TRUE(processEventsUntil([&] { return loaded; }));
    }
    EditPhoneAlertView* openDialog() {
        auto* dialog = make<EditPhoneAlertView>();
        dialog->clickReloadClosure = [this] { ++reloads; };
        dialog->show();
        drainEvents();
        return dialog;
    }
    // The service returns its codes keyed by number; a number it sent no code to gives an empty
    // string.
    QString smsCode(const QString& mobile) { return service->control("smsCode").toObject().value(mobile).toString(); }
    // With no request recorded the index is -1, for which value returns an empty object, so the
    // comparison fails instead of crashing.
    QJsonObject lastBody(const QString& path) { return requestsTo(path).value(requestsTo(path).size() - 1).value("json").toObject(); }
    static bool red(View* box) { return AccountForm::hasErrorLook(box); }
    // The menu row of the entry with this code.
    static int rowOf(EditPhoneAlertView* dialog, const QString& code) {
        // The whole bracketed code is compared, so looking for 1 finds （+1） but not an entry such
        // as （+81）. Callers use the result directly as an index, so the code has to be in the
        // list.
        const auto& items = dialog->filterMenu()->items;
        for (int i = 0; i < items.size(); ++i)
            if (items[i].title.endsWith("（+" + code + "）"))
                return i;
        return -1;
    }
    // Hides the toast once seen, so that a later wait for the same text needs a new one. A failed
    // wait ends only this helper, not the test that called it.
    void requestCodeOn(Button* button) {
        click(button);
        ASSERT_TRUE(waitForToast("验证码发送成功"));
        Toast::shared().hide();
    }
    int reloads = 0;
    const QString getSmsCode = "/api/verifySmsCode/getSmsCode", verify = "/api/verifySmsCode/verify",
                  setSelfInfo = "/api/user/setSelfInfo";
};

TEST_F(EditPhoneAlertViewTest, ChangesTheStoredNumberAfterBothCodes) {
    editStoredUser([](UserInfoModel& u) { u.mobile = "13812345678"; u.countryCode = "86"; });
    auto* dialog = openDialog();
    EXPECT_EQ(dialog->titleTextField()->text(), "修改手机号");
    EXPECT_EQ(dialog->desTextField()->text(), "Zorvane账号同步更新");
    // The stored number is shown masked: of the 11 digits in 13812345678 the first three and last
    // four stay, and the four between become stars.
    EXPECT_EQ(dialog->desBottomTextField()->text(), "为保护账号安全，使用+(86)138****5678验证身份");
    EXPECT_EQ(dialog->currType(), 0);
    EXPECT_TRUE(dialog->codeContentView()->isVisible());
    EXPECT_FALSE(dialog->mobileContentView()->isVisible());
    EXPECT_EQ(dialog->commitBtn()->title(), "下一步");
    screenshot("EditPhoneAlertView");

    // Step 0: a code to the stored number; a wrong one keeps the step with the service's message.
    requestCodeOn(dialog->getCodeBtn());
    EXPECT_EQ(lastBody(getSmsCode), (QJsonObject{{"mobile", "13812345678"}, {"bizType", 2}, {"countryCode", "86"}}));
    dialog->phoneTextField()->setText("000000");
    click(dialog->commitBtn());
    ASSERT_TRUE(waitForToast("Verification code error"));
    EXPECT_EQ(dialog->currType(), 0);
    Toast::shared().hide();
    // The refused attempt does not use the code up: the right one for the same request is still
    // accepted.
    dialog->phoneTextField()->setText(smsCode("13812345678"));
    click(dialog->commitBtn());
    ASSERT_TRUE(processEventsUntil([&] { return dialog->currType() == 1; }));
    EXPECT_EQ(lastBody(verify), (QJsonObject{{"mobile", "13812345678"}, {"smsCode", smsCode("13812345678")}, {"countryCode", "86"}}));
    EXPECT_FALSE(dialog->codeContentView()->isVisible());
    EXPECT_TRUE(dialog->mobileContentView()->isVisible());
    EXPECT_EQ(dialog->commitBtn()->title(), "保存");
    EXPECT_EQ(dialog->getCodeBtn()->title(), "60s") << "the first countdown goes on, hidden";
    screenshot("EditPhoneAlertView_step1");

    // Step 1: the United States code from the menu goes with the new number.
    EXPECT_EQ(dialog->countryTextField()->text(), "+86");
    // The menu marks its choice by entry id, not by row, so the row is turned into an id before
    // comparing.
    EXPECT_EQ(dialog->filterMenu()->selectedId, dialog->filterMenu()->items[rowOf(dialog, "86")].id);
    EXPECT_EQ(dialog->filterMenu()->items[rowOf(dialog, "1")].title, "United States（+1）");
    click(dialog->countryCodeBtn());
    ASSERT_NE(dialog->filterMenu()->window(), nullptr);
    EXPECT_EQ(dialog->filterMenu()->window()->width(), dialog->passWordContentView()->width());
    screenshot("EditPhoneAlertView_menu");
    // The choice has to reach both the visible text, with its plus sign, and currCode, without it,
    // as the requests below carry the bare code.
    dialog->filterMenu()->selectItem(rowOf(dialog, "1"), true);
    EXPECT_EQ(dialog->countryTextField()->text(), "+1");
    EXPECT_EQ(dialog->currCode(), "1");

    // Typed as key presses rather than set as text, so the field's own input handling takes part.
    QTest::keyClicks(dialog->passWordTextField(), "5550123");
    requestCodeOn(dialog->getCodePassWordCodeBtn());
    EXPECT_EQ(lastBody(getSmsCode), (QJsonObject{{"mobile", "5550123"}, {"bizType", 2}, {"countryCode", "1"}}));
    EXPECT_FALSE(dialog->getCodePassWordCodeBtn()->isEnabled());
    dialog->passWordCodeTextField()->setText(smsCode("5550123"));
    // The menu already stands at 1 here, but choosing a country must not touch the saved setting;
    // only the successful save below changes it from 86 to 1.
    EXPECT_EQ(UserDefaults::standard().string("countryCode"), "86") << "stored only after saving";
    click(dialog->commitBtn());
    ASSERT_TRUE(waitForToast("修改成功"));
    // The new number's code is sent twice: as smsCode to be verified, and as code along with the
    // profile change.
    EXPECT_EQ(lastBody(verify), (QJsonObject{{"mobile", "5550123"}, {"smsCode", smsCode("5550123")}, {"countryCode", "1"}}));
    EXPECT_EQ(lastBody(setSelfInfo), (QJsonObject{{"mobile", "5550123"}, {"countryCode", "1"}, {"code", smsCode("5550123")}}));
    EXPECT_EQ(requestsTo(setSelfInfo).last().value("method").toString(), "PUT");
    EXPECT_EQ(storedUser()->mobile, "5550123");
    EXPECT_EQ(storedUser()->countryCode, "1");
    EXPECT_EQ(UserDefaults::standard().string("countryCode"), "1");
    EXPECT_EQ(UserDefaults::standard().string("mobile"), "5550123");
    // One save, one call of the reload closure; passing the first step must not count.
    EXPECT_EQ(reloads, 1);
    flushDeletes();
    EXPECT_TRUE(shown<EditPhoneAlertView>().isEmpty());
    EXPECT_TRUE(posted.isEmpty()) << "the dialog posts no notification";
    Scheduler::shared().advance(60);  // the closed dialog's countdowns ended with it
}

TEST_F(EditPhoneAlertViewTest, WithoutAStoredNumberItBindsOneFromStepOne) {
    struct Case {
        const char* name;
        std::optional<QString> mobile;
    } cases[] = {{"empty number", QString("")}, {"no number", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The country code is removed together with the number, and from the settings as well. The
        // first round saves both, so without this the second would not show the fallback to +86.
        editStoredUser([&](UserInfoModel& u) { u.mobile = c.mobile; u.countryCode = std::nullopt; });
        UserDefaults::standard().remove("countryCode");
        auto* dialog = openDialog();
        EXPECT_EQ(dialog->titleTextField()->text(), "绑定手机号");
        EXPECT_EQ(dialog->currType(), 1);
        EXPECT_TRUE(dialog->mobileContentView()->isVisible());
        EXPECT_EQ(dialog->commitBtn()->title(), "保存");
        EXPECT_EQ(dialog->desBottomTextField()->text(), "");
        EXPECT_EQ(dialog->countryTextField()->text(), "+86");
        EXPECT_EQ(dialog->filterMenu()->selectedId, dialog->filterMenu()->items[rowOf(dialog, "86")].id);
        // The count is taken first because the log also holds the requests of the round before;
        // getCode is then called directly, its button being hidden in this step.
        const int sent = requestsTo(getSmsCode).size();
        dialog->getCode();  // the hidden first step has no number to send to
        drainEvents();
        EXPECT_EQ(requestsTo(getSmsCode).size(), sent);
        if (!c.mobile)
            screenshot("EditPhoneAlertView_bind");

        dialog->passWordTextField()->setText("13900001111");
        requestCodeOn(dialog->getCodePassWordCodeBtn());
        dialog->passWordCodeTextField()->setText(smsCode("13900001111"));
        click(dialog->commitBtn());
        ASSERT_TRUE(waitForToast("绑定成功"));
        EXPECT_EQ(lastBody(setSelfInfo), (QJsonObject{{"mobile", "13900001111"}, {"countryCode", "86"}, {"code", smsCode("13900001111")}}));
        EXPECT_EQ(storedUser()->mobile, "13900001111");
        EXPECT_EQ(storedUser()->countryCode, "86");
        flushDeletes();
        EXPECT_TRUE(shown<EditPhoneAlertView>().isEmpty());
        // Both rounds wait for the same toast, so the first one's must not be left standing.
        Toast::shared().hide();
    }
    // One reload for each of the two rounds.
    EXPECT_EQ(reloads, 2);
}

TEST_F(EditPhoneAlertViewTest, EmptyRequiredFieldsTurnRedAndSendNothing) {
    struct Case {
        const char* name;
        // The step is not set on the dialog but follows from the stored number: a number gives
        // step 0, an empty one step 1.
        int step;
        QString number, code;
        bool numberRed, codeRed;
    } cases[] = {
        {"step 0, no code", 0, "", "", false, true},
        {"step 1, nothing", 1, "", "", true, true},
        {"step 1, number only", 1, "5550123", "", false, true},
        {"step 1, code only", 1, "", "123456", true, false},
        {"step 1, a space counts as text", 1, " ", " ", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editStoredUser([&](UserInfoModel& u) { u.mobile = c.step == 0 ? "13812345678" : ""; u.countryCode = "86"; });
        auto* dialog = openDialog();
        ASSERT_EQ(dialog->currType(), c.step);
        const int verifies = requestsTo(verify).size();
        // Step 0 has a code box only, so there is no number box to fill or judge; in step 1 both
        // are checked by the same click, which is why one case expects both red.
        BaseView* numberBox = c.step == 0 ? nullptr : dialog->passWordContentView();
        BaseView* codeBox = c.step == 0 ? dialog->phoneContentView() : dialog->passWordCodeContentView();
        TextField* codeField = c.step == 0 ? dialog->phoneTextField() : dialog->passWordCodeTextField();
        if (numberBox)
            dialog->passWordTextField()->setText(c.number);
        codeField->setText(c.code);
        click(dialog->commitBtn());
        if (numberBox) {
            EXPECT_EQ(red(numberBox), c.numberRed);
        }
        EXPECT_EQ(red(codeBox), c.codeRed);
        if (c.numberRed || c.codeRed) {
            // Draining first gives a request sent by mistake the time to be recorded before the
            // counts are compared.
            drainEvents();
            EXPECT_EQ(requestsTo(verify).size(), verifies) << "nothing sent";
            EXPECT_EQ(toastText(), "") << "no message";
            if (c.codeRed) {
                QTest::keyClicks(codeField, "1");  // one character gives the box its normal look back
                EXPECT_FALSE(red(codeBox));
            }
        } else {
            // With a single space in both fields the check for empty text passes, so the number
            // does go to the service, as exactly one more verify request.
            ASSERT_TRUE(processEventsUntil([&] { return requestsTo(verify).size() == verifies + 1; }));
        }
        if (c.step == 1 && c.numberRed && c.codeRed)
            screenshot("EditPhoneAlertView_required");
        // None of the cases completes a save, so the dialog is closed by hand before the next
        // round opens its own.
        dialog->dismiss();
        flushDeletes();
        Toast::shared().hide();
    }
}

TEST_F(EditPhoneAlertViewTest, CodeButtonsRestSixtySecondsOnlyAfterASentCode) {
    editStoredUser([](UserInfoModel& u) { u.mobile = "13812345678"; u.countryCode = "86"; });
    auto* dialog = openDialog();
    Button* button = dialog->getCodeBtn();
    EXPECT_EQ(button->title(), "获取验证码");
    EXPECT_EQ(button->attributedTitle().attributesAt(0).font->pixelSize(), 12);
    requestCodeOn(button);
    struct Tick {
        // Each advance adds to those before it: 0, 1, 59 and 60 seconds after the code was sent.
        // The button thus reads 60s, 59s and 1s, and is free again exactly at 60.
        double advance;
        QString title;
        bool enabled;
    } ticks[] = {{0, "60s", false}, {1, "59s", false}, {58, "1s", false}, {1, "获取验证码", true}};
    for (const Tick& t : ticks) {
        Scheduler::shared().advance(t.advance);
        EXPECT_EQ(button->title(), t.title);
        EXPECT_EQ(button->isEnabled(), t.enabled);
        EXPECT_EQ(button->layerBackgroundColor(), hexColor(t.enabled ? "#FFFFFF" : "#F2F4F7"));
        EXPECT_EQ(button->borderColor(), hexColor(t.enabled ? "#4D58FE" : "#E9E9EB"));
    }
    // The idle title is drawn at 12 pixels before the first countdown and at 13 after it, though
    // the text is the same.
    EXPECT_EQ(button->attributedTitle().attributesAt(0).font->pixelSize(), 13);

    // Refusals show the service's own message and leave the button idle.
    service->control("fault", {{"path", getSmsCode}, {"code", 1001}, {"msg", "Too often"}});
    // The button is free again after the full minute, so this click does send a request; being
    // refused, it must not start another countdown.
    click(button);
    ASSERT_TRUE(waitForToast("Too often"));
    EXPECT_TRUE(button->isEnabled());
    service->control("faults/clear");
    Toast::shared().hide();

    // The new number's button sends what is typed, even nothing; the service refuses it.
    dialog->phoneTextField()->setText(smsCode("13812345678"));
    click(dialog->commitBtn());
    ASSERT_TRUE(processEventsUntil([&] { return dialog->currType() == 1; }));
    click(dialog->getCodePassWordCodeBtn());
    ASSERT_TRUE(waitForToast("Please enter a valid phone number"));
    // The empty number is sent with the stored country code, so the message above is the service's
    // answer and not a check in the dialog.
    EXPECT_EQ(lastBody(getSmsCode), (QJsonObject{{"mobile", ""}, {"bizType", 2}, {"countryCode", "86"}}));
    EXPECT_TRUE(dialog->getCodePassWordCodeBtn()->isEnabled());
}

TEST_F(EditPhoneAlertViewTest, RefusedSaveKeepsTheDialogAndLateRepliesStillToast) {
    // The empty number starts the dialog at step 1, so the test goes straight to the save.
    editStoredUser([](UserInfoModel& u) { u.mobile = ""; u.countryCode = "1"; });
    auto* dialog = openDialog();
    dialog->passWordTextField()->setText("5550123");
    requestCodeOn(dialog->getCodePassWordCodeBtn());
    dialog->passWordCodeTextField()->setText(smsCode("5550123"));
    // Only the save is refused; the code is still verified as usual, so the failure comes at the
    // last request.
    service->control("fault", {{"path", setSelfInfo}, {"code", 1003}, {"msg", "This number is already bound"}});
    click(dialog->commitBtn());
    ASSERT_TRUE(waitForToast("This number is already bound"));
    EXPECT_EQ(shown<EditPhoneAlertView>().size(), 1);
    // What was typed must survive the refusal, while the stored user and the reload count stay as
    // they were.
    EXPECT_EQ(dialog->passWordTextField()->text(), "5550123");
    EXPECT_EQ(storedUser()->mobile, "");
    EXPECT_EQ(reloads, 0);
    service->control("faults/clear");
    Toast::shared().hide();

    // Closed before the reply: the toast still shows.
    Scheduler::shared().advance(60);
    // The delay keeps the reply back until the dialog has been closed and deleted, which is the
    // case under test.
    service->control("fault", {{"path", getSmsCode}, {"delay", 0.5}, {"times", 1}});
    click(dialog->getCodePassWordCodeBtn());
    click(dialog->closeBtn());
    flushDeletes();
    EXPECT_TRUE(shown<EditPhoneAlertView>().isEmpty());
    ASSERT_TRUE(waitForToast("验证码发送成功"));
    // Runs the clock through a full countdown, so that a timer started by the late reply would
    // fire here, with the dialog already deleted.
    Scheduler::shared().advance(60);
}
