// The e-mail dialog: required fields, the resend rest on the virtual clock, the service's
// refusals, and the stored address after a change.
#include "AccountFixture.h"
#include "AccountForm.h"
#include "EditEmailAlertView.h"

#include <QApplication>

// The dialog has two steps, told apart by currType(): 0 confirms the old address with a code, 1
// takes the new address with a code of its own.
class EditEmailAlertViewTest : public AccountFixture {
protected:
    EditEmailAlertView* openDialog() {
        auto* dialog = make<EditEmailAlertView>();
        dialog->show();
        drainEvents();
        return dialog;
    }
    // Reads the code the service holds for this address, so the tests need no fixed one. An answer
    // without a code gives an empty string.
    QString codeFor(const QString& email) {
        return service->control("emailCode", {{"email", email}}).toObject().value("code").toString();
    }
    // The order matters: the code button goes disabled once the request has succeeded, and only
    // then is there a code to read. The commit is answered later as well, so the step change is
    // awaited too.
    void toSecondStep(EditEmailAlertView* dialog) {
        click(dialog->getCodeBtn());
        ASSERT_TRUE(processEventsUntil([&] { return !dialog->getCodeBtn()->isEnabled(); }));
        dialog->codeTextField()->setText(codeFor(storedUser()->email.value_or(QString())));
        click(dialog->commitBtn());
        ASSERT_TRUE(processEventsUntil([&] { return dialog->currType() == 1; }));
    }
};

TEST_F(EditEmailAlertViewTest, FirstStepNamesTheOldAddressAndNeedsACode) {
    auto* dialog = openDialog();
    const QString email = storedUser()->email.value_or(QString());
    ASSERT_FALSE(email.isEmpty());
    EXPECT_TRUE(dialog->desCodeTextField()->text().contains(email));
    EXPECT_EQ(dialog->passWordTextField()->text(), email) << "the new address starts as the old one";
    screenshot("EditEmailAlertView");

    // Committing without a code marks the box, and the first typed character clears the mark.
    click(dialog->commitBtn());
    EXPECT_TRUE(AccountForm::hasErrorLook(dialog->codeContentView()));
    QTest::keyClicks(dialog->codeTextField(), "1");
    EXPECT_FALSE(AccountForm::hasErrorLook(dialog->codeContentView()));
    dialog->codeTextField()->clear();
    EXPECT_FALSE(AccountForm::hasErrorLook(dialog->codeContentView())) << "an empty text changes nothing";

    // A wrong code keeps step 0 with the service's message.
    dialog->codeTextField()->setText("000000");
    click(dialog->commitBtn());
    ASSERT_TRUE(waitForToast("Verification code error"));
    EXPECT_EQ(dialog->currType(), 0);
    // last() needs a list that is not empty; the toast awaited above shows that the service has
    // already answered this request.
    EXPECT_EQ(requestsTo("/api/userAuth/emailVerify").last().value("json").toObject(),
              (QJsonObject{{"email", email}, {"code", "000000"}}));
}

