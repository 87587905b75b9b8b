// The request layer and the session against a local HTTP server.
#include "FakeHttpServer.h"
#include "NetworkFixture.h"
#include "NetworkManager.h"
#include "NotificationCenter.h"
#include "Scheduler.h"
#include "support/EventLoop.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QTcpServer>

// Points the application at an HTTP server inside the test process. GoogleTest builds a new
// fixture for each test, so the list of received requests starts empty and can be counted from
// zero.
class RequestTest : public NetworkFixture {
protected:
    // The base set-up has to come first: it saves the origin that TearDown puts back, and would
    // otherwise save the one of this test's server.
    void SetUp() override {
        NetworkFixture::SetUp();
        AppConfig::setTestOrigin(server.origin());
    }

    // Sets the answer to all following requests until the handler is replaced. Status and body are
    // captured by value because the handler runs after this method has returned.
    void reply(int status, const QByteArray& body) {
        server.handler = [=](const FakeRequest&) { return FakeResponse{status, body}; };
    }

    FakeHttpServer server;
};

// Walks through the ways a reply becomes a result or an error: a good envelope, an envelope with
// an odd code, an error page and a body that is not JSON.
TEST_F(RequestTest, EnvelopeOverTheWire) {
    reply(200, R"({"code":0,"msg":"ok"})");
    Outcome out = send(RequestType::Get, "/api/a");
    ASSERT_TRUE(out.result);
    EXPECT_EQ(out.result->message, "ok");
    EXPECT_FALSE(out.result->data);

    // A code that is not an integer counts as absent, and an absent code as 0, so "5" arrives as a
    // success with code 0 and its data intact.
    reply(200, R"({"code":"5","data":{"n":1}})");
    out = send(RequestType::Get, "/api/a");
    ASSERT_TRUE(out.result);
    EXPECT_EQ(out.result->code, 0);
    EXPECT_EQ(out.result->data->toObject().value("n"), 1);

    // With no envelope to read, the error takes its code from Qt's network error and its message
    // from a fixed sentence; the page's own text is not passed on.
    reply(500, "<html><body>Internal error</body></html>");
    out = send(RequestType::Get, "/api/a");
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->statusCode, 500);
    EXPECT_EQ(out.error->code, int(QNetworkReply::InternalServerError));
    EXPECT_EQ(out.error->message, "The server returned a bad response.");

    // The transport succeeded here, so there is no network error to report and the code says that
    // the body could not be mapped.
    reply(200, "not json");
    out = send(RequestType::Get, "/api/a");
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->statusCode, 200);
    EXPECT_EQ(out.error->code, NetError::jsonMappingCode);
}

// The events list records failure, routing and notice together, so that their order can be checked
// and not just their number.
TEST_F(RequestTest, Code9997LogsOutAfterTheFailureOnlyOnA2xxReply) {
    auto& auth = AuthManager::shared();
    UserDefaults::standard().setString(AuthManager::loadGuideSpeakersKey, "loadGuideSpeakers");
    UserDefaults::standard().setString(AuthManager::tokenKey, "tok");
    QStringList events;
    auth.setForcedLogoutPresenter([&] { events.append("notice"); });
    auth.clickReloadAuthManagerStatusClosure = [&](AuthManagerStatus s) { events.append(QString("route %1").arg(int(s))); };

    // The code asks for a logout but the HTTP status is 401: the caller gets the failure, and
    // token and route stay as they are.
    reply(401, R"({"code":9997,"msg":"x"})");
    Outcome out;
    NetworkManager::request(
        true, RequestType::Get, std::nullopt, std::nullopt, std::nullopt, QString("/api/a"), std::nullopt,
        std::nullopt, std::nullopt, {}, [&](const NetResult& r) { out.result = r; },
        [&](const NetError& e) { out.error = e; events.append("failure " + e.message); });
    ASSERT_TRUE(processEventsUntil([&] { return out.done(); }));
    EXPECT_EQ(events, QStringList{"failure x"});
    EXPECT_TRUE(UserDefaults::standard().contains(AuthManager::tokenKey));

    events.clear();
    reply(200, R"({"code":9997,"msg":"x"})");
    // Without this reset done() would still be true from the first request, and the wait below
    // would end before the second reply.
    out = {};
    NetworkManager::request(
        true, RequestType::Get, std::nullopt, std::nullopt, std::nullopt, QString("/api/a"), std::nullopt,
        std::nullopt, std::nullopt, {}, [&](const NetResult& r) { out.result = r; },
        [&](const NetError& e) { out.error = e; events.append("failure " + e.message); });
    ASSERT_TRUE(processEventsUntil([&] { return out.done(); }));
    // The caller hears of the failure first, then the session ends and routes, then the notice
    // appears. The check follows the wait directly, so all three must have happened by the time
    // the wait ends.
    EXPECT_EQ(events, (QStringList{"failure x", "route 1", "notice"}));
    EXPECT_FALSE(UserDefaults::standard().contains(AuthManager::tokenKey));

    events.clear();
    // The logout above removed the token. It is put back so that its absence at the end proves the
    // effect of code 9998.
    UserDefaults::standard().setString(AuthManager::tokenKey, "tok");
    reply(200, R"({"code":9998})");
    send(RequestType::Get, "/api/a");
    EXPECT_EQ(events, QStringList{"route 1"});  // logout without the notice
    EXPECT_FALSE(UserDefaults::standard().contains(AuthManager::tokenKey));
}

