// The magic-code page: what the hidden input keeps, how the cells and the button follow it,
// the blinking bar, and that nothing is submitted by itself.
#include "LoginFixture.h"
#include "MagicCodeView.h"

#include <functional>

// Each test gets one page, already reset and waiting for its first digit. What the page reports
// through clickTouchClosure is kept in reported as plain numbers, so a test can compare the whole
// click history at once.
class MagicCodeViewTest : public LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        // The blink test steps the clock with advance() and compares alpha values, so virtual time
        // has to be on before resetCode() below starts the first cell's blink.
        Scheduler::shared().setVirtual(true);
        page = make<MagicCodeView>();
        page->clickTouchClosure = [this](MagicCodeClickType type) { reported << int(type); };
        page->setFixedSize(365, 538);
        showContent(page);
        page->resetCode("someone@example.com");
    }
    QList<int> cellStatuses() const {
        QList<int> statuses;
        for (VerifyCodeView* cell : page->verifyCodeArray)
            statuses << cell->status().value_or(-1);
        return statuses;
    }
    // A cell without text adds nothing, so a gap between digits would not show here;
    // cellStatuses() is what pins the positions.
    QString cellDigits() const {
        QString digits;
        for (VerifyCodeView* cell : page->verifyCodeArray)
            digits += cell->numTextField()->text();
        return digits;
    }
    MagicCodeView* page = nullptr;
    QList<int> reported;
};

