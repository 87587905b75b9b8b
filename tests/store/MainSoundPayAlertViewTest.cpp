// The voice purchase dialog: its states, the three ways to buy, the order polling, and what
// it posts and opens.
#include "MainBuySucessAlertView.h"
#include "MainSoundPayAlertView.h"
#include "PurchaseAlertView.h"
#include "StoreFixture.h"

#include "Colors.h"
#include "TextHelpers.h"

#include <QJsonDocument>
#include <limits>

// Opens the dialog in a test window, clicks its buttons and checks what it shows, sends, posts and
// opens. Two clocks are at work: replies arrive through the real event loop and are waited for,
// while the Scheduler's timers move only when a test advances them. Faults and balances are set on
// the service before the action that triggers the request they are meant for.
class MainSoundPayAlertViewTest : public StoreFixture {
protected:
    MainSoundPayAlertView* open(std::shared_ptr<SpeakersListModel> voice = aria()) {
        auto* dialog = make<MainSoundPayAlertView>();
        dialog->model = std::move(voice);
        dialog->modelDidSet();
        dialog->show();
        return dialog;
    }
    // Opens the dialog and waits for the balance reply.
    MainSoundPayAlertView* openWithBalance(std::shared_ptr<SpeakersListModel> voice = aria()) {
        auto* dialog = open(std::move(voice));
        // isCanPay has three states: empty before a usable reply, then true or false. Waiting for
        // a value, not for true, lets this serve the tests with too few tokens as well.
        EXPECT_TRUE(processEventsUntil([dialog] { return dialog->isCanPay.has_value(); }));
        return dialog;
    }
    // Changes the service's figure, not the dialog's, so it has to be called before the dialog
    // opens and asks for it.
    void setBalance(int tokens) { service->control("balance", {{"nerlMoney", tokens}}); }
    // Goes second by second and drains events in between, so that whatever a timer starts is under
    // way before the next second passes.
    void tick(int seconds = 1) {
        for (int i = 0; i < seconds; ++i) {
            Scheduler::shared().advance(1);
            drainEvents();
        }
    }
};

// Missing fields leave gaps, not defaults: without a name the title keeps both of its spaces, and
// without a price the label is empty, not "0".
TEST_F(MainSoundPayAlertViewTest, HeaderShowsTheVoice) {
    struct Case {
        QJsonObject voice;
        QString title, name, price;
    } cases[] = {
        {{{"name", "Aria"}, {"nerlMoney", 12000}}, "Claim Aria Permanently", "Aria", "12,000"},
        {{{"nerlMoney", 5}}, "Claim  Permanently", "", "5"},
        {{{"name", "Milo"}}, "Claim Milo Permanently", "Milo", ""},
    };
    for (const Case& c : cases) {
        auto* dialog = open(JsonMapper::map<SpeakersListModel>(c.voice));
        EXPECT_EQ(dialog->titleTextField()->text(), c.title);
        EXPECT_EQ(dialog->nameTextField()->text(), c.name);
        EXPECT_EQ(dialog->priceTextField()->text(), c.price);
        EXPECT_EQ(dialog->iconImageView()->imageName(), "speaker_placeholder_icon") << "no cover address";
        dialog->dismiss();
    }
}

