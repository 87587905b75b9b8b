// The SDK against the stand-in service: sign-in, catalogue, voice switch and voice-file downloads,
// with what the service received read back from its request log.
#include "SdkFixture.h"
#include "ZVRtvcManager.h"
#include "support/DevService.h"
#include "support/EventLoop.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {
// Record of one SDK call. Both callbacks raise calls, so calls == 1 with failure empty means one
// success and nothing else; text is filled by setSpeaker alone.
struct Outcome {
    int calls = 0;
    std::optional<QString> failure;
    std::optional<QString> text;
};

}  // namespace

// Turns the SDK's callback calls into blocking ones: a helper starts the call, runs the event loop
// until a callback has fired, then returns what was recorded. sdk is the shared instance, so a
// sign-in or catalogue loaded by one helper is what the next one works with.
class ServiceTest : public SdkTest {
protected:
    DevService service;
    ZVRtvcManager& sdk = ZVRtvcManager::shared();

    QString url(const QString& path) const { return service.origin() + path; }

    QString signIn() { return service.control("signin").toObject().value("sdkraToken").toString(); }

    Outcome login(const QString& token) {
        Outcome outcome;
        // The comma runs both parts: the message is stored first, then the call is counted.
        sdk.login(token, [&] { ++outcome.calls; }, [&](const QString& m) { outcome.failure = m, ++outcome.calls; });
        EXPECT_TRUE(processEventsUntil([&] { return outcome.calls > 0; }, 10000));
        return outcome;
    }

    Outcome reload() {
        Outcome outcome;
        sdk.getSpeakerList([&] { ++outcome.calls; }, [&](const QString& m) { outcome.failure = m, ++outcome.calls; });
        EXPECT_TRUE(processEventsUntil([&] { return outcome.calls > 0; }, 10000));
        return outcome;
    }

    // The 48000 passed here turns up again in the engine's recorded start call.
    Outcome setSpeaker(qint64 id) {
        Outcome outcome;
        sdk.setSpeaker(
            id, 48000, [&](const QString& text) { outcome.text = text, ++outcome.calls; },
            [&](const QString& m) { outcome.failure = m, ++outcome.calls; });
        EXPECT_TRUE(processEventsUntil([&] { return outcome.calls > 0; }, 10000));
        return outcome;
    }

    struct Run {
        QList<double> progress;
        QList<bool> completions;
    };
    // Runs a download to its end and collects its reports. After the first completion the
    // remaining events are drained, so a second completion queued by then would show up in the
    // list; comparing with QList<bool>{true} therefore also checks that it came once.
    Run waitFor(const std::function<void(ZVRtvcManager::Progress, ZVRtvcManager::Completion)>& start) {
        // Both lambdas share ownership of the record, so a report that comes after a timed-out
        // wait still has somewhere to write.
        auto run = std::make_shared<Run>();
        start([run](double f) { run->progress.append(f); }, [run](bool ok) { run->completions.append(ok); });
        EXPECT_TRUE(processEventsUntil([&] { return !run->completions.isEmpty(); }, 20000));
        drainEvents();
        return *run;
    }

    // Keeps the API calls and leaves out the file downloads under /files/, whose number and order
    // would upset the index-based checks.
    QJsonArray sdkRequests() {
        QJsonArray out;
        for (const auto& entry : service.requestLog())
            if (entry.toObject().value("path").toString().startsWith("/api/sdkra/"))
                out.append(entry);
        return out;
    }

    QByteArray fetch(const QString& path) {
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url(path))));
        processEventsUntil([&] { return reply->isFinished(); }, 10000);
        // deleteLater only queues the deletion, so the reply is still alive for readAll below.
        reply->deleteLater();
        return reply->readAll();
    }
};

