// The sign-in page: the e-mail pattern, the error box and what each button reports.
#include "LoginFixture.h"
#include "VoiceLoginView.h"

// Pages are made inside the tests and not in SetUp, since the prefill test has to store its
// address before a page is constructed.
class VoiceLoginViewTest : public LoginFixture {
protected:
    VoiceLoginView* makePage() {
        auto* page = make<VoiceLoginView>();
        page->clickTouchClosure = [this](VoiceLoginClickType type) { reported << int(type); };
        page->setFixedSize(365, 538);
        showContent(page);
        return page;
    }
    QList<int> reported;
};

TEST_F(VoiceLoginViewTest, EmailPattern) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The last part takes two to four letters: "co" and "info" pass, while "c", "abcde" and "c0m"
    // fail. Nothing is trimmed, so a space at either end fails too. The newline case guards the
    // end of the pattern, because a plain $ in a regular expression may also match just before a
    // final newline.
    for (const Case& c : {Case{"a@b.co", true}, Case{"first.last+tag_1%x@mail-box.sub.example.info", true},
                          Case{"UPPER@EXAMPLE.COM", true}, Case{"", false}, Case{" a@b.co", false},
                          Case{"a@b.co ", false}, Case{"a@b.co\n", false}, Case{"a@b.abcde", false},
                          Case{"a@b.c", false}, Case{"a@b.c0m", false}, Case{"a@@b.com", false},
                          Case{"a@b@c.com", false}, Case{"jörg@example.com", false}, Case{"@b.com", false},
                          Case{"a@.com", false}, Case{"ab.com", false}})
        EXPECT_EQ(VoiceLoginView::isValidEmail(c.text), c.valid) << c.text;
}

TEST_F(VoiceLoginViewTest, ErrorBoxAndReports) {
    auto* page = makePage();
    EXPECT_FALSE(page->emailErrorContentView()->isVisible());
    EXPECT_EQ(page->emailTextField()->text(), "") << "nothing stored";
    // The field is still empty, so this press only opens the box and reports nothing.
    page->emailBtn()->click();
    EXPECT_TRUE(page->emailErrorContentView()->isVisible());
    EXPECT_TRUE(reported.isEmpty());
    page->emailTextField()->setText("user@example.com");
    EXPECT_TRUE(page->emailErrorContentView()->isVisible()) << "editing does not hide the box";
    page->ggBtn()->click();
    page->discordBtn()->click();
    page->emailBtn()->click();
    EXPECT_FALSE(page->emailErrorContentView()->isVisible());
    // 0, 1 and 2 come from the ggBtn, discordBtn and emailBtn presses in that order; the earlier
    // press with an empty field is absent.
    EXPECT_EQ(reported, QList<int>({0, 1, 2}));

    // The error box frames the input: 25 above it, 1 beyond each side and below.
    const QRect box = page->emailContentView()->geometry(), error = page->emailErrorContentView()->geometry();
    EXPECT_EQ(error.top(), box.top() - 25);
    EXPECT_EQ(error.left(), box.left() - 1);
    EXPECT_EQ(error.bottom(), box.bottom() + 1);
    EXPECT_EQ(page->ggImageView()->imageName(), "login_gg_icon");
    EXPECT_EQ(page->discordImageView()->imageName(), "login_discord_icon");
    EXPECT_EQ(page->ggBtn()->geometry(), page->ggContentView()->rect());
    // QRect::right() is the last pixel inside, so adding 1 gives the first one past the icon. An
    // icon at 0 with width 20 has right() 19, and the text must start at 30.
    EXPECT_EQ(page->ggImageView()->geometry().right() + 1, page->ggTextField()->geometry().left() - 10);
}

TEST_F(VoiceLoginViewTest, StoredAddressPrefillsOnlyWhenItIsAText) {
    // A number under the key must leave the field empty and not turn into "5".
    UserDefaults::standard().setInteger("email", 5);
    // The temporary unique_ptr deletes the page at the end of the statement, so the next page is
    // built anew from the string stored after it.
    EXPECT_EQ(std::unique_ptr<VoiceLoginView>(make<VoiceLoginView>())->emailTextField()->text(), "");
    UserDefaults::standard().setString("email", "back@example.com");
    EXPECT_EQ(std::unique_ptr<VoiceLoginView>(make<VoiceLoginView>())->emailTextField()->text(), "back@example.com");
}
