/*
 * Checks how requests are encrypted and sent and how replies are turned into a result or an error.
 * Bodies go straight into the decoder for the table of reply shapes, while the wire tests point
 * the test origin at a local server and read back what it logged. Outcomes are gathered by
 * callbacks that also count themselves, so a missing or doubled answer is noticed. The fixture
 * selects the test environment first, because the bodies built here are sealed with that
 * environment's key.
 */
#include "AppConfig.h"
#include "CannedServer.h"
#include "Crypto.h"
#include "SystemInfo.h"
#include "ZVRtvcInfoManager.h"
#include "ZVRtvcRequestManager.h"
#include "support/EventLoop.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The stand-in service's test key (devservice/test-key).
const QString testKey = "abcdefghijklmnopqrstuvwxyz012345";

// Seals a reply body as the decoder expects it: AES-CBC under the test key, with the key's first
// 16 bytes as the initialization vector, then base64. It takes bytes rather than text so that a
// case can seal invalid UTF-8.
QByteArray encrypted(const QByteArray& plain) {
    auto cipher = Crypto::aesCbc(Crypto::Operation::Encrypt, testKey.toUtf8(), plain, testKey.toUtf8().left(16));
    return Crypto::base64Encode(*cipher);
}

// Both callbacks raise the same counter, so a count of 1 together with a set result also rules out
// an error.
struct Outcome {
    std::optional<ZVRtvcNetResult> result;
    std::optional<ZVRtvcNetError> error;
    int calls = 0;
};

// The outcome is returned as soon as the decoder returns, and the callbacks refer to this local
// variable, so they must run during the call.
Outcome decode(const std::optional<QByteArray>& body) {
    Outcome outcome;
    ZVRtvcRequestManager::decodeResponse(
        body, [&](const ZVRtvcNetResult& r) { outcome.result = r, ++outcome.calls; },
        [&](const ZVRtvcNetError& e) { outcome.error = e, ++outcome.calls; });
    return outcome;
}

}  // namespace

class ZVRtvcRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZVRtvcEnvironment::setProduction(false);
        // The info manager is shared by all tests in the process, and some of them set
        // Authorization on it.
        ZVRtvcInfoManager::shared().resetForTesting();
    }
    // The environment is process-wide too, so it is put back for whichever tests run next.
    void TearDown() override { ZVRtvcEnvironment::setProduction(true); }
};