// Payment is possible when balance and price are both known and the balance is at least the price:
// 120 against 120 passes, 119 does not, and an unknown balance fails even at price 0.
TEST_F(MainSoundPayAlertViewTest, BalanceDecidesThePaymentState) {
    struct Case {
        std::optional<qint64> balance, price;
        bool canPay;
        // The number in the label, for example 1500 - 200 = "1,300". In the last case the balance
        // minus the price is 1000 plus the largest qint64, so no number is shown although paying
        // stays possible.
        QString finalBalance;
    } cases[] = {
        {1500, 200, true, "1,300"},
        {120, 120, true, "0"},
        {std::nullopt, 0, false, ""},
        {100, std::nullopt, false, ""},
        {119, 120, false, ""},
        // A price so far below zero that the difference leaves the 64-bit range: no number.
        {1000, std::numeric_limits<qint64>::min() + 1, true, ""},
    };
    for (const Case& c : cases) {
        auto voice = aria();
        voice->nerlMoney = c.price;
        auto* dialog = open(voice);
        EXPECT_FALSE(dialog->statusView()->isVisibleTo(dialog)) << "hidden until the balance is known";
        // Fills in the balance by hand and calls the hook directly, without waiting for the
        // service's reply, so each pair of values can be chosen freely.
        dialog->orderModel = std::make_shared<PurchaseReloadOrderModel>();
        dialog->orderModel->nerlMoney = c.balance;
        dialog->orderModelDidSet();
        EXPECT_EQ(dialog->isCanPay, c.canPay);
        EXPECT_TRUE(dialog->statusView()->isVisibleTo(dialog));
        // isVisibleTo(dialog) tells whether the widget would show if the dialog did. One of the
        // two views is visible, not both.
        EXPECT_EQ(dialog->canPayTextField()->isVisibleTo(dialog), c.canPay);
        EXPECT_EQ(dialog->noCanPayView()->isVisibleTo(dialog), !c.canPay);
        EXPECT_EQ(dialog->statusView()->layerBackgroundColor(), c.canPay ? hexColor("#4D58FE") : hexColor("#94919E", 0.6));
        if (c.canPay) {
            const AttributedString& text = dialog->canPayTextField()->attributedText();
            EXPECT_EQ(text.string(), "Final Balance :  " + c.finalBalance + " Tokens");
            // Only the number has the highlight colour; the words around it do not. In the
            // overflow case the highlighted text is therefore empty.
            EXPECT_EQ(charactersIn(text, hexColor("#4D58FE")), c.finalBalance);
        }
        dialog->dismiss();
    }
}

// Three kinds of unusable reply: an error code, data of the wrong type, and no data. isCanPay
// stays empty here, while a mapped reply that merely lacks the balance makes it false, as in the
// test above.
TEST_F(MainSoundPayAlertViewTest, AnUnknownBalanceKeepsThePriceButtonHidden) {
    const QJsonObject cases[] = {{{"code", 500}, {"msg", "Balance down"}}, {{"data", QJsonArray{1}}}, {{"omitData", true}}};
    // waitForReplies counts from the start of the test, so the expected number grows by one with
    // each case.
    int answered = 0;
    for (QJsonObject fault : cases) {
        SCOPED_TRACE(QJsonDocument(fault).toJson(QJsonDocument::Compact).toStdString());
        // The loop variable is a copy, so the path and the count can be added without touching the
        // table.
        fault.insert("path", "/api/rvc/reloadOrder");
        fault.insert("times", 1);
        service->control("fault", fault);
        auto* dialog = open();
        ASSERT_TRUE(waitForReplies("/api/rvc/reloadOrder", ++answered));
        EXPECT_FALSE(dialog->isCanPay.has_value());
        EXPECT_FALSE(dialog->statusView()->isVisibleTo(dialog));
        EXPECT_FALSE(dialog->noCanPayView()->isVisibleTo(dialog));
        EXPECT_FALSE(dialog->canPayTextField()->isVisibleTo(dialog));
        EXPECT_TRUE(toastText().isEmpty()) << "the balance query fails silently";
        dialog->dismiss();
    }
}

