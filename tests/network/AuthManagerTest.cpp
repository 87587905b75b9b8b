/*
 * Checks the session rules of AuthManager: which step the user is sent to, when a login has
 * expired, what a logout keeps and what the sign-in return prints. AuthManager and UserDefaults
 * are both shared objects, so a test writes flags through defaults(), calls the manager, then
 * looks at its answer or reads the stored keys back. The status is worked out from stored flags,
 * while expiry also needs the server time held in the manager. Steps that move the user on report
 * through closures, and the sign-in tests read the lines gathered in console.
 */
#include "NetworkFixture.h"

#include <QFileInfo>
#include <limits>

namespace {
UserDefaults& defaults() { return UserDefaults::standard(); }
}

using AuthManagerTest = NetworkFixture;

// The first flag that is missing decides, in the order speaker guide, token, audio guide; main
// needs all three. With the token missing, for example, a finished audio guide still gives
// userLogin.
TEST_F(AuthManagerTest, StatusFollowsTheStoredFlagsInOrder) {
    struct Case {
        bool speakerGuide, token, audioGuide;
        AuthManagerStatus status;
    } cases[] = {
        {false, true, true, AuthManagerStatus::speakerGuide},  // a token does not skip the speaker guide
        {false, false, false, AuthManagerStatus::speakerGuide},
        {true, false, true, AuthManagerStatus::userLogin},
        {true, true, false, AuthManagerStatus::audioGuide},
        {true, true, true, AuthManagerStatus::main},
    };
    for (const auto& c : cases) {
        // A flag that is off has its key removed, since the value left by the row before would
        // still count as set.
        for (const auto& [key, on] : {std::pair{AuthManager::loadGuideSpeakersKey, c.speakerGuide},
                                      {AuthManager::tokenKey, c.token}, {AuthManager::loadGuideVideoKey, c.audioGuide}})
            on ? defaults().setString(key, "x") : defaults().remove(key);
        EXPECT_EQ(AuthManager::shared().currentStatus(), c.status);
    }
    defaults().setInteger(AuthManager::tokenKey, 5);  // not a text: no token
    EXPECT_EQ(AuthManager::shared().currentStatus(), AuthManagerStatus::userLogin);
}

TEST_F(AuthManagerTest, GuideStepsAndTokenDriveTheRouter) {
    auto& auth = AuthManager::shared();
    QList<AuthManagerStatus> routed;
    int voiceCleared = 0, micOff = 0;
    // The closures hold references to locals, so they are valid only until this test returns.
    auth.clickReloadAuthManagerStatusClosure = [&](AuthManagerStatus s) { routed.append(s); };
    auth.setClearCurrentVoice([&] { ++voiceCleared; });
    auth.setSwitchMicrophoneOff([&] { ++micOff; });

    auth.finishSpeakerGuide();
    EXPECT_FALSE(auth.saveToken(""));  // an empty token is no session
    // The server time has to be set before the token is saved, because saveToken takes the login
    // time from it.
    auth.serverTime = 1000;
    EXPECT_TRUE(auth.saveToken("tok"));
    auth.finishAudioGuide();
    auth.restartAudioGuide();
    EXPECT_TRUE(auth.isShowGuideClose);
    using S = AuthManagerStatus;
    // One entry for each step that went through: the speaker guide, the token, the audio guide and
    // its restart. The refused empty token adds none.
    EXPECT_EQ(routed, (QList<S>{S::userLogin, S::audioGuide, S::main, S::audioGuide}));
    EXPECT_EQ(auth.authManagerStatus, S::audioGuide);
    EXPECT_EQ(defaults().string(AuthManager::tokenKey), "tok");
    EXPECT_EQ(defaults().integer(AuthManager::loginTimeKey), 1000);
    EXPECT_EQ(defaults().string(AuthManager::loadGuideSpeakersKey), "loadGuideSpeakers");
    EXPECT_EQ(voiceCleared, 2);
    EXPECT_EQ(micOff, 1);

    auth.serverTime.reset();
    // The 1000 stored by the first save has to go, or it would look like a login time written by
    // this one.
    defaults().remove(AuthManager::loginTimeKey);
    auth.saveToken("tok2");
    EXPECT_FALSE(defaults().contains(AuthManager::loginTimeKey));  // no clock, no login time
}

