// The voice card: the hover badge per voice, the buy path through the user-info refresh, and
// the cover's placeholder.
#include "MainSoundImageView.h"

#include "LibraryViewFixture.h"

class VoiceCardTest : public LibraryViewFixture {
protected:
    void SetUp() override {
        LibraryViewFixture::SetUp();
        card = make<MainSoundImageView>();
        card->setParent(content());
        card->setGeometry(20, 20, 110, 89);
        card->show();
    }
    // As with the strip, the model is set before the hook is called, so that the hook sees the new
    // voice.
    void setVoice(const QJsonObject& json) {
        card->model = speaker(json);
        card->modelDidSet();
    }
    MainSoundImageView* card = nullptr;
};

// The badge needs isFree 1, isCustom 0 and isBuyed 0, all present, because an absent field does
// not count as 0. Only then does shopId choose the text: 2801 gives "Permanent-Unlock", while 0 or
// none gives "Unavailable".
TEST_F(VoiceCardTest, HoverShowsTheBadgeOnlyForTheFreeOffer) {
    // A null badge means that the hover must show nothing, and the text and colour checks are then
    // skipped.
    struct Row { QJsonObject voice; const char* badge; const char* background; };
    const Row rows[] = {
        {{{"isFree", 1}, {"isCustom", 0}, {"isBuyed", 0}, {"shopId", 2801}}, "Permanent-Unlock", "#4D58FE"},
        {{{"isFree", 1}, {"isCustom", 0}, {"isBuyed", 0}, {"shopId", 0}}, "Unavailable", "#969ACF"},
        {{{"isFree", 1}, {"isCustom", 0}, {"isBuyed", 0}}, "Unavailable", "#969ACF"},
        {{{"isFree", 1}, {"isCustom", 0}, {"isBuyed", 1}, {"shopId", 5}}, nullptr, nullptr},  // bought
        {{{"isFree", 1}, {"isCustom", 1}, {"isBuyed", 0}, {"shopId", 5}}, nullptr, nullptr},  // custom
        {{{"isFree", 0}, {"isCustom", 0}, {"isBuyed", 0}, {"shopId", 5}}, nullptr, nullptr},  // not free
        {{{"isFree", 1}, {"isBuyed", 0}, {"shopId", 5}}, nullptr, nullptr},                   // isCustom absent
        {{{"isFree", 1}, {"isCustom", 0}, {"shopId", 5}}, nullptr, nullptr},                  // isBuyed absent
    };
    for (const Row& row : rows) {
        setVoice(row.voice);
        card->mouseEntered();
        // The voice as compact JSON goes into each failure message, since the rows have no names.
        const auto shown = QJsonDocument(row.voice).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_EQ(card->isBadgeShown(), row.badge != nullptr) << shown;
        EXPECT_EQ(card->bgView()->isHidden(), row.badge == nullptr) << shown;
        EXPECT_EQ(card->buyBtn()->isHidden(), row.badge == nullptr) << shown;
        if (row.badge) {
            EXPECT_EQ(card->titleTextField()->text(), row.badge);
            EXPECT_EQ(card->titleTextView()->layerBackgroundColor(), hexColor(row.background));
        }
        // Leaving after each row hides the badge again, so the next row cannot pass on what this
        // one left showing.
        card->mouseExited();
        EXPECT_FALSE(card->isBadgeShown());
        EXPECT_TRUE(card->buyBtn()->isHidden());
    }
}

TEST_F(VoiceCardTest, PointerEventsDriveTheHover) {
    setVoice({{"isFree", 1}, {"isCustom", 0}, {"isBuyed", 0}, {"shopId", 2801}, {"name", "Aria"}});
    // The three points are the local, window and global positions. sendEvent delivers the event
    // before it returns, so the badge can be checked at once.
    QEnterEvent enter(QPointF(40, 40), QPointF(40, 40), QPointF(60, 60));
    QApplication::sendEvent(card, &enter);
    EXPECT_TRUE(card->isBadgeShown());
    saveScreenshot(card, "MainSoundImageView_hovered");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    EXPECT_FALSE(card->isBadgeShown());
}