// A cell's status is 2 when it holds a digit, 1 when it is the next to be filled and 0 after that.
// Typing "1x2-3 " keeps 123 and so gives 2, 2, 2, 1, 0, 0; with six digits no cell is waiting.
TEST_F(MagicCodeViewTest, CellRules) {
    using Input = std::function<void(MagicCodeInput*)>;
    auto type = [](const char* keys) { return Input([keys](MagicCodeInput* in) { QTest::keyClicks(in, keys); }); };
    auto key = [](const char* keys, Qt::Key k) {
        return Input([keys, k](MagicCodeInput* in) {
            QTest::keyClicks(in, keys);
            QTest::keyClick(in, k);
        });
    };
    // The text arrives in one piece, not key by key. From "12ab34cd56" the letters must go before
    // the limit of six applies: cutting first would leave "12ab34" and keep only 1234.
    auto paste = [](const char* text) { return Input([text](MagicCodeInput* in) { in->insert(text); }); };
    struct Case {
        const char* name;
        Input input;
        QString kept;
        QList<int> cells;
    };
    const Case cases[] = {
        {"one digit", type("1"), "1", {2, 1, 0, 0, 0, 0}},
        {"a letter", type("a"), "", {1, 0, 0, 0, 0, 0}},
        {"letters between digits", type("1x2-3 "), "123", {2, 2, 2, 1, 0, 0}},
        {"six digits", type("123456"), "123456", {2, 2, 2, 2, 2, 2}},
        {"a seventh digit", type("1234567"), "123456", {2, 2, 2, 2, 2, 2}},
        {"paste with letters", paste("12ab34cd56"), "123456", {2, 2, 2, 2, 2, 2}},
        {"paste of eight digits", paste("98765432"), "987654", {2, 2, 2, 2, 2, 2}},
        {"other digits", paste("١٢٣"), "", {1, 0, 0, 0, 0, 0}},
        {"delete the sixth", key("123456", Qt::Key_Backspace), "12345", {2, 2, 2, 2, 2, 1}},
        {"forward delete before the digits", Input([](MagicCodeInput* in) {
             QTest::keyClicks(in, "12");
             in->setCursorPosition(0);  // the arrow keys cannot move it there
             // With the cursor in front of the 1, an ordinary Delete would leave "2"; the expected
             // "12" means that digits go only from the end.
             QTest::keyClick(in, Qt::Key_Delete);
         }),
         "12", {2, 2, 1, 0, 0, 0}},
        {"arrow then digit", Input([](MagicCodeInput* in) {
             QTest::keyClicks(in, "12");
             QTest::keyClick(in, Qt::Key_Left);
             // Had the Left key moved the cursor, this 3 would land between the digits and give
             // "132".
             QTest::keyClicks(in, "3");
         }),
         "123", {2, 2, 2, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one page, so digits left by one case would otherwise count in the next.
        page->resetCode("someone@example.com");
        c.input(page->numTextField());
        EXPECT_EQ(page->numTextField()->text(), c.kept);
        EXPECT_EQ(cellDigits(), c.kept);
        EXPECT_EQ(cellStatuses(), c.cells);
        const bool six = c.kept.size() == 6;
        EXPECT_EQ(page->status(), six ? 1 : 0);
        EXPECT_EQ(page->verifyBtn()->layerBackgroundColor(), QColor(six ? "#5058F5" : "#94919E"));
        for (int i = 0; i < 6; ++i) {
            VerifyCodeView* cell = page->verifyCodeArray[i];
            // Only the waiting cell blinks. A filled cell keeps its bar and the coloured border
            // but stands still, and an empty one after it has no bar and a grey border.
            EXPECT_EQ(cell->isBlinking(), c.cells[i] == 1) << i;
            EXPECT_EQ(cell->line1()->isVisibleTo(cell), c.cells[i] != 0) << i;
            EXPECT_EQ(cell->contentView()->borderColor(), QColor(c.cells[i] == 0 ? "#E9E9EB" : "#5058F5")) << i;
        }
    }
}

TEST_F(MagicCodeViewTest, OnlyThePressedButtonSubmits) {
    QTest::keyClicks(page->numTextField(), "12345");
    page->verifyBtn()->click();
    EXPECT_TRUE(reported.isEmpty()) << "five digits: the button does nothing";
    QTest::keyClicks(page->numTextField(), "6");
    QTest::keyClick(page->numTextField(), Qt::Key_Return);
    // Tab would normally hand the focus to another widget; the input has to keep it, as checked
    // below.
    QTest::keyClick(page->numTextField(), Qt::Key_Tab);
    EXPECT_TRUE(reported.isEmpty()) << "neither the sixth digit nor Return submits";
    EXPECT_TRUE(page->numTextField()->hasFocus());
    page->verifyBtn()->click();
    page->backBtn()->click();
    // 0 comes from the verify button and 1 from the back button. The press at five digits left no
    // entry.
    EXPECT_EQ(reported, QList<int>({0, 1}));

    // A new code empties the page and gives the input the focus again.
    page->numTextField()->clearFocus();
    // The focus was dropped just before and the input still holds 123456, so the checks below pass
    // only through what resetCode() does.
    page->resetCode("other@example.com");
    EXPECT_EQ(page->numTextField()->text(), "");
    EXPECT_EQ(cellStatuses(), QList<int>({1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(page->desTextField2()->text(), "other@example.com");
    EXPECT_TRUE(page->numTextField()->hasFocus());
}

TEST_F(MagicCodeViewTest, WaitingBarBlinksAThousandTimesThenStays) {
    BaseView* bar = page->verifyCodeArray.first()->line1();
    // One blinkDuration is half a cycle: the bar fades from 1 to 0.3 here and climbs back in the
    // next step.
    Scheduler::shared().advance(VerifyCodeView::blinkDuration);
    EXPECT_NEAR(bar->alphaValue(), 0.3, 0.01);
    Scheduler::shared().advance(VerifyCodeView::blinkDuration);
    EXPECT_NEAR(bar->alphaValue(), 1, 0.01);
    // One full cycle has passed, so blinkRepeatCount - 1 cycles of two durations remain. Stopping
    // 0.4 seconds short lands in the last climb, and the next advance of 1 goes 0.6 past the end.
    Scheduler::shared().advance(2 * VerifyCodeView::blinkDuration * (VerifyCodeView::blinkRepeatCount - 1) - 0.4);
    EXPECT_TRUE(page->verifyCodeArray.first()->isBlinking());
    EXPECT_LT(bar->alphaValue(), 0.99);
    Scheduler::shared().advance(1);
    EXPECT_FALSE(page->verifyCodeArray.first()->isBlinking());
    EXPECT_DOUBLE_EQ(bar->alphaValue(), 1);

    // Typing a digit stops the first cell's blink at once and starts the second's.
    page->resetCode("someone@example.com");
    QTest::keyClicks(page->numTextField(), "4");
    EXPECT_DOUBLE_EQ(bar->alphaValue(), 1);
    EXPECT_TRUE(page->verifyCodeArray[1]->isBlinking());
}