// A forced-logout reply to a request sent with a token that has since been replaced or removed
// leaves the current session alone: no second logout, no second notice.
TEST_F(RequestTest, ForcedLogoutForAnEndedSessionChangesNothing) {
    auto& auth = AuthManager::shared();
    QStringList events;
    auth.setForcedLogoutPresenter([&] { events.append("notice"); });
    auth.clickReloadAuthManagerStatusClosure = [&](AuthManagerStatus s) { events.append(QString("route %1").arg(int(s))); };
    // Two rounds: in the first the token is replaced by "new", in the second it is removed.
    for (const std::optional<QString>& next : {std::optional<QString>("new"), std::optional<QString>()}) {
        UserDefaults::standard().setString(AuthManager::tokenKey, "old");
        // The handler runs once the request has arrived, so the request already carries "old" when
        // the stored token changes. Client and server share one process, and the change is seen by
        // the client before it handles the reply.
        server.handler = [next](const FakeRequest&) {
            // The session changes while the request is on its way.
            if (next)
                UserDefaults::standard().setString(AuthManager::tokenKey, *next);
            else
                UserDefaults::standard().remove(AuthManager::tokenKey);
            return FakeResponse{200, R"({"code":9997,"msg":"x"})"};
        };
        events.clear();
        const Outcome out = send(RequestType::Get, "/api/a");
        ASSERT_TRUE(out.error);
        // The caller still gets its failure; just the logout, with its routing and notice, is left
        // out.
        EXPECT_TRUE(events.isEmpty()) << events.join(", ").toStdString();
        // storedToken() gives an empty string when no token is stored, which is what the second
        // round expects.
        EXPECT_EQ(AuthManager::storedToken(), next.value_or(QString()));
    }
}

