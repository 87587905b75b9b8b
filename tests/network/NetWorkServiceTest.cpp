/*
 * Checks how a NetWorkService target becomes a request: path, query, body, headers and final URL.
 * The URL depends on state outside the target, namely the base address in AppConfig, and the
 * headers on the stored token and the machine id. Tests therefore change that state between calls
 * on one target and expect the next call to follow it. The last two tests cover the rules for
 * reachability and for allowed remote addresses.
 */
#include "NetworkFixture.h"
#include "NetWorkService.h"

#include <QJsonArray>

namespace {
// Names are compared without regard to case, as HTTP does. The marker tells a header that is
// missing from one that is empty.
QString header(const HeaderList& headers, const QString& name) {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return "<absent>";
}
}  // namespace

using NetWorkServiceTest = NetworkFixture;

// Each part that is set gets a leading slash unless it brings its own, so "/api" does not become
// "//api". An unset part adds nothing, but an empty text is a part and gives "/".
TEST_F(NetWorkServiceTest, PathJoinsTheGivenPartsWithSlashes) {
    struct Case {
        std::optional<QString> prefix, module, detail;
        QString path;
    } cases[] = {
        {std::nullopt, std::nullopt, "/api/user/getUserInfo", "/api/user/getUserInfo"},
        {"api", "user", "info", "/api/user/info"},
        {"/api", std::nullopt, "x", "/api/x"},
        {QString(""), std::nullopt, std::nullopt, "/"},
        {std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        NetWorkService target;
        target.prefixPath = c.prefix;
        target.modulePath = c.module;
        target.detailpath = c.detail;
        EXPECT_EQ(target.path(), c.path);
    }
}

// A space becomes %20 and a plus %2B, so neither can be taken for the other, and é turns into its
// two UTF-8 bytes. Lists add [] to the key and objects add [k]; booleans become 1 or 0, and null
// leaves an empty value. The pairs come out sorted by key.
TEST_F(NetWorkServiceTest, QueryEncodingEscapesAllButUnreservedCharacters) {
    struct Case {
        QJsonObject params;
        QString query;
    } cases[] = {
        {{{"", ""}}, "="},
        {{{"email", "a+b@x.io"}}, "email=a%2Bb%40x.io"},
        {{{"q", "a b&c=d/é~._-"}}, "q=a%20b%26c%3Dd%2F%C3%A9~._-"},
        {{{"customActivityTypes", QJsonArray{2031}}, {"reloadAll", true}}, "customActivityTypes%5B%5D=2031&reloadAll=1"},
        {{{"b", 2}, {"a", 1.5}, {"c", false}}, "a=1.5&b=2&c=0"},
        {{{"o", QJsonObject{{"k", "v"}}}, {"n", QJsonValue()}}, "n=&o%5Bk%5D=v"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QueryEncoding::encode(c.params), c.query);
}

// A target without a request type set behaves as a GET.
TEST_F(NetWorkServiceTest, ParametersGoIntoTheQueryForGetAndTheBodyOtherwise) {
    NetWorkService target;
    target.detailpath = "/api/x";
    const QString base = AppConfig::current().console;
    EXPECT_EQ(target.url().toString(), base + "/api/x");
    // An empty key with an empty value is still a parameter and leaves "?=" in the URL.
    target.params = QJsonObject{{"", ""}};
    EXPECT_EQ(target.url().toString(QUrl::FullyEncoded), base + "/api/x?=");
    EXPECT_TRUE(target.body().isEmpty());

    target.requestType = RequestType::Post;
    EXPECT_EQ(target.url().toString(), base + "/api/x");
    // The same parameters have moved from the query into a JSON body, and the URL no longer has a
    // query.
    EXPECT_EQ(target.body(), R"({"":""})");
    target.params = QJsonObject{};
    EXPECT_EQ(target.body(), "{}");  // an empty map is still sent
    // Unset parameters send no body, which is different from the empty map above.
    target.params.reset();
    EXPECT_TRUE(target.body().isEmpty());
    EXPECT_EQ(header(target.headers(), "Content-Type"), "application/json; charset=utf-8");
    target.requestType = RequestType::Put;
    EXPECT_EQ(target.method(), "PUT");
}

TEST_F(NetWorkServiceTest, UrlIsEmptyWhenNoAbsoluteHttpUrlCanBeFormed) {
    NetWorkService target;
    target.detailpath = "/api/x";
    AppConfig::setTestOrigin("");
    EXPECT_TRUE(target.url().isEmpty());
    AppConfig::setTestOrigin("not a url");
    EXPECT_TRUE(target.url().isEmpty());
    AppConfig::setTestOrigin("http://127.0.0.1:1");
    EXPECT_EQ(target.url().toString(), "http://127.0.0.1:1/api/x");
    // The host of the target replaces the base, and its trailing slash does not double the one
    // that starts the path.
    target.host = "https://other.example/";
    EXPECT_EQ(target.url().toString(), "https://other.example/api/x");
    target.host = "ftp://other.example";  // not an allowed base: the default stays
    EXPECT_EQ(target.url().toString(), "http://127.0.0.1:1/api/x");
    target.host = "http://other.example";  // plain http only while the base is http
    EXPECT_EQ(target.url().toString(), "http://other.example/api/x");
    // The target still holds the plain http host, which the https base now rules out, so the URL
    // falls back to the base.
    AppConfig::setTestOrigin("https://console.test");
    EXPECT_EQ(target.url().toString(), "https://console.test/api/x");
}

TEST_F(NetWorkServiceTest, CommonHeadersAndOverrides) {
    NetWorkService target;
    HeaderList headers = target.headers();
    const QString agent = "zorvane:client/v" + NetworkConfig::appVersion() + ";os:debian/12/64;sdkra:v2.0.0;h:" +
                          SystemInfo::deviceIdentifier();
    EXPECT_EQ(header(headers, "User-Agent"), agent);
    // Without a stored token the header is left out entirely and not sent empty.
    EXPECT_EQ(header(headers, "x-token"), "<absent>");

    UserDefaults::standard().setString("TokenKey", "tok");
    // The lower-case content-type has to replace the default header and not stand beside it.
    target.headerParams = QMap<QString, QString>{{"content-type", "text/plain"}, {"X-Extra", "1"}};
    headers = target.headers();
    EXPECT_EQ(header(headers, "x-token"), "tok");
    EXPECT_EQ(header(headers, "Content-Type"), "text/plain");
    EXPECT_EQ(header(headers, "X-Extra"), "1");
    // User-Agent, x-token, Content-Type and X-Extra; a fifth would mean that the override was
    // added as a duplicate.
    EXPECT_EQ(headers.size(), 4);

    // With no machine id file the identifier is empty, but the agent text keeps its shape and ends
    // in ";h:".
    SystemInfo::setMachineIdPath(dir.filePath("missing"));
    EXPECT_TRUE(header(NetWorkService().headers(), "User-Agent").endsWith(";h:"));
}

TEST(NetworkConfigTest, OnlyDisconnectedIsUnreachableAndNeverForALoopbackHost) {
    using R = QNetworkInformation::Reachability;
    const char* remote = "https://console.example/api/a";
    const struct {
        const char* url;
        bool backendLoaded;
        R reachability;
        bool reachable;
    } cases[] = {
        {remote, false, R::Disconnected, true},  // no backend
        {remote, true, R::Unknown, true},
        {remote, true, R::Local, true},
        {remote, true, R::Online, true},
        {remote, true, R::Disconnected, false},
        // A machine whose only network is loopback still reaches itself.
        {"http://127.0.0.1:8080/api/a", true, R::Disconnected, true},
        {"http://127.45.6.7/", true, R::Disconnected, true},
        {"http://[::1]:8080/", true, R::Disconnected, true},
        {"http://LocalHost:8080/", true, R::Disconnected, true},
        // Only looking like it is not enough.
        {"http://localhost.example.org/", true, R::Disconnected, false},
        {"http://128.0.0.1/", true, R::Disconnected, false},
        {"http://192.168.1.2/", true, R::Disconnected, false},
        {"", true, R::Disconnected, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkConfig::reachableFrom(QUrl(c.url), c.backendLoaded, c.reachability), c.reachable) << c.url;
    EXPECT_EQ(environmentText(Environment::qa), "qa");
    EXPECT_EQ(Host::consoleURL(), NetworkConfig::baseURL());
}

TEST_F(NetWorkServiceTest, ServiceUrlsNeedHttpsUnlessTheBaseIsPlainHttp) {
    AppConfig::setTestOrigin("https://console.test");
    struct Case {
        const char* url;
        bool allowed;
    } httpsBase[] = {{"https://cdn.example/a.bin", true}, {"http://cdn.example/a.bin", false},
                     {"file:///etc/passwd", false},       {"/relative", false},
                     {"https://", false},                 {"javascript:alert(1)", false}};
    for (const auto& c : httpsBase)
        EXPECT_EQ(AppConfig::isAllowedRemoteUrl(QUrl(c.url)), c.allowed) << c.url;
    // A plain http base lets http through too, but no other scheme such as ftp.
    AppConfig::setTestOrigin("http://127.0.0.1:8765");
    EXPECT_TRUE(AppConfig::isAllowedRemoteUrl(QUrl("http://127.0.0.1:8765/files/x")));
    EXPECT_FALSE(AppConfig::isAllowedRemoteUrl(QUrl("ftp://127.0.0.1/x")));
}