// An item counts as a voucher when its count is above zero: in the second case item 1 has 0 and is
// passed over for item 2. An item without a count is no voucher.
TEST_F(MainSoundPayAlertViewTest, TheFirstItemWithACountIsTheVoucher) {
    struct Case {
        QJsonArray bag;
        std::optional<qint64> voucher;
    } cases[] = {
        {{}, std::nullopt},
        {{QJsonObject{{"itemId", 1}, {"count", 0}}, QJsonObject{{"itemId", 2}, {"count", 2}}}, 2},
        {{QJsonObject{{"itemId", 1}}, QJsonObject{{"itemId", 2}}}, std::nullopt},
        {{QJsonObject{{"itemId", 7}, {"count", 5}}}, 7},
    };
    for (const Case& c : cases) {
        // The dialog takes the voucher from the stored bag, so the bag has to be in place before
        // it opens.
        storeItemBag(c.bag);
        auto* dialog = open();
        EXPECT_EQ(dialog->itemBagModel ? dialog->itemBagModel->itemId : std::nullopt, c.voucher);
        EXPECT_EQ(dialog->statusPropsView()->isVisibleTo(dialog), c.voucher.has_value());
        EXPECT_EQ(dialog->propsTextField()->text(), "1") << "whatever the count";
        layoutIfNeeded(dialog);
        // With a voucher the price button sits left of the centre, the voucher right of it.
        const QRect price = dialog->statusView()->geometry();
        // QRect::right() is the last pixel inside, so + 1 gives the edge: 10 pixels left of the
        // centre line at 269. center() rounds down for an even width: a button from 200 to 337
        // gives 268, and + 1 gives 269.
        EXPECT_EQ(c.voucher ? price.right() + 1 : price.center().x() + 1, c.voucher ? 269 - 10 : 269);
        dialog->dismiss();
    }
}