TEST_F(ZVRtvcRequestTest, CipherVectors) {
    EXPECT_EQ(ZVRtvcEnvironment::sdkServiceKey(), testKey);
    // The text is exactly 16 bytes long, so padding adds a whole further block: 32 bytes, or 44
    // base64 characters.
    EXPECT_EQ(ZVRtvcCipher::encryptBody(R"({"speakerId":28})"), "1sOKQE29Pxb6cvs8W7mGDuPP2zNUgRvv3Wm+29a1Ewg=");
    EXPECT_EQ(ZVRtvcCipher::encryptBody(""), "60rIJO0CspTfaGHPNQKrWA==");
    // Empty input still yields one block, made up of padding alone.
    auto empty = ZVRtvcCipher::cryptAES(ZVRtvcCipher::Operation::Encrypt, testKey, testKey, {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 16);
    EXPECT_EQ(ZVRtvcCipher::decryptBody("26FTB7BUE9lZ5fG7YWtFPEtZSL08xJoKkStEYbzp9bvMANMUl3yHcfjZ5LA45Vd+"),
              QByteArray(R"({"code":0,"msg":"ok","data":{"a":1}})"));
    // AES keys have 16, 24 or 32 bytes; this one has nine, so there is no result.
    EXPECT_FALSE(ZVRtvcCipher::cryptAES(ZVRtvcCipher::Operation::Encrypt, "short key", std::nullopt, "x"));
}

TEST_F(ZVRtvcRequestTest, DecodeResponseTable) {
    // A body that fails at any stage, be it base64, decryption, UTF-8 or the JSON object, ends as
    // "Invalid response" with code 0. A code that is missing, text or a fraction reads as 0 and so
    // succeeds, while 7.0 reads as 7 and fails. The fraction must be seen in the JSON text:
    // 4503599627370496.5 is 2^52 + 0.5, which a double rounds to a whole number. Codes beyond 64
    // bits are clamped to the nearest limit, so they stay non-zero.
    struct Case {
        const char* name;
        std::optional<QByteArray> body;
        bool success;
        qint64 code;
        QString message;
        std::optional<QJsonValue> data;
    } cases[] = {
        {"plain JSON", R"({"code":0,"data":{}})", false, 0, "Invalid response", {}},
        {"base64 with a newline", encrypted(R"({"code":0})") + "\n", false, 0, "Invalid response", {}},
        {"no body", std::nullopt, false, 0, "Invalid response", {}},
        {"empty body", "", false, 0, "Invalid response", {}},
        {"not an object", encrypted("[1,2]"), false, 0, "Invalid response", {}},
        {"plaintext not UTF-8", encrypted("{\"msg\":\"\xff\"}"), false, 0, "Invalid response", {}},
        {"code as text", encrypted(R"({"code":"5","msg":"m","data":3})"), true, 0, "m", QJsonValue(3)},
        {"code missing", encrypted(R"({"data":[1]})"), true, 0, "", QJsonValue(QJsonArray{1})},
        {"code a fraction", encrypted(R"({"code":1.5})"), true, 0, "", {}},
        {"code a fraction whose double is integral", encrypted(R"({"code":4503599627370496.5})"), true, 0, "", {}},
        {"non-zero code", encrypted(R"({"code":7,"msg":"bad","data":{}})"), false, 7, "bad", {}},
        {"integral float code", encrypted(R"({"code":7.0})"), false, 7, "", {}},
        // A non-zero code of any size is a failure, as the request layer reads it.
        {"code beyond 32 bits", encrypted(R"({"code":4294967296,"msg":"banned","data":{}})"), false, 4294967296, "banned", {}},
        {"code beyond 64 bits", encrypted(R"({"code":18446744073709551616})"), false, INT64_MAX, "", {}},
        {"negative code beyond 64 bits", encrypted(R"({"code":-1e30})"), false, INT64_MIN, "", {}},
        {"msg not text", encrypted(R"({"code":0,"msg":5})"), true, 0, "", {}},
        {"data missing", encrypted(R"({"code":0,"msg":"ok"})"), true, 0, "ok", {}},
        {"data null", encrypted(R"({"code":0,"data":null})"), true, 0, "", QJsonValue(QJsonValue::Null)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = decode(c.body);
        EXPECT_EQ(outcome.calls, 1);
        if (c.success) {
            ASSERT_TRUE(outcome.result);
            EXPECT_EQ(outcome.result->code, c.code);
            EXPECT_EQ(outcome.result->message, c.message);
            // A missing data field and a JSON null are told apart: the first gives no value, the
            // second a null value.
            EXPECT_EQ(outcome.result->data, c.data);
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->code, c.code);
            EXPECT_EQ(outcome.error->message, c.message);
            // No HTTP exchange took place, so there is no status to report.
            EXPECT_FALSE(outcome.error->statusCode);
        }
    }
}

TEST_F(ZVRtvcRequestTest, RequestsOnTheWire) {
    CannedServer server;
    AppConfig::setTestOrigin(server.origin());
    ZVRtvcInfoManager::shared().Authorization = "ZorvaneClient tok,avc=";
    // HTTP 500 whose body decodes to code 0 is a success: the status is never read.
    server.replies = {{500, encrypted(R"({"code":0,"data":1})"), {}}};

    Outcome get, postEmpty, post;
    // Sends one request and runs the event loop until either callback fires. The outcomes are
    // declared outside, so a late second callback still has a valid place to count itself.
    auto run = [](Outcome& outcome, auto send) {
        send([&](const ZVRtvcNetResult& r) { outcome.result = r, ++outcome.calls; },
             [&](const ZVRtvcNetError& e) { outcome.error = e, ++outcome.calls; });
        EXPECT_TRUE(processEventsUntil([&] { return outcome.calls > 0; }));
    };
    run(get, [](auto s, auto f) { ZVRtvcRequestManager::get("/api/sdkra/getSpeakerList", std::nullopt, s, f); });
    run(postEmpty, [](auto s, auto f) { ZVRtvcRequestManager::post("/api/sdkra/login", {}, s, f); });
    run(post, [](auto s, auto f) { ZVRtvcRequestManager::post("/api/sdkra/setSpeaker", {{"speakerId", 28}}, s, f); });
    // Gives a second callback time to arrive before the counts are compared with 1.
    drainEvents();
    for (const Outcome* o : {&get, &postEmpty, &post}) {
        EXPECT_EQ(o->calls, 1);
        ASSERT_TRUE(o->result);
        EXPECT_EQ(o->result->data, QJsonValue(1));
    }

    ASSERT_EQ(server.log.size(), 3);
    EXPECT_EQ(server.log[0].method, "GET");
    EXPECT_EQ(server.log[0].target, "/api/sdkra/getSpeakerList");
    EXPECT_EQ(server.log[1].method, "POST");
    // Empty parameters send an empty body, not the encrypted form of an empty text, which would be
    // 24 characters long.
    EXPECT_EQ(server.log[1].body, "");
    // The same ciphertext as in CipherVectors, so the parameters were serialized as
    // {"speakerId":28} without spaces.
    EXPECT_EQ(server.log[2].body, "1sOKQE29Pxb6cvs8W7mGDuPP2zNUgRvv3Wm+29a1Ewg=");
    const QByteArray userAgent = "zorvane:sdkra/v2.0.0;os:" + SystemInfo::productName().toUtf8() + "/" +
                                 SystemInfo::productVersion().toUtf8() + "/64;shell:5";
    for (const auto& request : server.log) {
        EXPECT_EQ(request.headers.value("authorization"), "ZorvaneClient tok,avc=");
        EXPECT_EQ(request.headers.value("user-agent"), userAgent);
        // No content type is sent, not even with the post that has a body.
        EXPECT_FALSE(request.headers.contains("content-type"));
    }
}

TEST_F(ZVRtvcRequestTest, TransportFailureCarriesTheSystemMessage) {
    // Listening without naming a port lets the system pick a free one; once closed again, nothing
    // answers there and the connection is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    AppConfig::setTestOrigin(QString("http://127.0.0.1:%1").arg(port));
    Outcome outcome;
    ZVRtvcRequestManager::get(
        "/api/sdkra/getSpeakerList", std::nullopt, [&](const ZVRtvcNetResult&) { ++outcome.calls; },
        [&](const ZVRtvcNetError& e) { outcome.error = e, ++outcome.calls; });
    ASSERT_TRUE(processEventsUntil([&] { return outcome.calls > 0; }));
    ASSERT_TRUE(outcome.error);
    // A transport failure also carries code 0, so the code alone does not tell success from
    // failure; the callback that was called does.
    EXPECT_EQ(outcome.error->code, 0);
    EXPECT_EQ(outcome.error->message, "Could not connect to the server.");
}

// Failures after the reply has begun: a cut transfer reports its own text; a redirect that
// leaves the origin is not followed, so the Authorization header never reaches another host.
TEST_F(ZVRtvcRequestTest, CutRepliesAndForeignRedirectsFail) {
    CannedServer server, elsewhere;
    // This server would answer with a valid success, so a redirect that was followed would set a
    // result as well as leave an entry in the log.
    elsewhere.replies = {{200, encrypted(R"({"code":0})"), {}}};
    AppConfig::setTestOrigin(server.origin());
    ZVRtvcInfoManager::shared().Authorization = "ZorvaneClient tok,avc=";
    const struct {
        CannedServer::Reply reply;
        const char* what;
        QString message;
    } cases[] = {
        {{200, encrypted(R"({"code":0,"data":1})").left(10), {}, true}, "cut", "The network connection was lost."},
        {{302, {}, "Location: " + elsewhere.origin().toUtf8() + "/api/sdkra/getSpeakerList\r\n"}, "redirect",
         "The server returned a bad response."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaced in each round, so that a case gets its own reply and not the previous one.
        server.replies = {c.reply};
        Outcome outcome;
        ZVRtvcRequestManager::get(
            "/api/sdkra/getSpeakerList", std::nullopt, [&](const ZVRtvcNetResult& r) { outcome.result = r, ++outcome.calls; },
            [&](const ZVRtvcNetError& e) { outcome.error = e, ++outcome.calls; });
        ASSERT_TRUE(processEventsUntil([&] { return outcome.calls > 0; }));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->message, c.message);
    }
    drainEvents();
    EXPECT_TRUE(elsewhere.log.isEmpty());
}

TEST_F(ZVRtvcRequestTest, QueryUserAgentAndSerial) {
    EXPECT_FALSE(ZVRtvcRequestManager::queryString(std::nullopt));
    EXPECT_FALSE(ZVRtvcRequestManager::queryString(ZVRtvcParams{}));
    // Pairs keep the order in which they were given, and the space is left as it is: nothing is
    // sorted or percent-encoded here.
    EXPECT_EQ(ZVRtvcRequestManager::queryString(ZVRtvcParams{{"b", 2}, {"a", "x y"}}), "b=2&a=x y");

    QTemporaryDir dir;
    SystemInfo::setMachineIdPath(dir.path() + "/none");
    // Without a machine id the serial is an empty string, without the quotes that surround a real
    // one.
    EXPECT_EQ(ZVRtvcRequestManager::platformSerialNumber(), "");
    QFile id(dir.path() + "/machine-id");
    ASSERT_TRUE(id.open(QIODevice::WriteOnly));
    id.write("0123456789abcdef\n");
    id.close();
    SystemInfo::setMachineIdPath(id.fileName());
    const QString serial = ZVRtvcRequestManager::platformSerialNumber();
    EXPECT_EQ(serial, "\"" + SystemInfo::deviceIdentifier() + "\"");
    // 64 characters of identifier plus the two quotes.
    EXPECT_EQ(serial.size(), 66);
    // The path is a process-wide setting, while the temporary directory is deleted when the test
    // ends, so it must not keep pointing there.
    SystemInfo::setMachineIdPath("/etc/machine-id");
}
