// Signs in through the engine-SDK API of the stand-in with encrypted bodies, the way the SDK does,
// and reads the service's request log back.
#include "AppConfig.h"
#include "Crypto.h"
#include "support/DevService.h"
#include "support/EventLoop.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

namespace {
// Plays the SDK's part against a local service: parameters are encrypted and base64 encoded on the
// way out, and replies go through the reverse steps. SdkClient::send() returns an SdkReply whose
// flag tells whether decryption worked, so tests check it before relying on the envelope. A
// DevService has to be running first, because it points the test hosts at its own origin and its
// sign-in supplies the token for the client's header. The tests then compare what the client
// received with what the service logged.
struct SdkReply {
    QJsonObject envelope;
    bool decrypted = false;
};

// Keeps one authorization header for its whole life, so after a service reset it goes on
// presenting the old token.
class SdkClient {
public:
    SdkClient(QString authorization) : authorization_(std::move(authorization)) {}

    // Sends one request and waits for its reply. If decoding or decryption fails, the result has
    // decrypted false and an empty envelope.
    SdkReply send(const QByteArray& method, const QString& path, const QJsonObject& params = {}) {
        // Read on each call and not stored, so the request goes to the console address in force at
        // that moment.
        const ServiceHosts hosts = AppConfig::current();
        QNetworkRequest request(QUrl(hosts.console + path));
        request.setRawHeader("Authorization", authorization_.toUtf8());
        QByteArray body;
        // Without parameters the body stays empty instead of carrying an encrypted "{}"; the log
        // test relies on this when it expects a bodySize of 0 for the login.
        if (!params.isEmpty()) {
            const auto sealed = Crypto::aesCbc(Crypto::Operation::Encrypt, hosts.sdkKey.toUtf8(),
                                               QJsonDocument(params).toJson(QJsonDocument::Compact),
                                               hosts.sdkKey.toUtf8());
            body = Crypto::base64Encode(*sealed);
        }
        QNetworkReply* reply = manager_.sendCustomRequest(request, method, body);
        // The reply makes progress only while events are processed, so the wait has to run the
        // loop. It gives up after 10000 milliseconds.
        processEventsUntil([&] { return reply->isFinished(); }, 10000);
        SdkReply out;
        const auto raw = Crypto::base64Decode(reply->readAll());
        // Placed after the body is read and before the early returns, so the reply is released on
        // each path.
        reply->deleteLater();
        if (!raw)
            return out;
        const auto plain = Crypto::aesCbc(Crypto::Operation::Decrypt, hosts.sdkKey.toUtf8(), *raw, hosts.sdkKey.toUtf8());
        if (!plain)
            return out;
        // Says only that decryption succeeded. Text that is not a JSON object still gives an empty
        // envelope.
        out.decrypted = true;
        out.envelope = QJsonDocument::fromJson(*plain).object();
        return out;
    }

private:
    QString authorization_;
    QNetworkAccessManager manager_;
};
}  // namespace

TEST(DevService, StartsOnAFreePortAndPointsTheTestHostsAtIt) {
    DevService service;
    ASSERT_TRUE(service.isRunning());
    EXPECT_GT(service.port(), 0);
    EXPECT_EQ(AppConfig::hosts(true).console, service.origin());
    // An unknown control name is answered with an error object that repeats the name.
    EXPECT_EQ(service.control("nothing-here").toObject().value("error").toString(),
              "unknown control endpoint nothing-here");
}

TEST(DevService, SdkSignInWithEncryptedBodiesShowsInTheRequestLog) {
    DevService service;
    ASSERT_TRUE(service.isRunning());
    const QString sdkraToken = service.control("signin").toObject().value("sdkraToken").toString();
    ASSERT_FALSE(sdkraToken.isEmpty());
    SdkClient sdk("ZorvaneClient " + sdkraToken + ",avc=\"SERIAL-1\"");

    const SdkReply login = sdk.send("POST", "/api/sdkra/login");
    ASSERT_TRUE(login.decrypted);
    // The default of -1 keeps a missing code from passing as 0, which means success here.
    EXPECT_EQ(login.envelope.value("code").toInt(-1), 0);

    const SdkReply list = sdk.send("GET", "/api/sdkra/getSpeakerList");
    ASSERT_TRUE(list.decrypted);
    const QJsonArray speakers = list.envelope.value("data").toObject().value("speakers").toArray();
    ASSERT_FALSE(speakers.isEmpty());
    EXPECT_EQ(list.envelope.value("data").toObject().value("binFiles").toArray().size(), 4);

    const SdkReply set = sdk.send("POST", "/api/sdkra/setSpeaker", {{"speakerId", 28}});
    ASSERT_TRUE(set.decrypted);
    EXPECT_EQ(set.envelope.value("code").toInt(-1), 0);

    const QJsonArray log = service.requestLog();
    // Just the three SDK calls are counted; the sign-in through control() leaves no entry.
    ASSERT_EQ(log.size(), 3);
    const QJsonObject last = log.at(2).toObject();
    EXPECT_EQ(last.value("method").toString(), "POST");
    EXPECT_EQ(last.value("path").toString(), "/api/sdkra/setSpeaker");
    // The compact JSON is exactly 16 bytes, one AES block, so padding adds a second block, and 32
    // bytes become 44 base64 characters. A change in key, spacing or encoding would alter this
    // text.
    EXPECT_EQ(last.value("body").toString(), "1sOKQE29Pxb6cvs8W7mGDuPP2zNUgRvv3Wm+29a1Ewg=");
    EXPECT_EQ(last.value("decrypted").toString(), R"({"speakerId":28})");
    EXPECT_EQ(last.value("headers").toObject().value("authorization").toString(),
              "ZorvaneClient " + sdkraToken + ",avc=\"SERIAL-1\"");
    EXPECT_EQ(log.at(0).toObject().value("bodySize").toInt(-1), 0);
}

TEST(DevService, FaultSwitchesReachTheClientAndResetClearsThem) {
    DevService service;
    const QString sdkraToken = service.control("signin").toObject().value("sdkraToken").toString();
    SdkClient sdk("ZorvaneClient " + sdkraToken + ",avc=");
    // The fault is tied to a path and set after the sign-in, so the valid token is not what makes
    // the login fail.
    service.control("fault", {{"path", "/api/sdkra/login"}, {"code", 9998}, {"msg", "expired"}});
    const SdkReply failed = sdk.send("POST", "/api/sdkra/login");
    // A missing code would read as 0 and so could not pass for 9998.
    EXPECT_EQ(failed.envelope.value("code").toInt(), 9998);
    EXPECT_EQ(failed.envelope.value("msg").toString(), "expired");

    service.reset();
    EXPECT_TRUE(service.requestLog().isEmpty());
    // The reset also ended the session the token belonged to.
    EXPECT_NE(sdk.send("POST", "/api/sdkra/login").envelope.value("code").toInt(), 0);
}