// Seven days are 7 * 86400 = 604800 seconds. One second less is still a valid login, and the exact
// limit already counts as expired.
TEST_F(AuthManagerTest, LoginExpiresAfterSevenDaysOfServerTime) {
    auto& auth = AuthManager::shared();
    EXPECT_FALSE(auth.isLoginExpired());
    defaults().setInteger(AuthManager::loginTimeKey, 1000);
    EXPECT_FALSE(auth.isLoginExpired());  // no server time
    auth.serverTime = 1000 + 604799;
    EXPECT_FALSE(auth.isLoginExpired());
    auth.serverTime = 1000 + 604800;
    EXPECT_TRUE(auth.isLoginExpired());
    // The server time is still a full seven days past 1000, but a login time stored as text is not
    // read as a number and so never expires.
    defaults().setString(AuthManager::loginTimeKey, "1000");
    EXPECT_FALSE(auth.isLoginExpired());
    // Stored times at the ends of the integer range: the earliest is long past, the latest ahead.
    auth.serverTime = 1700000000;
    // A plain server time minus login time would overflow qint64 here, as 1700000000 less the
    // minimum lies above the maximum. The comparison must not depend on that difference.
    defaults().setInteger(AuthManager::loginTimeKey, std::numeric_limits<qint64>::min());
    EXPECT_TRUE(auth.isLoginExpired());
    defaults().setInteger(AuthManager::loginTimeKey, std::numeric_limits<qint64>::max());
    EXPECT_FALSE(auth.isLoginExpired());
    // The same trap the other way: the difference falls below the minimum, and if it wrapped round
    // it would look like a huge age and an expired login.
    auth.serverTime = -1700000000;
    EXPECT_FALSE(auth.isLoginExpired());
}

TEST_F(AuthManagerTest, UserModelSetterCopiesFieldsAndLogoutKeepsTheProfileWithoutTokens) {
    auto& auth = AuthManager::shared();
    defaults().setString("email", "old@x.io");
    auth.setUserModel(nullptr);
    EXPECT_FALSE(auth.userModel());

    auto model = std::make_shared<UserModel>();
    model->token = "T";
    model->sdkraToken = "S";
    // email and countryCode stay unset, one with an older stored copy and one without, to show
    // that an absent field neither clears nor creates a key.
    model->user = std::make_shared<UserInfoModel>();
    model->user->uid = "u1";
    model->user->mobile = "555";
    auth.setUserModel(model);
    EXPECT_EQ(defaults().string("uid"), "u1");
    EXPECT_EQ(defaults().string("mobile"), "555");
    EXPECT_EQ(defaults().string("email"), "old@x.io");  // absent fields leave the old copy
    EXPECT_FALSE(defaults().contains("countryCode"));
    EXPECT_EQ(auth.userModel()->sdkraToken, "S");

    defaults().setString(AuthManager::loadGuideSpeakersKey, "loadGuideSpeakers");
    auth.saveToken("T");
    auth.logout();
    // The speaker guide flag outlives the logout, so the user lands at the login and not back at
    // the guide.
    EXPECT_EQ(auth.currentStatus(), AuthManagerStatus::userLogin);
    EXPECT_EQ(auth.authManagerStatus, AuthManagerStatus::userLogin);
    EXPECT_FALSE(defaults().contains(AuthManager::tokenKey));
    const auto kept = auth.userModel();
    ASSERT_TRUE(kept && kept->user);
    EXPECT_EQ(kept->user->uid, "u1");
    EXPECT_FALSE(kept->token);
    EXPECT_FALSE(kept->sdkraToken);
    EXPECT_EQ(defaults().string("uid"), "u1");

    // Pending changes must reach the disk before the raw file is read. Searching the bytes finds a
    // token under whatever key it was left, and the quotes keep the single letters from matching
    // inside other words.
    defaults().synchronize();
    QFile file(defaults().path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains("\"T\"") || stored.contains("\"S\""));
    // The mask picks out the read and write bits of group and others, all of which must be off;
    // the owner's bits are not looked at.
    EXPECT_EQ(QFileInfo(defaults().path()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                             QFile::WriteOther),
              QFile::Permissions());
}