// The replies do not matter here. Since send() waits for each outcome, the server's list holds the
// requests in the order of the calls.
TEST_F(RequestTest, WhatGoesOnTheWire) {
    send(RequestType::Get, "/api/a", QJsonObject{{"", ""}});
    send(RequestType::Get, "/api/b", QJsonObject{{"email", "a+b@x.io"}});
    send(RequestType::Post, "/api/c");
    send(RequestType::Post, "/api/d", QJsonObject{});
    // Stored after four requests have gone out, so the first must lack the x-token header and the
    // fifth must carry it.
    UserDefaults::standard().setString(AuthManager::tokenKey, "tok");
    send(RequestType::Put, "/api/e", QJsonObject{{"n", 1}});
    // An assertion and not an expectation, because the checks below index into the list.
    ASSERT_EQ(server.requests.size(), 5);
    const auto& r = server.requests;
    EXPECT_EQ(r[0].target, "/api/a?=");
    EXPECT_EQ(r[0].method, "GET");
    EXPECT_FALSE(r[0].headers.contains("x-token"));
    EXPECT_EQ(r[0].headers.value("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(r[0].headers.value("user-agent"), (NetWorkParamConfig::clientInfo() + ";h:" +
                                                 SystemInfo::deviceIdentifier()).toUtf8());
    EXPECT_EQ(r[1].target, "/api/b?email=a%2Bb%40x.io");
    EXPECT_EQ(r[2].target, "/api/c");
    EXPECT_EQ(r[2].method, "POST");
    // Absent parameters and an empty object differ: the first sends no body at all, the second the
    // two bytes {}. The content type is sent in both cases.
    EXPECT_TRUE(r[2].body.isEmpty());
    EXPECT_EQ(r[2].headers.value("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(r[3].body, "{}");
    EXPECT_EQ(r[4].method, "PUT");
    EXPECT_EQ(r[4].body, R"({"n":1})");
    EXPECT_EQ(r[4].headers.value("x-token"), "tok");
}

// No events are processed between a call and its checks, so the failure callback must have run
// inside request() itself. The null handle tells the caller that there is nothing to cancel.
TEST_F(RequestTest, OfflineAndUnformableRequestsFailBeforeReturning) {
    NetworkConfig::setReachableOverride(false);
    std::optional<NetError> error;
    auto handle = NetworkManager::request(
        true, RequestType::Get, std::nullopt, std::nullopt, std::nullopt, QString("/api/a"), std::nullopt,
        std::nullopt, std::nullopt, {}, [](const NetResult&) { FAIL(); }, [&](const NetError& e) { error = e; });
    EXPECT_EQ(handle, nullptr);
    ASSERT_TRUE(error);
    // No HTTP exchange took place, so there is no status. The code is 0 although this is a
    // failure: callers have to go by which callback ran, not by the code.
    EXPECT_FALSE(error->statusCode);
    EXPECT_EQ(error->code, 0);
    EXPECT_EQ(error->message, "Network connection failed, Please check the network");

    // The network is up again, so the next failure comes from the URL and not from the
    // reachability check.
    NetworkConfig::setReachableOverride(true);
    AppConfig::setTestOrigin("");
    error.reset();
    handle = NetworkManager::request(
        true, RequestType::Get, std::nullopt, std::nullopt, std::nullopt, QString("/api/a"), std::nullopt,
        std::nullopt, std::nullopt, {}, [](const NetResult&) { FAIL(); }, [&](const NetError& e) { error = e; });
    EXPECT_EQ(handle, nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NetError::invalidUrlCode);
    EXPECT_TRUE(console.last().startsWith("there is a error:"));
    // Gives a request that was sent after all the chance to arrive, so that the empty list covers
    // both calls.
    drainEvents();
    EXPECT_TRUE(server.requests.isEmpty());
}

// Finds a port with no listener: the system assigns a free one, which is closed again before use.
// A connection to it is refused at once instead of timing out.
TEST_F(RequestTest, TransportFailureAndCancelReachTheFailureOnce) {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    AppConfig::setTestOrigin(QString("http://127.0.0.1:%1").arg(port));
    Outcome out = send(RequestType::Get, "/api/a");
    ASSERT_TRUE(out.error);
    EXPECT_FALSE(out.error->statusCode);
    EXPECT_EQ(out.error->code, int(QNetworkReply::ConnectionRefusedError));
    EXPECT_EQ(out.error->message, "Could not connect to the server.");
    // A transport failure is logged with the error mark and the same sentence the caller receives.
    EXPECT_TRUE(console.contains("❌" + out.error->message));

    AppConfig::setTestOrigin(server.origin());
    server.handler = [](const FakeRequest&) { return FakeResponse{200, "{}"}; };
    // Success and failure raise the same counter, so a cancelled request that reported twice, in
    // whatever mix, would show as 2.
    int calls = 0;
    auto handle = NetworkManager::request(
        true, RequestType::Get, std::nullopt, std::nullopt, std::nullopt, QString("/api/a"), std::nullopt,
        std::nullopt, std::nullopt, {}, [&](const NetResult&) { ++calls; }, [&](const NetError&) { ++calls; });
    ASSERT_TRUE(handle);
    handle->cancel();
    processEventsUntil([&] { return calls > 0; }, 1000);
    // The wait ends at the first callback; draining lets a second one surface before the count is
    // checked.
    drainEvents();
    EXPECT_EQ(calls, 1);
}

TEST_F(RequestTest, ReplyDateSetsServerTimeAndTheLogMarksEachExchange) {
    reply(200, R"({"code":0})");
    send(RequestType::Get, "/api/a");
    // The reply helper gives no date, so this is the server's default Date header, the same
    // instant as in the parser's test.
    EXPECT_EQ(AuthManager::shared().serverTime, 784111777);
    // One exchange prints one block of four entries, the layout fixed by BlockLayout in the
    // logger's tests.
    ASSERT_EQ(console.size(), 4) << console.join("\n").toStdString();
    EXPECT_EQ(console[0], QString(21, '-') + "info" + QString(33, '-'));
    EXPECT_TRUE(console[1].startsWith("✅"));

    console.clear();
    server.handler = [](const FakeRequest&) {
        return FakeResponse{500, "<html>x</html>", "Mon, 07 Nov 1994 08:49:37 GMT", "text/html"};
    };
    NetWorkService target;
    target.detailpath = "/api/a";
    // The description becomes the title in the block's first line, where "info" stood for the
    // request without one.
    target.des = "Title";
    bool done = false;
    NetworkManager::request(target, [&](const NetResult&) { done = true; }, [&](const NetError&) { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(AuthManager::shared().serverTime, 784111777 + 86400);  // failed replies set the clock too
    ASSERT_EQ(console.size(), 4);
    EXPECT_TRUE(console[0].contains("Title"));
    EXPECT_TRUE(console[1].startsWith("⚠️"));

    console.clear();
    // The flag silences the block for this target alone. The console was cleared just before, so a
    // single line would show.
    target.printLog = false;
    done = false;
    NetworkManager::request(target, [&](const NetResult&) { done = true; }, [&](const NetError&) { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(console.isEmpty());
}

// Three rounds: no stored record, a stored one, and a reply whose userInfo is not an object.
TEST_F(RequestTest, GetUserInfoUpdatesAStoredRecordAndAlwaysNotifies) {
    auto& auth = AuthManager::shared();
    reply(200, R"({"code":0,"data":{"userInfo":{"uid":"u9","nickName":"N"}}})");
    QObject owner;
    int posted = 0, completed = 0;
    NotificationCenter::defaultCenter().addObserver(&owner, "UpdataUserInfo", [&](const QVariant&) { ++posted; });
    auth.getUserInfo([&] { ++completed; });
    ASSERT_TRUE(processEventsUntil([&] { return completed == 1; }));
    EXPECT_EQ(posted, 1);
    // The fetched user is not kept without a record to put it in, yet observers and the completion
    // are still called.
    EXPECT_FALSE(auth.userModel());  // no stored record: nothing stored
    EXPECT_EQ(server.requests.last().target, "/api/user/getUserInfo?=");

    auto stored = std::make_shared<UserModel>();
    stored->token = "T";
    auth.setUserModel(stored);
    // Called without a completion, so the wait goes by the notification count instead.
    auth.getUserInfo();
    ASSERT_TRUE(processEventsUntil([&] { return posted == 2; }));
    // The reply fills in the user part and leaves the token of the record alone. The uid is also
    // written to the defaults under its own key.
    EXPECT_EQ(auth.userModel()->token, "T");
    EXPECT_EQ(auth.userModel()->user->nickName, "N");
    EXPECT_EQ(UserDefaults::standard().string("uid"), "u9");

    reply(200, R"({"code":0,"data":{"userInfo":"x"}})");
    auth.getUserInfo([&] { ++completed; });
    // The third request of this test. A string in place of the userInfo object ends the call
    // quietly: neither the completion nor the notification follows, and both counts stay.
    processEventsUntil([&] { return server.requests.size() == 3; });
    drainEvents();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(posted, 2);
}

// Follows sign-in through a missing type, a reply that gives no session, a full sign-in and a
// refusal by the service.
TEST_F(RequestTest, ThirdLogin) {
    auto& auth = AuthManager::shared();
    QStringList toasts;
    auth.setMessagePresenter([&](const QString& text) { toasts.append(text); });
    QList<AuthManagerStatus> routed;
    auth.clickReloadAuthManagerStatusClosure = [&](AuthManagerStatus s) { routed.append(s); };
    UserDefaults::standard().setString(AuthManager::loadGuideSpeakersKey, "loadGuideSpeakers");

    auth.thirdLogin({{"code", "c1"}});  // no thirdType: nothing happens
    drainEvents();
    EXPECT_TRUE(server.requests.isEmpty());

    reply(200, R"({"code":0,"data":{"token":"","user":{"uid":"u"}}})");
    auth.thirdLogin({{"code", "c1"}, {"thirdType", "abc"}});
    // The type is passed in as text but sent as a number: "abc" cannot be converted and becomes 0,
    // while "2" below becomes 2.
    ASSERT_TRUE(processEventsUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests.last().body).object(),
              (QJsonObject{{"thirdType", 0}, {"code", "c1"}}));
    EXPECT_EQ(toasts, QStringList{"33333"});
    // A reply with code 0 can still end without a session: the user sees a message, and neither
    // token nor record is stored.
    EXPECT_FALSE(UserDefaults::standard().contains(AuthManager::tokenKey));
    EXPECT_FALSE(auth.userModel());

    reply(200, R"({"code":0,"data":{"token":"tk","sdkraToken":"sk","user":{"uid":"u"}}})");
    auth.thirdLogin({{"code", "c2"}, {"thirdType", "2"}});
    ASSERT_TRUE(processEventsUntil([&] { return !routed.isEmpty(); }));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests.last().body).object().value("thirdType"), 2);
    EXPECT_EQ(routed, QList<AuthManagerStatus>{AuthManagerStatus::audioGuide});
    EXPECT_EQ(UserDefaults::standard().string(AuthManager::tokenKey), "tk");
    // The login time is the server's clock, taken from the reply's Date header, not the clock of
    // this machine.
    EXPECT_EQ(UserDefaults::standard().integer(AuthManager::loginTimeKey), 784111777);
    EXPECT_EQ(auth.userModel()->sdkraToken, "sk");

    reply(200, R"({"code":1001,"msg":"Bad code"})");
    auth.thirdLogin({{"code", "c3"}, {"thirdType", "1"}});
    // The second toast overall: the successful sign-in showed none, and the refusal shows the
    // service's own message.
    ASSERT_TRUE(processEventsUntil([&] { return toasts.size() == 2; }));
    EXPECT_EQ(toasts.last(), "Bad code");
}

TEST_F(RequestTest, CountryListGatesTheStartUpAndRetriesFailures) {
    auto& auth = AuthManager::shared();
    // With virtual time the retry delay passes when the test advances the scheduler, not by
    // waiting.
    Scheduler::shared().setVirtual(true);
    reply(500, R"({"code":500,"msg":"down"})");
    int completed = 0;
    auth.getCountryList([&] { ++completed; });
    // The failure's message appears as a console entry of its own, which tells the test that the
    // reply has been handled. The completion must not have run, since start-up waits for the list.
    ASSERT_TRUE(processEventsUntil([&] { return console.contains("down"); }));
    EXPECT_EQ(completed, 0);

    // Set before the clock moves, so that the retry one second later meets the good answer. Of the
    // three entries the number 7 is dropped; the one without a countryCode is kept with that field
    // unset.
    reply(200, R"({"code":0,"data":[{"countryCode":"86","name":"China"},7,{"name":"X"}]})");
    Scheduler::shared().advance(1.0);
    ASSERT_TRUE(processEventsUntil([&] { return completed == 1; }));
    ASSERT_EQ(auth.CountryCodeData.size(), 2);
    EXPECT_EQ(auth.CountryCodeData[0]->countryCode, "86");
    EXPECT_FALSE(auth.CountryCodeData[1]->countryCode);
    EXPECT_EQ(server.requests.last().target, "/api/client/getCountryList?=");

    reply(200, R"({"code":0,"data":{"list":[]}})");  // not a list: stops without a word
    // Counts from here, so the final check allows this one request and no retry, even after 60
    // virtual seconds.
    const auto sent = server.requests.size();
    auth.getCountryList([&] { ++completed; });
    processEventsUntil([&] { return server.requests.size() > sent; });
    drainEvents();
    Scheduler::shared().advance(60);
    drainEvents();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(server.requests.size(), sent + 1);
    // The scheduler is shared by the whole process, so it is put back to real time for the tests
    // that follow.
    Scheduler::shared().setVirtual(false);
}

// The 500 reply is there to be ignored: the test ends once the request has arrived with the
// expected target.
TEST_F(RequestTest, StartAppSendsTheEmptyPairAndIgnoresTheReply) {
    reply(500, "x");
    AuthManager::shared().startApp();
    ASSERT_TRUE(processEventsUntil([&] { return !server.requests.isEmpty(); }));
    EXPECT_EQ(server.requests.last().target, "/api/rvc/startApp?=");
}
