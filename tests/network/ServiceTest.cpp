// The request layer and the session against the stand-in service.
#include "DevService.h"
#include "NetworkFixture.h"
#include "NetworkManager.h"
#include "NotificationCenter.h"
#include "support/EventLoop.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>

// Runs the same layers against DevService, which keeps sessions and a request log. One instance
// serves the whole suite and is reset before each test, so tests share the process but not its
// state.
class ServiceTest : public NetworkFixture {
protected:
    static void SetUpTestSuite() { service = new DevService; }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    void SetUp() override {
        NetworkFixture::SetUp();
        ASSERT_TRUE(service->isRunning());
        // Comes before each test because the instance outlives it: requests logged by the previous
        // test would break checks on an empty log.
        service->reset();
        AppConfig::setTestOrigin(service->origin());
    }

    // Takes the switches by value, as it adds the path to them before handing them to the service.
    void fault(const QString& path, QJsonObject switches) {
        switches.insert("path", path);
        service->control("fault", switches);
    }
    QJsonObject lastLogged() { return service->requestLog().last().toObject(); }
    // Opens a session on the service directly and stores its token in the defaults, so tests get a
    // signed-in client without going through thirdLogin().
    void signIn() {
        const QJsonObject session = service->control("signin").toObject();
        UserDefaults::standard().setString(AuthManager::loadGuideSpeakersKey, "loadGuideSpeakers");
        UserDefaults::standard().setString(AuthManager::tokenKey, session.value("token").toString());
    }

    static inline DevService* service = nullptr;
};

// Each row pairs a fault with the outcome it must produce. The status is left empty in the rows
// that succeed, where it is not checked.
TEST_F(ServiceTest, EnvelopeTable) {
    const QString path = "/api/client/getCountryList";
    struct Case {
        QJsonObject fault;
        bool success;
        std::optional<int> status;
        int code;
    } cases[] = {
        {{}, true, std::nullopt, 0},
        {{{"raw", R"({"msg":"m","data":[]})"}}, true, std::nullopt, 0},  // code absent
        {{{"raw", R"({"code":"5"})"}}, true, std::nullopt, 0},           // code not an integer
        {{{"raw", "{}"}}, true, std::nullopt, 0},
        {{{"code", 1001}, {"msg", "refused"}}, false, 200, 1001},
        {{{"html", true}}, false, 500, int(QNetworkReply::InternalServerError)},
        {{{"raw", "[1,2]"}}, false, 200, NetError::jsonMappingCode},
        {{{"raw", "not json"}, {"status", 502}}, false, 502, int(QNetworkReply::UnknownServerError)},
    };
    for (const auto& c : cases) {
        // A fault stays set until cleared, so without this the previous row's would also answer
        // the first request of the next.
        service->control("faults/clear");
        if (!c.fault.isEmpty())
            fault(path, c.fault);
        const Outcome out = send(RequestType::Get, path, QJsonObject{{"", ""}});
        SCOPED_TRACE(QJsonDocument(c.fault).toJson(QJsonDocument::Compact).toStdString());
        // An assertion, because the branches below dereference the result or the error according
        // to the row.
        ASSERT_EQ(bool(out.result), c.success);
        if (c.success) {
            EXPECT_EQ(out.result->code, c.code);
        } else {
            EXPECT_EQ(out.error->statusCode, c.status);
            // The code has three sources: the envelope when it carries one, as with 1001; Qt's
            // network error for a failed status, where 502 has no constant of its own and maps to
            // UnknownServerError; and jsonMappingCode for a 200 whose body is not an object.
            EXPECT_EQ(out.error->code, c.code);
            EXPECT_FALSE(out.error->message.isEmpty());
        }
    }
}

// A failure reads as a sentence about what went wrong, never as the transport's text with the
// address in it; the service's own message is shown as it sent it.
TEST_F(ServiceTest, FailuresReadAsASentenceWithoutTheAddress) {
    const QString path = "/api/rvc/getRechargeList";
    // The two rows with status 502 show the precedence: a body that is no envelope gives the fixed
    // sentence, while one with a msg gives that text. The row with dropAfter has no reply to read
    // and describes the lost connection.
    const struct {
        QJsonObject fault;
        QString message;
    } cases[] = {
        {{{"raw", "<html>Bad Gateway</html>"}, {"status", 502}}, "The server returned a bad response."},
        {{{"html", true}}, "The server returned a bad response."},
        {{{"raw", "gone"}, {"status", 404}}, "The requested resource was not found on the server."},
        {{{"raw", "later"}, {"status", 503}}, "The service is unavailable at the moment."},
        {{{"dropAfter", 0}}, "The network connection was lost."},
        {{{"code", 1102}, {"msg", "Insufficient tokens"}}, "Insufficient tokens"},
        {{{"msg", "Try again"}, {"status", 502}}, "Try again"},
    };
    signIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.fault).toJson(QJsonDocument::Compact).toStdString());
        service->control("faults/clear");
        fault(path, c.fault);
        const Outcome out = send(RequestType::Get, path);
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->message, c.message);
    }
}