TEST_F(MainSoundPayAlertViewTest, TokensBuyTheVoiceAndClosingCelebrates) {
    setBalance(500);
    auto* dialog = openWithBalance();
    ASSERT_EQ(dialog->isCanPay, true);
    // The balance of 500 less the voice's price of 120.
    EXPECT_EQ(dialog->canPayTextField()->text(), "Final Balance :  380 Tokens");
    screenshot("voice-purchase-can-pay");
    QTest::mouseClick(dialog->btn(), Qt::LeftButton);
    EXPECT_TRUE(dialog->btn()->isEnabled()) << "usable while the purchase is under way";
    QTest::mouseClick(dialog->btn(), Qt::LeftButton);  // each tap sends a purchase of its own
    ASSERT_TRUE(waitForReplies("/api/rvc/buySpeaker", 2));
    EXPECT_TRUE(dialog->sucessView()->isVisibleTo(dialog));
    // Two purchases were sent but one pair of notifications was posted: the refused second one
    // neither announces anything nor takes the success panel away.
    EXPECT_EQ(posted, QStringList({"ReloadMB", "BuySpeakerSucess"}));
    EXPECT_EQ(toastText(), "You already own this voice") << "the service's answer to the second";
    EXPECT_EQ(countRequests("/api/rvc/buySpeaker"), 2);
    // itemId is what marks a claim by voucher, so a purchase with tokens must leave it out.
    EXPECT_FALSE(lastRequestTo("/api/rvc/buySpeaker").value("json").toObject().contains("itemId"));
    // Charged once: 500 - 120 = 380, although two requests arrived.
    EXPECT_EQ(service->control("balance").toObject().value("nerlMoney").toInt(), 380);
    Toast::shared().hide();
    screenshot("voice-purchase-success-panel");

    // The popup belongs to the closing, not to the purchase: until now the dialog showed just its
    // own success panel.
    QTest::mouseClick(dialog->closeBtn(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(shown<MainSoundPayAlertView>().isEmpty());
    const auto popups = shown<MainBuySucessAlertView>();
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(popups[0]->nameTextField()->text(), "Aria");
}

TEST_F(MainSoundPayAlertViewTest, AVoucherClaimsTheVoiceWithoutTokens) {
    auto* dialog = openWithBalance();  // balance 0, a voucher in the stored bag
    ASSERT_TRUE(dialog->statusPropsView()->isVisibleTo(dialog));
    // A refused claim (the service's bag is empty) says why and leaves the voucher button usable.
    const QJsonValue bag = service->control("itemBag").toObject().value("itemBag");
    // Empties the bag at the service only. The dialog still holds the voucher it read on opening,
    // so the button is there and the refusal has to come from the service.
    service->control("itemBag", {{"itemBag", QJsonArray{}}});
    QTest::mouseClick(dialog->propsbtn(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return toastText() == "You have no coupon for this voice"; }));
    EXPECT_TRUE(dialog->propsbtn()->isEnabled());
    EXPECT_TRUE(posted.isEmpty());

    service->control("itemBag", {{"itemBag", bag}});
    QTest::mouseClick(dialog->propsbtn(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([dialog] { return dialog->sucessView()->isVisibleTo(dialog); }));
    // ReloadMB is missing here, unlike after a purchase with tokens: a voucher leaves the balance
    // as it was.
    EXPECT_EQ(posted, QStringList({"BuySpeakerSucess"}));
    EXPECT_EQ(lastRequestTo("/api/rvc/buySpeaker").value("json").toObject(),
              QJsonObject({{"shopId", 2801}, {"speakerId", 28}, {"itemId", 501}}));
}

TEST_F(MainSoundPayAlertViewTest, NotEnoughTokensOffersRechargeOrDirectPayment) {
    auto voice = aria();
    // The price of 300 is above the balance of 0, which leads to the recharge and direct payment
    // buttons.
    voice->id = 33, voice->shopId = 3301, voice->nerlMoney = 300;
    auto* dialog = openWithBalance(voice);
    ASSERT_EQ(dialog->isCanPay, false);
    EXPECT_TRUE(dialog->noCanPayView()->isVisibleTo(dialog));
    screenshot("voice-purchase-not-enough-tokens");
    QTest::mouseClick(dialog->btn(), Qt::LeftButton);  // the grey price button does nothing
    // Gives a request the chance to go out before the count below claims that none did.
    drainEvents();
    EXPECT_EQ(countRequests("/api/rvc/buySpeaker"), 0);

    QPointer<MainSoundPayAlertView> alive(dialog);
    QTest::mouseClick(dialog->goPurhasebtn(), Qt::LeftButton);
    // A closed dialog is deleted later, through the event loop; flushing makes the QPointer show
    // whether it is really gone.
    flushDeletes();
    EXPECT_FALSE(alive);
    EXPECT_EQ(shown<PurchaseAlertView>().size(), 1);
    EXPECT_TRUE(shown<MainBuySucessAlertView>().isEmpty()) << "nothing was bought";

    make<MainSoundPayAlertView>()->show();  // closed without a purchase: no popup either
    shown<MainSoundPayAlertView>().first()->dismiss();
    drainEvents();
    EXPECT_TRUE(shown<MainBuySucessAlertView>().isEmpty());
}

// "Buy Now": the order's page opens in the browser and the order is queried at once, then 4 s
// after every unpaid reply, until one of the ends below. The buttons stay usable throughout.
TEST_F(MainSoundPayAlertViewTest, OrderPollingEndsAsTheServiceOrTheUserSays) {
    // Who ends the polling: the service by its reply, or the user by closing the dialog or signing
    // out.
    enum class End { service, close, signOut };
    struct Case {
        const char* name;
        QJsonObject plan;
        End end;
        // Status queries expected in total, including the one sent at once. "payAfterPolls" 3 thus
        // means the immediate query and two timed ones.
        int queries;
        QStringList notifications;
    } cases[] = {
        {"dialog closed while polling", {}, End::close, 1, {}},
        {"signed out while polling", {}, End::signOut, 1, {}},
        {"status query fails", {{"failAtPoll", 2}}, End::service, 2, {}},
        {"reply does not map", {{"garbleAtPoll", 2}}, End::service, 2, {}},
        {"paid on the third query", {{"payAfterPolls", 3}}, End::service, 3, {"ReloadMB", "BuySpeakerSucess"}},
    };
    // Stands in for the router, so that signing out removes the dialog without anyone calling
    // dismiss().
    AuthManager::shared().clickReloadAuthManagerStatusClosure = [this](AuthManagerStatus) {
        window->setContentView(new View);  // the router's new content takes every dialog with it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service->control("orders/plan", c.plan);
        posted.clear();
        opened.clear();
        // The balance query uses the same path but carries no orderNo, so this filter counts
        // status queries only. The number answered below includes both kinds.
        const int before = countRequests("/api/rvc/reloadOrder", "orderNo");
        // A QPointer, because closing or signing out deletes the dialog in two of the cases.
        QPointer<MainSoundPayAlertView> dialog = openWithBalance();
        const int answered = replies("/api/rvc/reloadOrder");  // the balance reply is in
        QTest::mouseClick(dialog->goPaybtn(), Qt::LeftButton);
        ASSERT_TRUE(waitForReplies("/api/rvc/reloadOrder", answered + 1));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0].path().startsWith("/pay/ZV"));
        OrderPoller* poller = dialog->orderPoller();
        for (Button* button : {dialog->btn(), dialog->goPaybtn(), dialog->goPurhasebtn()})
            EXPECT_TRUE(button->isEnabled()) << "nothing is locked while the order is polled";

        if (c.end == End::close) {
            dialog->dismiss();
            flushDeletes();
        } else if (c.end == End::signOut) {
            AuthManager::shared().logout();
        } else {
            // Query 1 went out with the click, so the loop starts at 2. The upper bound of 10
            // keeps a polling that does not stop from hanging the test.
            for (int query = 2; query <= 10 && poller->isPolling(); ++query) {
                tick(3);
                // The counter is at 0 after three seconds while the timer still runs; the fourth
                // tick sends the query and stops the timer. An unpaid reply starts it again, which
                // the loop condition relies on.
                EXPECT_EQ(poller->countOrderSeconds, 0);
                EXPECT_TRUE(poller->isPolling()) << "no query before the fourth second";
                tick();
                EXPECT_FALSE(poller->isPolling());
                ASSERT_TRUE(waitForReplies("/api/rvc/reloadOrder", answered + query));
            }
        }
        // Twenty seconds are five polling periods, enough for a forgotten timer to show itself.
        tick(20);  // nothing more goes out
        // The condition is never met, so this just runs the event loop for 200 ms and lets a stray
        // request reach the service before the count.
        processEventsUntil([] { return false; }, 200);
        EXPECT_EQ(countRequests("/api/rvc/reloadOrder", "orderNo") - before, c.queries);
        EXPECT_EQ(posted, c.notifications);
        EXPECT_TRUE(toastText().isEmpty()) << "the voice dialog is silent about its status queries";
        if (c.end == End::service) {
            EXPECT_EQ(dialog->sucessView()->isVisibleTo(dialog), !c.notifications.isEmpty());
            EXPECT_TRUE(dialog->goPaybtn()->isEnabled());
            dialog->dismiss();
        }
        // The cases after the sign-out need a signed-in user again.
        if (c.end == End::signOut)
            signIn();
    }
}

