// The "Get Tokens" dialog: the package cards, ordering a package, the paid panel.
#include "PurchaseAlertView.h"
#include "StoreFixture.h"

#include "Colors.h"

// openWithCards takes the dialog through its own request to the service. reply and package build
// an answer by hand, which a test passes straight to handleRechargeList.
class PurchaseAlertViewTest : public StoreFixture {
protected:
    // Cards exist once the list reply has been handled, so events are pumped until the first one
    // appears. The check is an EXPECT because gtest's ASSERT macros need a function that returns
    // void.
    PurchaseAlertView* openWithCards() {
        auto* dialog = make<PurchaseAlertView>();
        dialog->show();
        EXPECT_TRUE(processEventsUntil([dialog] { return !dialog->cards().isEmpty(); }));
        return dialog;
    }
    static NetResult reply(const QJsonValue& data) {
        NetResult result;
        result.data = data;
        return result;
    }
    // The figures follow from the id, so a card's token text tells which entry it was built from:
    // package(3) has 300 tokens, a price of 297 and a bonus of 3.
    static QJsonObject package(int id) {
        return {{"rechargeId", id}, {"nerlMoney", 100 * id}, {"payMoney", 99 * id}, {"giftNerlMoney", id}};
    }
};

TEST_F(PurchaseAlertViewTest, OneCardPerPackageOfTheService) {
    auto* dialog = openWithCards();
    const auto cards = dialog->cards();
    // Fatal on a mismatch, because the loop below indexes four cards.
    ASSERT_EQ(cards.size(), 4);
    const QStringList tokens{"100", "550", "1,200", "2,500"}, prices{"$0.99", "$4.99", "$9.99", "$19.99"};
    for (int i = 0; i < 4; ++i) {
        // Cards are 146 wide with a gap of 17, which gives the step of 163: the last one starts at
        // 489.
        EXPECT_EQ(cards[i]->geometry(), QRect(163 * i, 0, 146, 247));
        EXPECT_EQ(cards[i]->mbImageView()->imageName(), QString("main_mb%1_icon").arg(i + 1));
        EXPECT_EQ(cards[i]->numTextField()->text(), tokens[i]);
        EXPECT_EQ(cards[i]->btn()->title(), prices[i]);
        EXPECT_EQ(cards[i]->mbTagImageView()->isVisibleTo(cards[i]), i == 1) << "the stand-in's best deal";
    }
    EXPECT_EQ(cards[1]->priceTextField()->text(), "+50 Bonus Token");
    screenshot("token-packages");

    // A click on the backdrop leaves the dialog open; "Terms of Service" opens the document.
    QTest::mouseClick(dialog->missBtn(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(dialog->isShown());
    QTest::mouseClick(dialog->bottomBtn(), Qt::LeftButton);
    // The fixture's opener records the address instead of starting a browser. The backdrop click
    // above must not have opened anything either, hence exactly one entry.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path(), "/assets/rules/vc-service-protocol.pdf");
}

// Cards come from an object whose "lists" is an array; the other shapes give no cards and no
// failure. Positions count the cards made, not the entries read: with "two" left out, package 3
// sits at 163 and not at 326.
TEST_F(PurchaseAlertViewTest, ThePackageListIsReadStrictly) {
    QJsonArray six;
    for (int id = 1; id <= 6; ++id)
        six.append(package(id));
    struct Case {
        const char* name;
        QJsonValue data;
        QList<int> xs;
        QStringList tokens;
    } cases[] = {
        {"empty list", QJsonObject{{"lists", QJsonArray{}}}, {}, {}},
        {"no lists", QJsonObject{{"list", six}}, {}, {}},
        {"lists not an array", QJsonObject{{"lists", package(1)}}, {}, {}},
        {"data a list", six, {}, {}},
        {"an unreadable entry is left out", QJsonObject{{"lists", QJsonArray{package(1), "two", package(3)}}}, {0, 163}, {"100", "300"}},
        {"six packages", QJsonObject{{"lists", six}}, {0, 163, 326, 489, 652, 815}, {"100", "200", "300", "400", "500", "600"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* dialog = make<PurchaseAlertView>();  // its own request is never answered here
        dialog->handleRechargeList(reply(c.data));
        QList<int> xs;
        QStringList tokens;
        for (PurchasePriceView* card : dialog->cards()) {
            xs << card->x();
            tokens << card->numTextField()->text();
        }
        EXPECT_EQ(xs, c.xs);
        EXPECT_EQ(tokens, c.tokens);
        // Pictures are numbered by position for the first four cards. The sixth is expected to
        // show main_mb4_icon, the picture a card built alone has in PurchaseCardsTest, and not a
        // main_mb6_icon.
        if (c.xs.size() == 6) {
            EXPECT_EQ(dialog->cards()[5]->mbImageView()->imageName(), "main_mb4_icon") << "the card's own picture";
        }
        // No events are pumped between making the dialog and deleting it, so the reply to its own
        // request cannot add cards to the ones compared.
        delete dialog;
    }
}

// Follows an order from the click through polling to the paid panel. The panel names tokens and
// bonus as one sum, 550 + 50 = 600 for the second card, while the highlight looks for the
// package's own amount.
TEST_F(PurchaseAlertViewTest, APaidPackageShowsTheTokensAddedAndReloadsTheBalance) {
    struct Case {
        int card;
        QString text, highlighted;
    } cases[] = {
        {0, "Payment Successful!\nZorvane Al 100 Token", "100"},
        {1, "Payment Successful!\nZorvane Al 600 Token", ""},  // 550 plus 50 bonus: 550 is not in the text
    };
    service->control("orders/plan", {{"payAfterPolls", 2}});
    for (const Case& c : cases) {
        // The recorded notifications pile up over the whole test. Clearing them lets the exact
        // comparison below prove a single ReloadMB for this round.
        posted.clear();
        auto* dialog = openWithCards();
        // replies counts from the start of the request log, so the second round must subtract what
        // the first one left there.
        const int answered = replies("/api/rvc/reloadOrder");
        QTest::mouseClick(dialog->cards()[c.card]->btn(), Qt::LeftButton);
        QTest::mouseClick(dialog->cards()[c.card]->btn(), Qt::LeftButton);  // one order per click
        // Two clicks make two orders, each with a first poll answered. The wait also drains
        // events, so those answers are handled before the poller is looked at.
        ASSERT_TRUE(waitForReplies("/api/rvc/reloadOrder", answered + 2));
        ASSERT_TRUE(dialog->orderPoller()->isPolling());
        // Time on the shared scheduler is moved by hand, so the next poll comes due without a real
        // wait.
        Scheduler::shared().advance(4);
        ASSERT_TRUE(processEventsUntil([dialog] { return dialog->sucessView()->isVisibleTo(dialog); }));
        const AttributedString& text = dialog->paySucessTagTextField()->attributedText();
        EXPECT_EQ(text.string(), c.text);
        EXPECT_EQ(charactersIn(text, hexColor("#4D58FE")), c.highlighted);
        EXPECT_EQ(posted, QStringList({"ReloadMB"}));
        // The service numbers its packages from 1, the cards are indexed from 0.
        EXPECT_EQ(dialog->rechargeId, c.card + 1);
        if (c.card == 0)
            screenshot("token-packages-paid");
        QTest::mouseClick(dialog->okBtn(), Qt::LeftButton);
        EXPECT_FALSE(dialog->isShown());
    }
    // Two rounds with two clicks each make four orders.
    EXPECT_EQ(countRequests("/api/rvc/buyNerlOrder"), 4);
}

TEST_F(PurchaseAlertViewTest, FailuresAreToldAndTheCardsStayClickable) {
    auto* dialog = openWithCards();
    PurchasePriceView* card = dialog->cards()[2];
    // With "times" at 1 the fault is used up by the first click, so the second click further down
    // gets an order through.
    service->control("fault", {{"path", "/api/rvc/buyNerlOrder"}, {"code", 1301}, {"msg", "Payments are paused"}, {"times", 1}});
    QTest::mouseClick(card->btn(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return toastText() == "Payments are paused"; }));
    // A refused order must not lead to a payment page.
    EXPECT_TRUE(opened.isEmpty());

    Toast::shared().hide();
    // Failing at the second poll leaves the first one unsettled, which gives the test a moment
    // where polling is seen to be active.
    service->control("orders/plan", {{"failAtPoll", 2}});
    QTest::mouseClick(card->btn(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([dialog] { return dialog->orderPoller()->isPolling(); }));
    for (PurchasePriceView* any : dialog->cards())
        EXPECT_TRUE(any->btn()->isEnabled()) << "another package can be ordered while one is polled";
    Scheduler::shared().advance(4);
    ASSERT_TRUE(processEventsUntil([this] { return toastText() == "The order could not be checked"; }));
    EXPECT_FALSE(dialog->orderPoller()->isPolling());
    EXPECT_FALSE(dialog->sucessView()->isVisibleTo(dialog));
    // No ReloadMB here: a failed check must not be treated as a payment.
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(PurchaseAlertViewTest, ClosedBeforeTheListArrivesIgnoresIt) {
    // The delay keeps the list reply on its way while the dialog is closed and deleted.
    service->control("fault", {{"path", "/api/rvc/getRechargeList"}, {"delay", 0.3}, {"times", 1}});
    QPointer<PurchaseAlertView> dialog = make<PurchaseAlertView>();
    dialog->show();
    dialog->dismiss();
    flushDeletes();
    // QPointer turns null when its object is destroyed, so this proves the dialog is gone before
    // the reply is waited for. A handler still tied to it would then run on a deleted object.
    ASSERT_FALSE(dialog);
    ASSERT_TRUE(waitForReplies("/api/rvc/getRechargeList", 1));
    EXPECT_TRUE(window->contentView()->findChildren<PurchasePriceView*>().isEmpty());
    EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(PurchaseAlertViewTest, APackageWithoutIdOrTokensOrdersNothing) {
    auto* dialog = make<PurchaseAlertView>();
    dialog->show();
    dialog->handleRechargeList(reply(QJsonObject{{"lists", QJsonArray{QJsonObject{{"nerlMoney", 100}}}}}));
    QTest::mouseClick(dialog->cards()[0]->btn(), Qt::LeftButton);
    // The amount was taken over from the card, so the click did reach the dialog. That no order
    // follows is due to the missing rechargeId and not to a missed click.
    EXPECT_EQ(dialog->nerlMoney, 100);
    EXPECT_FALSE(dialog->rechargeId);
    EXPECT_TRUE(dialog->cards()[0]->btn()->isEnabled());
    // Gives a request sent by mistake the chance to go out before the log is counted.
    drainEvents();
    EXPECT_EQ(countRequests("/api/rvc/buyNerlOrder"), 0);
}
