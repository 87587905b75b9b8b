// The user-name dialog: the 20-character cut, the empty-name refusal and the service's answer.
#include "AccountFixture.h"
#include "AccountForm.h"
#include "EditUserNameAlertView.h"

// Drives the dialog through its text field and commit button, then checks the text kept, the look
// of the box and the requests recorded. Each test prepares the stored user or the service's fault
// before it needs them, because openDialog() shows the dialog at once with the field filled from
// the stored user. The answer to a commit comes later, so the refusal test waits for the toast
// before it checks anything else.
class EditUserNameAlertViewTest : public AccountFixture {
protected:
    EditUserNameAlertView* openDialog() {
        auto* dialog = make<EditUserNameAlertView>();
        dialog->show();
        drainEvents();
        return dialog;
    }
};

TEST_F(EditUserNameAlertViewTest, TypingPastTwentyCharactersKeepsTheFirstTwentyInLowerCase) {
    // A cut by QString length would fail the emoji rows: this emoji takes two UTF-16 units, so 21
    // of them have length 42 and the kept 20 have length 40.
    const QString emoji = QString::fromUtf8("😀");
    const QString family = QString::fromUtf8("👩‍👩‍👧");  // one character of five code points
    struct Case {
        const char* what;
        QString typed, kept;
    } cases[] = {
        {"20 upper-case letters stay", QString(20, 'A'), QString(20, 'A')},
        {"a 21st letter cuts and lowers", QString(20, 'A') + "B", QString(20, 'a')},
        {"pasted 30", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "abcdefghijklmnopqrst"},
        {"CJK", QString(21, QChar(0x540D)), QString(20, QChar(0x540D))},
        {"emoji count as one", emoji.repeated(21), emoji.repeated(20)},
        {"joined emoji count as one", family.repeated(20) + "X", family.repeated(20)},
        {"empty", "", ""},
    };
    auto* dialog = openDialog();
    for (const Case& c : cases) {
        // One dialog serves all cases and insert() adds to what is there, so the previous case's
        // text must go first.
        dialog->phoneTextField()->clear();
        dialog->phoneTextField()->insert(c.typed);  // as the user's paste: an edit
        EXPECT_EQ(dialog->phoneTextField()->text(), c.kept) << c.what;
    }
    screenshot("EditUserNameAlertView");
}

TEST_F(EditUserNameAlertViewTest, PrefilledNameIsNotCutUntilEdited) {
    editStoredUser([](UserInfoModel& u) { u.nickName = QString(25, 'N'); });
    auto* dialog = openDialog();
    EXPECT_EQ(dialog->phoneTextField()->text(), QString(25, 'N'));
}

TEST_F(EditUserNameAlertViewTest, EmptyNameTurnsTheBoxRedAndSendsNothing) {
    auto* dialog = openDialog();
    dialog->phoneTextField()->clear();
    click(dialog->commitBtn());
    EXPECT_TRUE(AccountForm::hasErrorLook(dialog->phoneContentView()));
    screenshot("EditUserNameAlertView_empty");
    QTest::keyClicks(dialog->phoneTextField(), "x");
    EXPECT_FALSE(AccountForm::hasErrorLook(dialog->phoneContentView()));
    drainEvents();
    EXPECT_TRUE(requestsTo("/api/user/setSelfInfo").isEmpty());
}

TEST_F(EditUserNameAlertViewTest, ServiceRefusalShowsItsMessageAndKeepsTheDialog) {
    service->control("fault", {{"path", "/api/user/setSelfInfo"}, {"code", 400}, {"msg", "Name taken"}});
    bool reloaded = false;
    auto* dialog = openDialog();
    dialog->clickReloadClosure = [&] { reloaded = true; };
    // Three spaces are not an empty name, so the click gets past the empty-name check and a
    // request goes out.
    dialog->phoneTextField()->setText("   ");
    click(dialog->commitBtn());
    // ASSERT ends the test if no answer came, because last() below needs a list that is not empty.
    ASSERT_TRUE(waitForToast("Name taken"));
    EXPECT_FALSE(Loading::shared().isShown());
    EXPECT_EQ(requestsTo("/api/user/setSelfInfo").last().value("json").toObject(), (QJsonObject{{"nickName", "   "}}))
        << "spaces are sent as they are";
    EXPECT_EQ(shown<EditUserNameAlertView>().size(), 1);
    EXPECT_FALSE(reloaded);
    EXPECT_EQ(storedUser()->nickName, "Demo User");
}