// The page from the order reply is opened only if it is a well-formed web address; file, ftp,
// malformed and missing addresses are dropped. Without an order number the page still opens, but
// there is nothing to poll for.
TEST_F(MainSoundPayAlertViewTest, OnlyUsablePaymentPagesAreOpenedAndPolled) {
    const QString local = service->origin() + "/pay/ZV77";
    struct Case {
        const char* name;
        QJsonObject order;
        bool opens;
    } cases[] = {
        {"a local file", {{"orderNo", "ZV77"}, {"qrCode", "file:///etc/passwd"}}, false},
        {"another scheme", {{"orderNo", "ZV77"}, {"qrCode", "ftp://127.0.0.1/pay"}}, false},
        {"not a URL", {{"orderNo", "ZV77"}, {"qrCode", "http://exa mple.com/%zz"}}, false},
        {"no page", {{"orderNo", "ZV77"}}, false},
        {"no order number", {{"qrCode", local}}, true},
    };
    int orders = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        // Replaces the data of the next order reply, so the dialog handles it like any answer from
        // the service.
        service->control("fault", {{"path", "/api/rvc/buySpeakerOrder"}, {"data", c.order}, {"times", 1}});
        auto* dialog = openWithBalance();
        QTest::mouseClick(dialog->goPaybtn(), Qt::LeftButton);
        ASSERT_TRUE(waitForReplies("/api/rvc/buySpeakerOrder", ++orders));
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        EXPECT_FALSE(dialog->orderPoller()->isPolling());
        dialog->dismiss();
    }
    EXPECT_EQ(countRequests("/api/rvc/reloadOrder", "orderNo"), 0);
}