TEST_F(VoiceCardTest, PermanentUnlockOpensThePurchaseAfterTheUserRefresh) {
    signIn();
    setVoice({{"id", 28}, {"isFree", 1}, {"isCustom", 0}, {"isBuyed", 0}, {"shopId", 2801}, {"name", "Aria"}});
    card->mouseEntered();
    QTest::mouseClick(card->buyBtn(), Qt::LeftButton);
    // This is checked before waitFor gives the answer a chance to arrive. A purchase here would
    // mean that the card had not waited for the refresh.
    EXPECT_TRUE(purchases().isEmpty()) << "nothing opens before the refresh has answered";
    ASSERT_TRUE(waitFor([&] { return !purchases().isEmpty(); }));
    EXPECT_EQ(purchases().first(), card->model);
    // One click must cause exactly one refresh.
    EXPECT_EQ(requestsTo("/api/user/getUserInfo"), 1);
}

TEST_F(VoiceCardTest, AFailedRefreshOpensNothing) {
    signIn();
    // The fault has to be in place before the click, so that the refresh it starts is answered
    // with status 500.
    service->control("fault", {{"path", "/api/user/getUserInfo"}, {"status", 500}});
    setVoice({{"id", 28}, {"isFree", 1}, {"isCustom", 0}, {"isBuyed", 0}, {"shopId", 2801}});
    card->mouseEntered();
    QTest::mouseClick(card->buyBtn(), Qt::LeftButton);
    // The test first waits for the request to reach the service, then gives the failed answer 100
    // ms to come back. Without both waits, the empty list could simply have been read too early.
    ASSERT_TRUE(waitFor([&] { return requestsTo("/api/user/getUserInfo") == 1; }));
    QTest::qWait(100);
    EXPECT_TRUE(purchases().isEmpty());
}

TEST_F(VoiceCardTest, UnavailableAndHiddenBadgesBuyNothing) {
    signIn();
    setVoice({{"id", 29}, {"isFree", 1}, {"isCustom", 0}, {"isBuyed", 0}});
    card->mouseEntered();
    QTest::mouseClick(card->buyBtn(), Qt::LeftButton);  // "Unavailable"
    card->mouseExited();
    // The voice has a shopId, but it is not free and is already bought, so the hover leaves the
    // button hidden.
    setVoice({{"id", 31}, {"isFree", 0}, {"isCustom", 0}, {"isBuyed", 1}, {"shopId", 4001}});
    card->mouseEntered();
    QTest::mouseClick(card->buyBtn(), Qt::LeftButton);  // hidden: never reaches the button
    // The wait gives a request from either click time to show up in the count.
    QTest::qWait(100);
    EXPECT_EQ(requestsTo("/api/user/getUserInfo"), 0);
    EXPECT_TRUE(purchases().isEmpty());
}

TEST_F(VoiceCardTest, CoverShowsThePlaceholderUntilAnAllowedPictureLoads) {
    const QString loaded = service->origin() + "/files/covers/28.png";
    // The rows cover text that is no address, a scheme other than http, and a picture the service
    // does not have. The one that loads comes last, so no earlier picture can be on the card while
    // the others are checked.
    const std::pair<QString, bool> rows[] = {{"", false}, {"not a url", false}, {"ftp://host/x.png", false},
                                             {service->origin() + "/files/covers/none.png", false}, {loaded, true}};
    for (const auto& [address, picture] : rows) {
        setVoice({{"coverImage", address}});
        // The placeholder must show as soon as the voice is set, also for the address that will
        // load, because the download has not finished by then.
        EXPECT_EQ(card->iconImageView()->imageName(), "speaker_placeholder_icon") << address.toStdString();
        if (picture)
            EXPECT_TRUE(waitFor([&] { return card->iconImageView()->imageName() != "speaker_placeholder_icon"; }));
        else
            QTest::qWait(50);
        // For the failing rows this second look comes after 50 ms, time in which a picture could
        // wrongly have replaced the placeholder.
        EXPECT_EQ(card->iconImageView()->imageName() != "speaker_placeholder_icon", picture) << address.toStdString();
    }
}