TEST_F(ServiceTest, SignInCatalogueDownloadAndVoiceSwitch) {
    const QString token = signIn();
    const Outcome signedIn = login(token);
    // One login call covers two requests, the login and the catalogue (see the log below), but
    // reports once, when both are done.
    EXPECT_EQ(signedIn.calls, 1);
    EXPECT_FALSE(signedIn.failure);
    ASSERT_TRUE(sdk.speakerItem(28));
    EXPECT_EQ(sdk.speakerItem(28)->coverImage, url("/files/covers/28.png"));
    // The state is 2 while the voice's files are missing and 1 once the run below has cached them.
    EXPECT_EQ(sdk.speakerResourceState(28), 2);

    ASSERT_TRUE(sdk.prepareMissingDownloads());
    // Calling prepareMissingDownloads filled this list: the four model files first, then the
    // speaker files from index 4 on. downloadMissing works from it.
    const QStringList pending = ZVRtvcDownFileManager::shared().downStringArray;
    EXPECT_EQ(pending.mid(0, 4), (QStringList{url("/files/models/decoder.bin"), url("/files/models/encoder.bin"),
                                              url("/files/models/vocoder.bin"), url("/files/models/vocoder-b.bin")}));
    EXPECT_EQ(pending[4], url("/files/speakers/28"));
    const Run run = waitFor([&](auto p, auto c) { sdk.downloadMissing(p, c); });
    EXPECT_EQ(run.completions, QList<bool>{true});
    ASSERT_FALSE(run.progress.isEmpty());
    // Neighbouring values may be equal but must not fall. The values are printed on failure, as
    // is_sorted alone would not show where the order broke.
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end())) << ::testing::PrintToString(std::vector<double>(run.progress.begin(), run.progress.end()));
    EXPECT_DOUBLE_EQ(run.progress.last(), 1.0);
    EXPECT_EQ(sdk.speakerResourceState(28), 1);
    // With everything cached there is nothing left to list, which the false result tells the
    // caller.
    EXPECT_FALSE(sdk.prepareMissingDownloads());

    const Outcome first = setSpeaker(28);
    EXPECT_EQ(first.text, "id1:1  id2:2  id3:3");
    // rfind with position 0 can match at the start only, so a result of 0 means "begins with". The
    // text after "style " is left unchecked.
    EXPECT_EQ(engine->calls[0].rfind("start " + fileTag(url("/files/models/decoder.bin")) + " " +
                                          fileTag(url("/files/models/encoder.bin")) + " " +
                                          fileTag(url("/files/models/vocoder.bin")) + " 48000 style ",
                                      0),
              0u);
    // Voice 33 uses the second vocoder: its files and style take the first voice's place.
    engine->calls.clear();
    const Outcome second = setSpeaker(33);
    // Compared with voice 28 only id3 changes, from 3 to 4, in step with the other vocoder.
    EXPECT_EQ(second.text, "id1:1  id2:2  id3:4");
    // The log was cleared before the switch, so this shows that changing voice takes a single
    // start, with no other engine call around it.
    ASSERT_EQ(engine->calls.size(), 1u);
    EXPECT_EQ(engine->calls[0].rfind("start " + fileTag(url("/files/models/decoder.bin")), 0), 0u);

    const QJsonArray log = sdkRequests();
    // Two of the four come from the login, one from each setSpeaker; switching voice does not
    // fetch the catalogue again.
    ASSERT_EQ(log.size(), 4);
    const QString authorization = "ZorvaneClient " + token + ",avc=" + ZVRtvcRequestManager::platformSerialNumber();
    const QStringList expected{"POST /api/sdkra/login", "GET /api/sdkra/getSpeakerList", "POST /api/sdkra/setSpeaker",
                               "POST /api/sdkra/setSpeaker"};
    for (int i = 0; i < log.size(); ++i) {
        const QJsonObject entry = log[i].toObject();
        const QJsonObject headers = entry["headers"].toObject();
        EXPECT_EQ(entry["method"].toString() + " " + entry["path"].toString(), expected[i]);
        // The same header is expected on the login request too: the token is in place before the
        // service has accepted it.
        EXPECT_EQ(headers["authorization"].toString(), authorization);
        EXPECT_EQ(headers["user-agent"].toString(), ZVRtvcRequestManager::sdkUserAgent());
        EXPECT_FALSE(headers.contains("content-type"));
        EXPECT_EQ(entry["status"].toInt(), 200);
    }
    // The login POST has no body; the token travels in the authorization header.
    EXPECT_EQ(log[0].toObject()["bodySize"].toInt(), 0);
    EXPECT_EQ(log[1].toObject()["bodySize"].toInt(), 0);
    // The body for voice 28 is compared as sent, which can match a fixed string only if the same
    // request is encoded alike on every run. The next line checks the other body by its decrypted
    // content.
    EXPECT_EQ(log[2].toObject()["body"].toString(), "1sOKQE29Pxb6cvs8W7mGDuPP2zNUgRvv3Wm+29a1Ewg=");
    EXPECT_EQ(log[3].toObject()["decryptedJson"].toObject(), (QJsonObject{{"speakerId", 33}}));
}

