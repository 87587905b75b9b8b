// The package card, the custom-amount card and the payment-method card.
#include "PurchasePriceView.h"
#include "support/KitWindow.h"

#include "Anchors.h"
#include "JsonMapper.h"

using PurchaseCardsTest = KitWindowTest;

// Assigning the model changes nothing by itself; modelDidSet fills the card. Prices are in
// hundredths with two decimals kept, so 105 reads $1.05 and 5 reads $0.05. A missing amount or
// price leaves its text empty, while a missing bonus reads +0. The tag needs bestDeal to be
// exactly 1: the value 2 does not show it.
TEST_F(PurchaseCardsTest, PackageCardShowsItsPackage) {
    struct Case {
        QJsonObject package;
        QString tokens, bonus, price;
        bool bestDeal;
    } cases[] = {
        {{{"nerlMoney", 12000}, {"giftNerlMoney", 100}, {"payMoney", 1999}, {"bestDeal", 1}}, "12,000", "+100 Bonus Token", "$19.99", true},
        {{{"nerlMoney", 1000}, {"payMoney", 105}, {"bestDeal", 0}}, "1,000", "+0 Bonus Token", "$1.05", false},
        {{{"payMoney", 5}, {"bestDeal", 2}}, "", "+0 Bonus Token", "$0.05", false},
        {{{"nerlMoney", 100}}, "100", "+0 Bonus Token", "", false},
    };
    for (const Case& c : cases) {
        auto* card = make<PurchasePriceView>();
        card->model = JsonMapper::map<PurchaseListModel>(c.package);
        card->modelDidSet();
        EXPECT_EQ(card->numTextField()->text(), c.tokens);
        EXPECT_EQ(card->priceTextField()->text(), c.bonus);
        EXPECT_EQ(card->btn()->title(), c.price);
        EXPECT_EQ(card->mbTagImageView()->isVisibleTo(card), c.bestDeal);
        EXPECT_EQ(card->mbImageView()->imageName(), "main_mb4_icon");
        card->model = nullptr;  // none leaves the card as it was
        card->modelDidSet();
        EXPECT_EQ(card->priceTextField()->text(), c.bonus);
        delete card;
    }
}

TEST_F(PurchaseCardsTest, OnlyThePriceButtonBuys) {
    auto* card = make<PurchasePriceView>();
    card->setParent(content());
    card->setGeometry(0, 0, 146, 247);
    card->show();
    int clicks = 0;
    card->clickTouchClosure = [&] { ++clicks; };
    // The button needs its final geometry before the click, since the mouse position is worked out
    // from it.
    layoutIfNeeded(card);
    QTest::mouseClick(card->btn(), Qt::LeftButton);
    // This point lies on the card but outside the price button, so the count must stay at 1.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(73, 20));
    EXPECT_EQ(clicks, 1);
}

// The amount is applied about 2 s after the last key: raised to at least 100 and to whole
// hundreds, priced at one yuan per hundred.
TEST_F(PurchaseCardsTest, CustomAmountIsRoundedUpToHundreds) {
    // Exact hundreds stay as they are, anything between goes up: 101 becomes 200 and 250 becomes
    // 300, priced 2 and 3. In the last case the first six keys give 100000 and the seventh is not
    // taken.
    struct Case {
        QString typed, amount, price;
        bool applied;
    } cases[] = {
        {"99", "100", "1元", true},
        {"0", "100", "1元", true},
        {"100", "100", "1元", true},
        {"101", "200", "2元", true},
        {"250", "300", "3元", true},
        {"100000", "100000", "1000元", true},
        {"1000001", "100000", "1000元", true},  // the last key is refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto* card = make<PurchaseCustomPriceView>();
        card->setParent(content());
        card->show();
        int applied = 0;
        card->clickRequestClosure = [&] { ++applied; };
        QTest::keyClicks(card->numTextField(), c.typed);
        Scheduler::shared().advance(1);
        EXPECT_EQ(applied, 0) << "one tick after the last key";
        // The second tick completes the pause: the field is rewritten, the price set and the
        // closure called once.
        Scheduler::shared().advance(1);
        EXPECT_EQ(card->numTextField()->text(), c.amount);
        EXPECT_EQ(card->priceTextField()->text(), c.price);
        EXPECT_EQ(applied, 1);
        Scheduler::shared().advance(5);
        EXPECT_EQ(applied, 1) << "the timer stops after applying";
        delete card;
    }
}

TEST_F(PurchaseCardsTest, TypingRestartsThePauseAndClearingAppliesNothing) {
    auto* card = make<PurchaseCustomPriceView>();
    card->setParent(content());
    card->show();
    int applied = 0;
    card->clickRequestClosure = [&] { ++applied; };
    EXPECT_EQ(card->priceTextField()->text(), "元");
    EXPECT_EQ(card->numTextField()->placeholderText(), "其他金额");
    // Each key is followed by 1.5 s, less than the 2 s pause. A total of 4.5 s passes with nothing
    // applied, which holds only if every key restarts the timer.
    for (const char* key : {"3", "5", "0"}) {
        QTest::keyClicks(card->numTextField(), key);
        Scheduler::shared().advance(1.5);
    }
    EXPECT_EQ(applied, 0);
    // This makes 2 s since the last key, so 350 is applied as 400.
    Scheduler::shared().advance(0.5);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(card->numTextField()->text(), "400");
    EXPECT_EQ(card->priceTextField()->text(), "4元");

    // An emptied field is not the same as a typed "0", which would be raised to 100: here the
    // closure is not called again and the old price stays.
    card->numTextField()->selectAll();
    QTest::keyClick(card->numTextField(), Qt::Key_Backspace);
    Scheduler::shared().advance(3);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(card->priceTextField()->text(), "4元") << "the strip keeps its last price";
}

TEST_F(PurchaseCardsTest, PaymentOptionCardAnswersClicksAnywhere) {
    auto* card = make<PurchasePayView>();
    card->setParent(content());
    card->setGeometry(10, 10, 120, 40);
    card->show();
    int clicks = 0;
    card->clickTouchClosure = [&] { ++clicks; };
    layoutIfNeeded(card);
    // Clicking near the button's corner instead of its centre shows that the button reaches that
    // far.
    QTest::mouseClick(card->btn(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    // The click is only reported: the card does not show the selection mark on itself.
    EXPECT_FALSE(card->selectImageView()->isVisibleTo(card));
    EXPECT_EQ(card->selectImageView()->imageName(), "main_mbPaySelect_icon");
}
