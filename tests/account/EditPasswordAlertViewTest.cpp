// The password dialog: the SMS step on the stored number, the two passwords, and the titles
// and messages that depend on whether the account has a password.
#include "AccountFixture.h"
#include "AccountForm.h"
#include "EditPasswordAlertView.h"

// Walks the whole dialog twice, for an account with a password and for one without, which differ
// in the title and the final toast. Each round edits the stored user first, then requests a code,
// reads it back from the service, passes the first step and tries the password fields before
// saving. Toasts and faults are cleared at the end so that the second round starts fresh.
TEST_F(AccountFixture, PasswordDialogVerifiesTheStoredNumberThenSavesMatchingPasswords) {
    struct Case {
        qint64 hasPassword;
        QString title, done;
    } cases[] = {{1, "修改密码", "修改成功"}, {0, "设置密码", "设置成功"}};
    for (const Case& c : cases) {
        editStoredUser([&](UserInfoModel& u) { u.hasPassword = c.hasPassword; u.mobile = "13812345678"; u.countryCode = "86"; });
        // The save is answered with a success whose data is null. In the second round hasPassword
        // must therefore go from 0 to 1 without this reply supplying it.
        service->control("fault", {{"path", "/api/user/setSelfInfo"}, {"raw", "{\"code\":0,\"msg\":\"\",\"data\":null}"}});
        auto* dialog = make<EditPasswordAlertView>();
        bool reloaded = false;
        dialog->clickReloadClosure = [&] { reloaded = true; };
        dialog->show();
        EXPECT_EQ(dialog->titleTextField()->text(), c.title);
        EXPECT_EQ(dialog->desBottomTextField()->text(), "为保护账号安全，使用+(86)138****5678验证身份");

        click(dialog->commitBtn());
        EXPECT_TRUE(AccountForm::hasErrorLook(dialog->phoneContentView()));
        click(dialog->getCodeBtn());
        ASSERT_TRUE(processEventsUntil([&] { return !dialog->getCodeBtn()->isEnabled(); }));
        EXPECT_EQ(dialog->getCodeBtn()->title(), "60s");
        EXPECT_EQ(requestsTo("/api/verifySmsCode/getSmsCode").last().value("json").toObject(),
                  (QJsonObject{{"mobile", "13812345678"}, {"countryCode", "86"}, {"bizType", 2}}));
        dialog->phoneTextField()->setText(service->control("smsCode").toObject().value("13812345678").toString());
        click(dialog->commitBtn());
        ASSERT_TRUE(processEventsUntil([&] { return dialog->currType() == 1; }));
        EXPECT_EQ(dialog->commitBtn()->title(), "保存");
        if (c.hasPassword) {
            Toast::shared().hide();
            screenshot("EditPasswordAlertView");
        }

        // Only the second field is filled, so just the first box may turn red.
        dialog->passWordTextField2()->setText("secret");
        click(dialog->commitBtn());
        EXPECT_TRUE(AccountForm::hasErrorLook(dialog->passWordContentView1()));
        EXPECT_FALSE(AccountForm::hasErrorLook(dialog->passWordContentView2()));
        // The leading space makes the two entries differ: passwords are compared as typed, without
        // trimming.
        dialog->passWordTextField1()->setText(" secret");
        click(dialog->commitBtn());
        ASSERT_TRUE(waitForToast("两次密码不一致"));
        dialog->passWordTextField1()->setText("secret");
        click(dialog->commitBtn());
        ASSERT_TRUE(waitForToast(c.done));
        EXPECT_EQ(requestsTo("/api/user/setSelfInfo").last().value("json").toObject(),
                  (QJsonObject{{"mobile", "13812345678"}, {"countryCode", "86"}, {"password", "secret"}}));
        // The user had 0 here in the second round, so this shows the saved password being noted in
        // the stored profile.
        EXPECT_EQ(storedUser()->hasPassword, 1);
        EXPECT_TRUE(reloaded);
        flushDeletes();
        EXPECT_TRUE(shown<EditPasswordAlertView>().isEmpty());
        Toast::shared().hide();
        service->control("faults/clear");
    }
}