TEST_F(MainSoundPayAlertViewTest, AFailedOrderSaysWhyAndCanBeRetried) {
    // The fault is used up by the first order, so the second click on the same dialog gets a
    // normal reply. The message is shown as the service worded it.
    service->control("fault", {{"path", "/api/rvc/buySpeakerOrder"}, {"code", 1301}, {"msg", "Payments are paused"}, {"times", 1}});
    auto* dialog = openWithBalance();
    QTest::mouseClick(dialog->goPaybtn(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return toastText() == "Payments are paused"; }));
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(dialog->goPaybtn(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([dialog] { return dialog->orderPoller()->isPolling(); }));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(countRequests("/api/rvc/buySpeakerOrder"), 2);
}

// Two orders from one dialog open two payment pages; the dialog keeps one order timer, which
// polls the order placed last, even when the first order's status reply arrives after the
// second's. Paying the second order is then acknowledged.
TEST_F(MainSoundPayAlertViewTest, TheOrderPlacedLastIsPolledAndItsPaymentAcknowledged) {
    auto* dialog = openWithBalance();
    const int answered = replies("/api/rvc/reloadOrder");
    // The first order's status reply arrives after the second's.
    service->control("fault", {{"path", "/api/rvc/reloadOrder"}, {"delay", 1.0}, {"times", 1}});
    QTest::mouseClick(dialog->goPaybtn(), Qt::LeftButton);
    // Waiting for the first order's reply before clicking again fixes which order is the second.
    ASSERT_TRUE(waitForReplies("/api/rvc/buySpeakerOrder", 1));
    QTest::mouseClick(dialog->goPaybtn(), Qt::LeftButton);
    // Both immediate status replies are in, the delayed one last, so the checks below see the
    // state after the late reply.
    ASSERT_TRUE(waitForReplies("/api/rvc/reloadOrder", answered + 2));
    ASSERT_EQ(opened.size(), 2);
    // The order number is the last part of the page's path, as in "/pay/ZV77".
    const QString second = opened[1].path().section('/', -1);
    ASSERT_NE(opened[0].path().section('/', -1), second);
    EXPECT_TRUE(dialog->orderPoller()->isPolling());

    tick(4);
    ASSERT_TRUE(waitForReplies("/api/rvc/reloadOrder", answered + 3));
    EXPECT_EQ(lastRequestTo("/api/rvc/reloadOrder").value("json").toObject().value("orderNo").toString(), second);
    // Marks the order as paid at the service. The dialog learns of it with its next query, four
    // seconds on.
    service->control("orders/pay", {{"orderNo", second}});
    tick(4);
    ASSERT_TRUE(waitForReplies("/api/rvc/reloadOrder", answered + 4));
    EXPECT_EQ(lastRequestTo("/api/rvc/reloadOrder").value("json").toObject().value("orderNo").toString(), second);
    EXPECT_TRUE(dialog->sucessView()->isVisibleTo(dialog));
    EXPECT_EQ(posted, QStringList({"ReloadMB", "BuySpeakerSucess"}));
    EXPECT_FALSE(dialog->orderPoller()->isPolling());
    tick(8);
    // One immediate query for each of the two orders plus two timed ones for the second make 4;
    // the eight extra seconds would have added two more.
    EXPECT_EQ(countRequests("/api/rvc/reloadOrder", "orderNo"), 4) << "one order timer, ended by the payment";
}

