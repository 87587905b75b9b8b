/*
 * Exercises the static functions of NetworkLoggerPlugin directly, without a server: reading a
 * reply's date, judging success, and turning one exchange into the text block for the log. The
 * date tests follow a value from header text into AuthManager's serverTime, also from a second
 * thread. The block tests build a SentRequest and a NetWorkService by hand, format them together
 * with a reply, and look at the four entries that come back, mostly at the third, which holds URL,
 * headers, parameters and response.
 */
#include "NetworkFixture.h"
#include "NetworkLoggerPlugin.h"

#include <QJsonArray>
#include <QLocale>
#include <thread>

using NetworkLoggerPluginTest = NetworkFixture;

// The Chinese default locale makes the test fail if the parser takes its English day and month
// names from the default locale.
TEST_F(NetworkLoggerPluginTest, ParsesHttpDatesWhateverTheLocale) {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // A missing value means the text must be refused. It is kept apart from 0, which is the valid
    // result for 1 January 1970. The zoned rows name one instant in several ways: 00:49:37 PST
    // plus 8 hours, 10:49:37 GMT+2 minus 2 and 03:49:37 GMT-05:00 plus 5 all give 08:49:37 GMT, or
    // 784111777.
    struct Case {
        const char* text;
        std::optional<qint64> seconds;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Tue, 29 Feb 2028 23:59:59 UTC", 1835481599},
        // Zone names, GMT offsets and one-digit days are part of the pattern too.
        {"Sun, 6 Nov 1994 08:49:37 GMT", 784111777},
        {"Sun, 06 Nov 1994 00:49:37 PST", 784111777},
        {"Sun, 06 Nov 1994 10:49:37 GMT+2", 784111777},
        {"Sun, 06 Nov 1994 03:49:37 GMT-05:00", 784111777},
        {"Sun, 06 Nov 1994 09:49:37 +0100", 784111777},
        {"Sun, 06 Nov 1994 08:49:37 XYZ", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
        {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkLoggerPlugin::parseHttpDate(c.text), c.seconds) << c.text;
    // The default locale belongs to the whole process, so without this line later tests would run
    // under the Chinese one.
    QLocale::setDefault(QLocale::c());

    auto& auth = AuthManager::shared();
    // Called on the main thread, the update takes effect at once; no events are processed before
    // the check.
    NetworkLoggerPlugin::updateServerTime("Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(auth.serverTime, 784111777);
    // Text that does not parse leaves the last good time standing instead of clearing it.
    NetworkLoggerPlugin::updateServerTime("garbage");
    NetworkLoggerPlugin::updateServerTime("");
    EXPECT_EQ(auth.serverTime, 784111777);

    // A reply finishing on another thread hands the clock to the main thread, where it is read.
    std::thread([] { NetworkLoggerPlugin::updateServerTime("Mon, 07 Nov 1994 08:49:37 GMT"); }).join();
    // The other thread has ended, yet the old value still stands: the new time waits in the main
    // thread's event queue until drainEvents() runs it. The new date is one day later, hence the
    // 86400 seconds.
    EXPECT_EQ(auth.serverTime, 784111777);
    drainEvents();
    EXPECT_EQ(auth.serverTime, 784111777 + 86400);
}

// The log's verdict is stricter than that of the request layer. A body with no code, or with a
// string as its code, counts as a failure here, while NetworkManager delivers such an envelope as
// a success with code 0.
TEST_F(NetworkLoggerPluginTest, SuccessMeansAnObjectWithIntegerCodeZero) {
    EXPECT_TRUE(NetworkLoggerPlugin::isSuccessResponse(R"({"code":0})"));
    for (const char* body : {R"({"code":1001,"msg":"x"})", R"({"code":"0"})", R"({})", "[0]", "<html>", ""})
        EXPECT_FALSE(NetworkLoggerPlugin::isSuccessResponse(body)) << body;
}

// Fixes the exact text of a block, blanks and line breaks included, so a change of layout has to
// be made here as well.
TEST_F(NetworkLoggerPluginTest, BlockLayout) {
    NetWorkService target;
    target.detailpath = "/api/a";
    target.params = QJsonObject{{"k", "v"}};
    // The headers are given out of alphabetical order on purpose of the check below: the block
    // must list them in the order in which they were sent.
    const SentRequest request{QUrl("http://h/api/a?k=v"), {{"User-Agent", "ua"}, {"Content-Type", "ct"}}, "GET", {}};
    const QStringList block = NetworkLoggerPlugin::formatNetworkInfo(request, QByteArray(R"({"code":0})"), target,
                                                                     LoggerType::success, "Status", "info");
    ASSERT_EQ(block.size(), 4);
    // The dashes are fixed in number and not adjusted to the title: with "info" the top line is 21
    // + 4 + 33 = 58 characters long, while the closing line has 54.
    EXPECT_EQ(block[0], QString(21, '-') + "info" + QString(33, '-'));
    EXPECT_EQ(block[1], "✅Status");
    EXPECT_EQ(block[2], "url(请求地址): \n     http://h/api/a?k=v\nheaders(请求头):\n     [\"User-Agent\": \"ua\", "
                        "\"Content-Type\": \"ct\"]\nhttpMethod(请求方式): \n     GET\nparams(参数): \n{\n    \"k\": "
                        "\"v\"\n}\n\nresponse(返回): \n{\n    \"code\": 0\n}\n");
    EXPECT_EQ(block[3], QString(54, '-'));

    // Cuts the third entry after the response label, so that the checks below see just the
    // rendering of the body.
    auto response = [&](const std::optional<QByteArray>& body) {
        return NetworkLoggerPlugin::formatNetworkInfo(request, body, target, LoggerType::warning, "", "t")[2]
            .section("response(返回): \n", 1);
    };
    // An absent body and an empty one read the same. Bytes that are not valid UTF-8 get a
    // different text, and readable text that is not JSON is passed through without the line break
    // that follows formatted JSON.
    EXPECT_EQ(response(std::nullopt), "(无效的返回数据)");
    EXPECT_EQ(response(QByteArray()), "(无效的返回数据)");
    EXPECT_EQ(response(QByteArray("\xff\xfe\x80", 3)), "(invalid response data)");
    EXPECT_EQ(response(QByteArray("<html>500</html>")), "<html>500</html>");
    EXPECT_EQ(loggerMark(LoggerType::warning), "⚠️");
    EXPECT_EQ(loggerMark(LoggerType::error), "❌");
}

// Secrets are placed in each part that reaches the block: the query, two headers, the request body
// and nested objects of the reply. Their values are distinct strings that occur in no key, so
// finding one in the text means that it leaked.
TEST_F(NetworkLoggerPluginTest, SecretsAreRedactedButTheStructureStays) {
    NetWorkService post;
    post.requestType = RequestType::Post;
    post.params = QJsonObject{{"email", "a@b.c"}, {"password", "hunter2"}, {"code", "123456"}};
    const SentRequest request{QUrl("http://h/api/login?code=999&x=1"),
                              {{"x-token", "secret-token"}, {"Authorization", "Bearer zzz"}, {"Accept", "a"}},
                              "POST",
                              R"({"code":"123456","email":"a@b.c","password":"hunter2"})"};
    const QByteArray reply = R"({"code":0,"data":{"token":"T1","sdkraToken":"S1","user":{"uid":"u"}}})";
    const QString text = NetworkLoggerPlugin::formatNetworkInfo(request, reply, post, LoggerType::success, "", "t")[2];
    for (const char* secret : {"secret-token", "zzz", "hunter2", "123456", "999", "T1", "S1"})
        EXPECT_FALSE(text.contains(secret)) << secret;
    EXPECT_TRUE(text.contains("\"x-token\": \"<redacted>\""));
    EXPECT_TRUE(text.contains("\"Accept\": \"a\""));
    // The POST parameters appear as one compact line, unlike the indented ones of the GET in
    // BlockLayout. The e-mail address is not among the redacted values.
    EXPECT_TRUE(text.contains(R"({"code":"<redacted>","email":"a@b.c","password":"<redacted>"})"));
    EXPECT_TRUE(text.contains("\"code\": 0"));  // the reply's result code stays
    EXPECT_TRUE(text.contains("\"uid\": \"u\""));
    // The marker stands in the query unescaped, and the parameter after it survives.
    EXPECT_TRUE(text.contains("code=<redacted>&x=1"));
}

TEST_F(NetworkLoggerPluginTest, NoSecretInAnyLineWhateverTheBodyParsesAs) {
    struct Case {
        const char* name;
        RequestType method;
        QJsonObject params;
        QByteArray reply;
    } cases[] = {
        {"reply with trailing bytes", RequestType::Post, {}, R"({"code":0,"data":{"token":"SECRET"}} x)"},
        {"reply that is an array", RequestType::Post, {}, R"([{"token":"SECRET"}])"},
        {"reply with a control byte", RequestType::Post, {}, "{\"code\":0,\x01\"data\":{\"token\":\"SECRET\"}}"},
        {"reply key spelt with an escape", RequestType::Post, {}, R"({"x":1,"to\u006ben":"SECRET"} x)"},
        {"nested GET parameter", RequestType::Get, {{"user", QJsonObject{{"token", "SECRET"}}}}, "{}"},
        {"GET parameter in a list", RequestType::Get, {{"list", QJsonArray{QJsonObject{{"code", "SECRET"}}}}}, "{}"},
    };
    for (const auto& c : cases) {
        NetWorkService target;
        target.requestType = c.method;
        target.detailpath = "/api/a";
        target.params = c.params;
        // Taken from the target itself, so a nested GET parameter goes through the real URL
        // building and has to be hidden in the query as well as in the parameter list.
        const SentRequest sent{target.url(), target.headers(), target.method(), target.body()};
        const QStringList block =
            NetworkLoggerPlugin::formatNetworkInfo(sent, c.reply, target, LoggerType::success, "", "t");
        EXPECT_FALSE(block.join('\n').contains("SECRET")) << c.name << "\n" << block.join('\n').toStdString();
    }
    // Text that cannot name a secret is still shown as it came.
    NetWorkService target;
    // The same trailing bytes as in the first case, but with no token: hiding all unparsable text
    // would pass the loop above and fail here.
    const SentRequest sent{QUrl("http://h/api/a"), {}, "GET", {}};
    EXPECT_TRUE(NetworkLoggerPlugin::formatNetworkInfo(sent, QByteArray(R"({"code":0} x)"), target,
                                                       LoggerType::warning, "", "t")[2]
                    .endsWith(R"({"code":0} x)"));
}

// What the service or a URL brings is shown with its control characters escaped, wherever it
// lands in the block; only the block's own layout breaks lines.
TEST_F(NetworkLoggerPluginTest, OutsideTextCannotForgeALineOrDriveTheTerminal) {
    // Starts with a line break, which would open a false log line, and holds an escape character,
    // which starts a terminal colour sequence.
    const QString forged = "\n[network] signed in: forged\x1b[31m";
    const QString shown = R"(\n[network] signed in: forged\x1b[31m)";
    const struct Case {
        const char* name;
        QUrl url;
        HeaderList headers;
        QByteArray reply;
        QString message;
    } cases[] = {
        {"reply text", QUrl("http://h/a"), {}, forged.toUtf8(), ""},
        {"reply JSON", QUrl("http://h/a"), {}, R"({"msg":"\u007f\u009b31m"})", ""},
        {"URL path", QUrl("http://h/a%0A%5Bnetwork%5D%1B%5B31m"), {}, "{}", ""},
        {"header", QUrl("http://h/a"), {{"X-Name", forged}}, "{}", ""},
        {"failure", QUrl("http://h/a"), {}, "{}", "Error transferring - server replied:" + forged},
    };
    NetWorkService target;
    target.detailpath = "/a";
    for (const auto& c : cases) {
        const SentRequest sent{c.url, c.headers, "GET", {}};
        const QStringList block =
            NetworkLoggerPlugin::formatNetworkInfo(sent, c.reply, target, LoggerType::warning, c.message, "t");
        const QString text = block.join('\n');
        // Other_Control covers the ASCII control characters, DEL and the range 0x80 to 0x9f. The
        // line break is exempt because the layout uses it, so the next check looks separately for
        // one placed in front of the forged text.
        EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](QChar ch) {
            return ch != u'\n' && ch.category() == QChar::Other_Control;
        })) << c.name;
        EXPECT_FALSE(text.contains("\n[network]")) << c.name << "\n" << text.toStdString();
    }
    const auto response = [&](const QByteArray& reply) {
        const SentRequest sent{QUrl("http://h/a"), {}, "GET", {}};
        return NetworkLoggerPlugin::formatNetworkInfo(sent, reply, target, LoggerType::warning, "", "t")[2].section(
            "response(返回): \n", 1);
    };
    EXPECT_EQ(response(forged.toUtf8()), shown);
    // The parsed string is escaped before it is shown: the characters 0x7f and 0x9b come out as
    // the visible texts \x7f and \x9b.
    EXPECT_EQ(response(R"({"msg":"\u007f\u009b31m"})"), "{\n    \"msg\": \"\\x7f\\x9b31m\"\n}\n");
}