// The same rule as in the test against the local server, but here the second 9997 comes from the
// service's own session handling instead of a prepared body.
TEST_F(ServiceTest, Code9997EndsTheSessionOnlyOnA2xxReply) {
    auto& auth = AuthManager::shared();
    int notices = 0;
    auth.setForcedLogoutPresenter([&] { ++notices; });
    signIn();

    fault("/api/rvc/startApp", {{"code", 9997}, {"msg", "elsewhere"}, {"status", 401}});
    Outcome out = send(RequestType::Get, "/api/rvc/startApp", QJsonObject{{"", ""}});
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->statusCode, 401);
    EXPECT_EQ(out.error->code, 9997);
    EXPECT_EQ(out.error->message, "elsewhere");
    // Under status 401 the code reaches the caller, while session and notice are left alone.
    EXPECT_TRUE(UserDefaults::standard().contains(AuthManager::tokenKey));
    EXPECT_EQ(notices, 0);

    // A newer sign-in of the same user replaces the token: the service answers 9997.
    service->control("faults/clear");
    // Calls the service and not the signIn() helper: the helper would store the new token, while
    // here the client has to go on with the old one, which the service no longer accepts.
    service->control("signin");
    out = send(RequestType::Get, "/api/user/getUserInfo", QJsonObject{{"", ""}});
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, 9997);
    EXPECT_FALSE(UserDefaults::standard().contains(AuthManager::tokenKey));
    EXPECT_EQ(auth.authManagerStatus, AuthManagerStatus::userLogin);
    EXPECT_EQ(notices, 1);
}

// Reads the request back from the service's log, so it checks what a receiver makes of the headers
// and query after decoding.
TEST_F(ServiceTest, HeadersAndQueryOnTheWire) {
    send(RequestType::Get, "/api/client/getCountryList", QJsonObject{{"", ""}});
    QJsonObject logged = lastLogged();
    EXPECT_EQ(logged.value("query").toString(), "=");
    const QJsonObject headers = logged.value("headers").toObject();
    EXPECT_FALSE(headers.contains("x-token"));
    EXPECT_EQ(headers.value("content-type").toString(), "application/json; charset=utf-8");
    EXPECT_EQ(headers.value("user-agent").toString(),
              NetWorkParamConfig::clientInfo() + ";h:" + NetWorkParamConfig::serialNumber());
    EXPECT_TRUE(headers.value("user-agent").toString().startsWith("zorvane:client/v"));

    send(RequestType::Get, "/api/client/getCountryList", QJsonObject{{"email", "a+b@x.io"}});
    // The plus sign survives the round trip: it is sent encoded and decoded to the same address.
    EXPECT_EQ(lastLogged().value("params").toObject().value("email").toString(), "a+b@x.io");

    const QDateTime before = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(AuthManager::shared().serverTime);
    // The service answers with real time, so the two clocks are compared with a margin. The
    // difference may have either sign, as the reply came before the local reading.
    EXPECT_LE(qAbs(*AuthManager::shared().serverTime - before.toSecsSinceEpoch()), 5);
}

// An array and a boolean have to be flattened into the query of a GET. A non-empty aconfs list
// shows that the service could read them back.
TEST_F(ServiceTest, ActivityLoadEncodingIsAccepted) {
    signIn();
    const Outcome out = send(RequestType::Get, "/api/activity/aiActivityLoad",
                             QJsonObject{{"customActivityTypes", QJsonArray{2031}}, {"reloadAll", true}});
    // The streamed message is evaluated just when the assertion fails, so the absent error of a
    // successful outcome is not touched.
    ASSERT_TRUE(out.result) << out.error->message.toStdString();
    EXPECT_FALSE(out.result->data->toObject().value("aconfs").toArray().isEmpty());
    EXPECT_TRUE(lastLogged().value("headers").toObject().contains("x-token"));
}

TEST_F(ServiceTest, OfflineFailureIsSynchronousAndSendsNothing) {
    NetworkConfig::setReachableOverride(false);
    std::optional<NetError> error;
    NetworkManager::request(
        true, RequestType::Get, std::nullopt, std::nullopt, std::nullopt, QString("/api/client/getCountryList"),
        std::nullopt, std::nullopt, std::nullopt, {}, [](const NetResult&) {}, [&](const NetError& e) { error = e; });
    // Checked before events are processed, so the callback must have run within the call. The
    // drain below then gives a stray request time to reach the log.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Network connection failed, Please check the network");
    drainEvents();
    EXPECT_TRUE(service->requestLog().isEmpty());
}

// Runs the session's calls one after another; completed counts across them, so the second wait
// expects 2.
TEST_F(ServiceTest, SessionCalls) {
    auto& auth = AuthManager::shared();
    int completed = 0;
    auth.getCountryList([&] { ++completed; });
    ASSERT_TRUE(processEventsUntil([&] { return completed == 1; }, 10000));
    EXPECT_FALSE(auth.CountryCodeData.isEmpty());

    signIn();
    // getUserInfo() fills in an existing record but does not create one, so a record with the
    // session's token has to be stored first.
    auto stored = std::make_shared<UserModel>();
    stored->token = UserDefaults::standard().string(AuthManager::tokenKey);
    auth.setUserModel(stored);
    QObject owner;
    int posted = 0;
    NotificationCenter::defaultCenter().addObserver(&owner, "UpdataUserInfo", [&](const QVariant&) { ++posted; });
    auth.getUserInfo([&] { ++completed; });
    ASSERT_TRUE(processEventsUntil([&] { return completed == 2; }, 10000));
    EXPECT_EQ(posted, 1);
    ASSERT_TRUE(auth.userModel()->user);
    EXPECT_TRUE(auth.userModel()->user->uid);
    EXPECT_EQ(UserDefaults::standard().string("uid"), auth.userModel()->user->uid);

    QStringList toasts;
    auth.setMessagePresenter([&](const QString& text) { toasts.append(text); });
    // The service does not know this code, so the refusal arrives as a toast. The log shows that
    // the unreadable type was sent as 0.
    auth.thirdLogin({{"code", "unknown"}, {"thirdType", "abc"}});
    ASSERT_TRUE(processEventsUntil([&] { return !toasts.isEmpty(); }, 10000));
    EXPECT_EQ(lastLogged().value("json").toObject().value("thirdType"), 0);
}