// Faults here carry times 1, so each spoils one request and the following call meets a normal
// service again. The prefix of the message tells which step failed.
TEST_F(ServiceTest, FailureMessagesFromTheService) {
    EXPECT_EQ(login("not-a-token").failure, "Login failed:Authorization failed");
    EXPECT_FALSE(ZVRtvcInfoManager::shared().isLogin);
    // The refused token stays in Authorization, so isLogin is what tells whether a sign-in
    // succeeded.
    EXPECT_EQ(ZVRtvcInfoManager::shared().Authorization,
              "ZorvaneClient not-a-token,avc=" + ZVRtvcRequestManager::platformSerialNumber());

    service.control("fault", {{"path", "/api/sdkra/login"}, {"sdkPlain", true}, {"times", 1}});
    EXPECT_EQ(login(signIn()).failure, "Login failed:Invalid response");

    // The catalogue fails but the sign-in stands: a reload is sent.
    service.control("fault", {{"path", "/api/sdkra/getSpeakerList"}, {"code", 5}, {"msg", "busy"}, {"times", 1}});
    EXPECT_EQ(login(signIn()).failure, "Resource acquisition failed:busy");
    // The failure callback ran although the user is signed in: a failed login call can mean that
    // just the catalogue is missing, and getSpeakerList alone can then load it.
    EXPECT_TRUE(ZVRtvcInfoManager::shared().isLogin);
    EXPECT_FALSE(ZVRtvcInfoManager::shared().speakerListModel);

    service.control("fault", {{"path", "/api/sdkra/getSpeakerList"}, {"omitData", true}, {"times", 1}});
    // A reply without "data" is an error, unlike the "data": null further down, which counts as
    // success.
    EXPECT_EQ(reload().failure, "Resource acquisition error");
    // An HTTP error status does not matter when the body decodes.
    service.control("fault", {{"path", "/api/sdkra/getSpeakerList"}, {"status", 500}, {"times", 1}});
    EXPECT_FALSE(reload().failure);
    ASSERT_TRUE(ZVRtvcInfoManager::shared().speakerListModel);
    // "data": null keeps the catalogue and still reports success.
    const auto before = ZVRtvcInfoManager::shared().speakerListModel;
    service.control("fault", {{"path", "/api/sdkra/getSpeakerList"}, {"data", QJsonValue::Null}, {"times", 1}});
    EXPECT_FALSE(reload().failure);
    EXPECT_EQ(ZVRtvcInfoManager::shared().speakerListModel, before);

    service.control("fault", {{"path", "/api/sdkra/setSpeaker"}, {"code", 9}, {"msg", "nope"}, {"times", 1}});
    EXPECT_EQ(setSpeaker(28).failure, "Switching voice failed:nope");
    // The service accepts the voice, but its files are not cached.
    EXPECT_EQ(setSpeaker(28).failure, "An error occurred");
    // Neither refusal reached the engine: the first stopped at the service's answer, the second at
    // the missing files.
    EXPECT_TRUE(engine->calls.empty());
}

// Sets the download list by hand, so no sign-in or catalogue is needed. A model file weighs 2 and
// a speaker file 1: two models and one speaker make 5, giving steps at 2/5 = 0.4, 4/5 = 0.8 and
// 5/5 = 1.
TEST_F(ServiceTest, WeightedProgressAnd404) {
    auto& downloads = ZVRtvcDownFileManager::shared();
    downloads.downStringArray = {url("/files/models/decoder.bin"), url("/files/models/encoder.bin"),
                                 url("/files/speakers/28")};
    const Run run = waitFor([&](auto p, auto c) { sdk.downloadMissing(p, c); });
    EXPECT_EQ(run.completions, QList<bool>{true});
    // Whatever the byte-level reports, each finished file lands on its weighted step.
    QList<double> steps;
    for (double f : run.progress)
        if (std::abs(f - 0.4) < 1e-9 || std::abs(f - 0.8) < 1e-9 || f == 1.0)
            steps.append(f);
    // Exactly three matches means that no step was skipped or reported twice.
    EXPECT_EQ(steps.size(), 3);
    // value() yields 0 for a missing index, so a short list fails the comparison instead of
    // stopping the program.
    EXPECT_NEAR(steps.value(0), 0.4, 1e-9);
    EXPECT_NEAR(steps.value(1), 0.8, 1e-9);
    EXPECT_EQ(steps.value(2), 1.0);

    // Only speaker-info files: steps of 1/2.
    downloads.downStringArray = {url("/files/speakers/29"), url("/files/speakers/30")};
    const Run infos = waitFor([&](auto p, auto c) { sdk.downloadMissing(p, c); });
    EXPECT_TRUE(infos.progress.contains(0.5));
    EXPECT_EQ(infos.progress.last(), 1.0);

    // A 404 ends the run with false once; what finished stays cached.
    downloads.downStringArray = {url("/files/models/vocoder.bin"), url("/files/models/none.bin"),
                                 url("/files/speakers/31")};
    const Run failed = waitFor([&](auto p, auto c) { sdk.downloadMissing(p, c); });
    EXPECT_EQ(failed.completions, QList<bool>{false});
    EXPECT_TRUE(downloads.cache().isCached(url("/files/models/vocoder.bin")));
    // This file stands after the missing one in the list, so one failure does not cancel the rest
    // of the run.
    EXPECT_TRUE(downloads.cache().isCached(url("/files/speakers/31")));
    EXPECT_FALSE(downloads.cache().isCached(url("/files/models/none.bin")));
}