// The checks fall at 0.2, 0.3, 0.6, 0.9 and 1.3 s after the popup is shown. Each advance adds to
// the one before, so changing one shifts the later checks.
TEST_F(MainSoundPayAlertViewTest, SuccessPopupPlaysItsTimeline) {
    QPointer<MainBuySucessAlertView> early = make<MainBuySucessAlertView>();
    early->show();
    Scheduler::shared().advance(0.1);
    early->dismiss();  // closed before the first step: no step runs
    flushDeletes();
    EXPECT_FALSE(early);
    auto* popup = make<MainBuySucessAlertView>();
    popup->model = aria();
    popup->modelDidSet();
    popup->show();
    drainEvents();
    Scheduler::shared().advance(0.2);
    EXPECT_EQ(popup->bgImageView()->parentWidget(), nullptr) << "nothing laid out before 0.25 s";
    Scheduler::shared().advance(0.1);
    layoutIfNeeded(popup);
    // An x equal to the width of 936 puts the band just outside the right edge, from where it
    // slides to 0 by the next check.
    EXPECT_EQ(popup->bgImageView()->geometry(), QRect(936, 66, 936, 269)) << "the band waits right of the window";
    EXPECT_FALSE(popup->iconImageView()->isVisibleTo(popup));
    Scheduler::shared().advance(0.3);
    layoutIfNeeded(popup);
    EXPECT_EQ(popup->bgImageView()->x(), 0);
    EXPECT_TRUE(popup->animationView()->isAnimationPlaying());
    EXPECT_GT(popup->animationView()->totalFrames(), 0);
    EXPECT_TRUE(popup->iconImageView()->isVisibleTo(popup));
    EXPECT_FALSE(popup->nameTextField()->isVisibleTo(popup));
    Scheduler::shared().advance(0.3);
    layoutIfNeeded(popup);
    EXPECT_EQ(popup->iconImageView()->size(), QSize(122, 122));
    // QRectF keeps halves that QRect::center() rounds away: for a side of 122 it gives 61, not 60.
    // The centres can thus be compared exactly.
    EXPECT_EQ(QRectF(popup->iconImageView()->geometry()).center(), QRectF(popup->contentView()->rect()).center());
    EXPECT_EQ(popup->nameTextField()->text(), "Aria");
    EXPECT_TRUE(popup->desTextField()->isVisibleTo(popup));
    Scheduler::shared().advance(0.4);
    EXPECT_LT(popup->desTextField()->alphaValue(), 0.6) << "the hint blinks";
    screenshot("purchase-success-popup");

    const QPoint band = popup->contentView()->geometry().center();
    QTest::mouseClick(popup->contentBtn(), Qt::LeftButton);
    EXPECT_TRUE(popup->isShown()) << "a click on the band does not close it";
    // The point has the band's x but lies near the top edge, at y 20, so the click lands on the
    // surrounding button that closes the popup.
    QTest::mouseClick(popup->missBtn(), Qt::LeftButton, {}, QPoint(band.x(), 20));
    EXPECT_FALSE(popup->isShown());
}

TEST_F(MainSoundPayAlertViewTest, APaidReplyUnderWayStillTellsTheWindowAfterClosing) {
    service->control("orders/plan", {{"payAfterPolls", 1}});
    auto* dialog = openWithBalance();
    // Set after the balance has arrived, so the delay hits the status query and leaves half a
    // second to close the dialog.
    service->control("fault", {{"path", "/api/rvc/reloadOrder"}, {"delay", 0.5}, {"times", 1}});
    QTest::mouseClick(dialog->goPaybtn(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return !opened.isEmpty(); }));  // the status query is on its way
    dialog->dismiss();
    flushDeletes();
    // The dialog is already deleted, so the reply has to be handled without it: the notifications
    // still go out, as the purchase did happen and the rest of the window must show it.
    ASSERT_TRUE(processEventsUntil([this] { return posted.size() == 2; }));
    EXPECT_EQ(posted, QStringList({"ReloadMB", "BuySpeakerSucess"}));
    EXPECT_TRUE(shown<MainBuySucessAlertView>().isEmpty()) << "nothing opens for a closed dialog";
}