// Text that is not a stored user model reads as no model at all.
TEST_F(AuthManagerTest, UserModelReadsNothingFromAWrongValue) {
    defaults().setString(AuthManager::userInfoKey, "junk");
    EXPECT_FALSE(AuthManager::shared().userModel());
}

// The return's console line shows which keys came; only the provider's number shows its value,
// since a credential may come under any name.
TEST_F(AuthManagerTest, SignInReturnLineHidesEveryCredential) {
    NetworkConfig::setReachableOverride(false);  // the sign-in request itself is not sent
    AuthManager::shared().authManagerStatus = AuthManagerStatus::userLogin;
    AuthManager::shared().signInReturned(
        {QUrl("zorvaneai://login?code=CODE123&thirdType=4&access_token=TOK456&password=PW789&user%5Btoken%5D=NEST1"
              "&client_secret=CS1&api_key=AK2&sig=SG3&refresh=RF4&state=ST5")},
        true);
    ASSERT_EQ(console.size(), 1);
    // Entries are sorted by key and not kept in URL order, so access_token leads although code
    // came first. The escaped brackets are decoded, which gives user[token].
    EXPECT_EQ(console.first(), R"(["access_token": "<redacted>", "api_key": "<redacted>", )"
                               R"("client_secret": "<redacted>", "code": "<redacted>", "password": "<redacted>", )"
                               R"("refresh": "<redacted>", "sig": "<redacted>", "state": "<redacted>", )"
                               R"("thirdType": "4", "user[token]": "<redacted>"])");
}

// Keys and the provider's number come from outside: the line shows their control characters as
// escapes, so a return cannot forge a log line of its own or drive the terminal.
TEST_F(AuthManagerTest, SignInReturnLineEscapesControlCharacters) {
    NetworkConfig::setReachableOverride(false);
    AuthManager::shared().authManagerStatus = AuthManagerStatus::userLogin;
    // Both keys and values are escaped after percent-decoding: %0A becomes \n and %1B becomes
    // \x1b. The bytes C2 9B are the single control character U+009B, shown as \x9b, while
    // printable letters beyond ASCII stay as they are.
    const struct Case {
        const char* query;
        QString line;
    } cases[] = {
        {"code=C1&thirdType=4%0A%5Bnetwork%5D%20token%3A%20forged%1B%5B31m",
         R"(["code": "<redacted>", "thirdType": "4\n[network] token: forged\x1b[31m"])"},
        {"code=C1&thirdType=4&%1B%5D0%3Bowned%07=x",
         R"(["\x1b]0;owned\x07": "<redacted>", "code": "<redacted>", "thirdType": "4"])"},
        {"code=C1&thirdType=%0D%09%7F%C2%9B2J", R"(["code": "<redacted>", "thirdType": "\r\t\x7f\x9b2J"])"},
        {"code=C1&thirdType=%C3%A9%E4%BD%A0", "[\"code\": \"<redacted>\", \"thirdType\": \"\u00e9\u4f60\"]"},
    };
    for (const auto& c : cases) {
        // Each row expects exactly one line, so the line of the row before is cleared first.
        console.clear();
        AuthManager::shared().signInReturned({QUrl(QString("zorvaneai://login?") + c.query)}, true);
        ASSERT_EQ(console.size(), 1) << c.query;
        EXPECT_EQ(console.first().toStdString(), c.line.toStdString()) << c.query;
    }
}