TEST_F(ServiceTest, ConcurrencyLimitsSeenByTheService) {
    // Slows the file replies so that downloads overlap and can be counted. Without a times entry
    // the fault stays until the reset.
    service.control("fault", {{"path", "/files/*"}, {"rate", 4000}});
    QStringList all;
    for (const char* name : {"decoder", "encoder", "vocoder", "vocoder-b"})
        all << url(QString("/files/models/%1.bin").arg(name));
    for (int id : {28, 29, 30, 31, 32, 33, 40, 41})
        all << url(QString("/files/speakers/%1").arg(id));

    // Nine files, the four models and speakers 28 to 32, are more than the limit of six, so the
    // limit is really reached.
    EXPECT_EQ(waitFor([&](auto p, auto c) { sdk.downloadFiles(all.mid(0, 9), p, c); }).completions, QList<bool>{true});
    EXPECT_EQ(service.control("downloads").toObject()["max"].toInt(), 6);
    EXPECT_EQ(ZVRtvcDownFileManager::shared().sessionManager().maxConcurrent(), 6);

    // The service counts a download until its handler returns, a little after the client has it all.
    ASSERT_TRUE(processEventsUntil([&] { return service.control("downloads").toObject()["now"].toInt() == 0; }));
    // Clears the highest count as well, which would otherwise still read 6 below; it has to wait
    // until the last handler is done. The slow-down is gone too and is set again.
    service.reset();
    service.control("fault", {{"path", "/files/*"}, {"rate", 4000}});
    // The three files left, 33, 40 and 41, are not cached yet. downloadMissing takes them one at a
    // time, where downloadFiles ran six together.
    ZVRtvcDownFileManager::shared().downStringArray = all.mid(9);
    EXPECT_EQ(waitFor([&](auto p, auto c) { sdk.downloadMissing(p, c); }).completions, QList<bool>{true});
    EXPECT_EQ(service.control("downloads").toObject()["max"].toInt(), 1);
}

TEST_F(ServiceTest, CutDownloadResumesWithRangeAfterRestart) {
    const QString decoder = url("/files/models/decoder.bin");
    service.control("fault", {{"path", "/files/models/decoder.bin"}, {"dropAfter", 700}, {"times", 1}});
    EXPECT_EQ(waitFor([&](auto p, auto c) { sdk.downloadFiles({decoder}, p, c); }).completions, QList<bool>{false});
    auto& downloads = ZVRtvcDownFileManager::shared();
    EXPECT_FALSE(downloads.cache().isCached(decoder));
    // The size is read from disk, not assumed to be the 700 of the fault: if 500 bytes were kept,
    // the resumed request must ask for "bytes=500-".
    const qint64 partial = QFileInfo(*downloads.cache().tmpPath(decoder)).size();
    EXPECT_GT(partial, 0);

    downloads.resetForTesting();  // a new process over the same cache and task list
    downloads.resumeDownloads();
    // A resumed download has no callback of this test's to wait for, so the cache is watched
    // instead.
    ASSERT_TRUE(processEventsUntil([&] { return downloads.cache().isCached(decoder); }, 10000));
    // Read before fetch() below, which sends a request of its own for the same file and would
    // become the last entry.
    const QJsonArray log = service.requestLog();
    EXPECT_EQ(log.last().toObject()["headers"].toObject()["range"].toString(), QString("bytes=%1-").arg(partial));
    // If-Range makes the service continue only if the file is unchanged; status 206 shows that it
    // did send the rest and not the whole file.
    EXPECT_FALSE(log.last().toObject()["headers"].toObject()["if-range"].toString().isEmpty());
    EXPECT_EQ(log.last().toObject()["status"].toInt(), 206);
    QFile file(*downloads.cache().filePath(decoder));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing every byte catches a gap or an overlap where the two parts were joined.
    EXPECT_EQ(file.readAll(), fetch("/files/models/decoder.bin"));
}

// The catalogue's stated size is not the file's: the download is checked against its own reply only.
TEST_F(ServiceTest, CatalogueSizeIsNeverComparedWithTheDownload) {
    ASSERT_FALSE(login(signIn()).failure);
    // A reference to the shared catalogue, so the sizes changed below are the ones the SDK sees
    // when it plans the downloads.
    auto& catalogue = ZVRtvcInfoManager::shared().speakerListModel;
    ASSERT_TRUE(catalogue && catalogue->binFiles);
    for (const auto& file : *catalogue->binFiles)
        file->size = 12;
    ASSERT_TRUE(sdk.prepareMissingDownloads());
    EXPECT_EQ(waitFor([&](auto p, auto c) { sdk.downloadMissing(p, c); }).completions, QList<bool>{true});
    EXPECT_EQ(sdk.speakerResourceState(28), 1);
    EXPECT_TRUE(ZVRtvcDownFileManager::shared().cache().isCached(url("/files/models/decoder.bin")));
}