// Both steps live inside the dialog from the start, so a dialog closed at step 0 leaves no
// window-less widget behind.
TEST_F(EditEmailAlertViewTest, ClosingAtTheFirstStepLeavesNothingBehind) {
    // Widgets still waiting for deletion would be counted in before and vanish during the rounds,
    // which could hide a leak.
    flushDeletes();
    const auto before = QApplication::topLevelWidgets().size();
    // With three rounds, a widget left behind by each dialog would raise the count by three.
    for (int round = 0; round < 3; ++round) {
        auto* dialog = openDialog();
        // A widget without a parent is its own window(), so this equality shows that the hidden
        // second step already sits in the test window's tree.
        EXPECT_EQ(dialog->lastContentView()->window(), window.get());
        EXPECT_FALSE(dialog->lastContentView()->isVisible());
        dialog->dismiss();
        flushDeletes();
    }
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

TEST_F(EditEmailAlertViewTest, SendTheCodeRestsSixtySecondsCountingDown) {
    auto* dialog = openDialog();
    auto* button = dialog->getCodeBtn();
    click(button);
    ASSERT_TRUE(waitForToast("Verification code sent successfully"));
    EXPECT_EQ(button->title(), "60s");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(requestsTo("/api/userAuth/emailGetCode").last().value("json").toObject(),
              (QJsonObject{{"email", storedUser()->email.value_or(QString())}, {"bizType", 20}}));
    // The rest runs from 60: one second gives 59s, 58 more give 1s, and the sixtieth brings back
    // the title and the enabled state.
    Scheduler::shared().advance(1);
    EXPECT_EQ(button->title(), "59s");
    Scheduler::shared().advance(58);
    EXPECT_EQ(button->title(), "1s");
    Scheduler::shared().advance(1);
    EXPECT_EQ(button->title(), "Send the code");
    EXPECT_TRUE(button->isEnabled());

    // A refused request starts no rest.
    service->control("fault", {{"path", "/api/userAuth/emailGetCode"}, {"code", 1001}, {"msg", "Too often"}});
    // The rest is over, so the button takes this press. The refusal shows the service's own
    // message and leaves the button ready for another try.
    click(button);
    ASSERT_TRUE(waitForToast("Too often"));
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(EditEmailAlertViewTest, WithoutAStoredAddressTheFirstStepSendsNothing) {
    // The address is emptied before the dialog opens, so the dialog never gets to see the old one.
    editStoredUser([](UserInfoModel& u) { u.email = ""; });
    auto* dialog = openDialog();
    EXPECT_EQ(dialog->desCodeTextField()->text(), "");
    click(dialog->getCodeBtn());
    // With a code filled in, only the missing address can be what holds the request back.
    dialog->codeTextField()->setText("123456");
    click(dialog->commitBtn());
    drainEvents();
    EXPECT_TRUE(requestsTo("/api/userAuth/emailGetCode").isEmpty());
    EXPECT_TRUE(requestsTo("/api/userAuth/emailVerify").isEmpty());
}

TEST_F(EditEmailAlertViewTest, SecondStepChecksBothFieldsAndStoresTheNewAddress) {
    auto* dialog = openDialog();
    bool reloaded = false;
    // Set before the change is committed, since the closure is expected to have run by the time
    // the success toast is seen.
    dialog->clickReloadClosure = [&] { reloaded = true; };
    toSecondStep(dialog);
    EXPECT_FALSE(dialog->fristContentView()->isVisible());
    EXPECT_TRUE(dialog->lastContentView()->isVisible());
    Toast::shared().hide();
    screenshot("EditEmailAlertView_step1");

    // The field starts with the old address, so it has to be cleared to reach the check for a
    // missing one.
    dialog->passWordTextField()->clear();
    click(dialog->getCodePassWordCodeBtn());
    EXPECT_TRUE(AccountForm::hasErrorLook(dialog->passWordContentView()));
    EXPECT_FALSE(AccountForm::hasErrorLook(dialog->passWordCodeContentView())) << "the code box is left alone";
    dialog->passWordTextField()->setText("next@example.com");
    // Now the address is there and the code is missing, so the error look moves from the first box
    // to the second, and still nothing may be sent.
    click(dialog->commitBtn());
    EXPECT_FALSE(AccountForm::hasErrorLook(dialog->passWordContentView()));
    EXPECT_TRUE(AccountForm::hasErrorLook(dialog->passWordCodeContentView()));
    drainEvents();
    EXPECT_TRUE(requestsTo("/api/user/setSelfInfo").isEmpty());

    click(dialog->getCodePassWordCodeBtn());
    ASSERT_TRUE(processEventsUntil([&] { return !dialog->getCodePassWordCodeBtn()->isEnabled(); }));
    // The code belongs to the new address typed above; the one used for the first step was issued
    // to the old address.
    const QString code = codeFor("next@example.com");
    dialog->passWordCodeTextField()->setText(code);
    click(dialog->commitBtn());
    ASSERT_TRUE(waitForToast("Successfully modified"));
    EXPECT_EQ(requestsTo("/api/user/setSelfInfo").last().value("json").toObject(),
              (QJsonObject{{"email", "next@example.com"}, {"code", code}}));
    EXPECT_TRUE(reloaded);
    // The stored user has to change along with the service, or views that read the address from it
    // would keep showing the old one.
    EXPECT_EQ(storedUser()->email, "next@example.com");
    // Pending deletions are carried out here, so the dialog pointer must not be used after this
    // line.
    flushDeletes();
    EXPECT_TRUE(shown<EditEmailAlertView>().isEmpty());
    // Sixty seconds cover the whole rest begun by the second step's code button, so a countdown
    // still bound to the dialog would fire here.
    Scheduler::shared().advance(60);  // the closed dialog's countdowns ended with it
}
