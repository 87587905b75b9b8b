#include "DownloadManager.h"
#include "FileDownload.h"
#include "FileServer.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QByteArray bytes(int size, char seed) {
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i * 7);
    return data;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct RunResult {
    QList<bool> completions;
    QList<DownloadManager::Progress> reports;
};

}  // namespace

class DownloadManagerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FileServer server;
    QString root() const { return dir.path() + "/ZVRtvcFile"; }

    std::unique_ptr<DownloadManager> makeManager() {
        auto manager = std::make_unique<DownloadManager>("ZVDownloadSession", root());
        manager->setAllowHttp(true);
        return manager;
    }

    // Starts a run and waits for its completion (plus a little, to catch a second one).
    std::shared_ptr<RunResult> run(DownloadManager& manager, const QStringList& urls,
                                   const QHash<QString, qint64>& sizes = {}) {
        auto result = std::make_shared<RunResult>();
        manager.download(
            urls, [result](const DownloadManager::Progress& p) { result->reports.append(p); },
            [result](bool ok) { result->completions.append(ok); }, sizes);
        EXPECT_TRUE(processEventsUntil([&] { return !result->completions.isEmpty(); }, 10000));
        drainEvents();
        return result;
    }
};

TEST(DownloadCache, FileNamesAreTheMd5OfTheUrlTextPlusASafeExtension) {
    struct Case { QString url; std::optional<QString> name; } cases[] = {
        {"https://cdn.example.com/voices/a.bin", "c146c2301a6329710f737beebaa37565.bin"},
        {"https://cdn.example.com/voices/info", "636c2f299cf0a772caeeb2ea8e68c442"},
        // The text is hashed as given: escapes are not normalised, the query is not an extension.
        {"https://cdn.example.com/v/a.bin?sig=1%2F2", "832d482f86405ce8088f631f707c0042.bin"},
        {"https://cdn.example.com/v/weird.tar-gz", "f29178b63672e0569a0320c57ce39443.tar-gz"},
        // An extension that could name another folder or carries a control character is left off.
        {"https://cdn.example.com/v/a.b%5Cc", "4f35ab88d99b6af3ffbf7796fabc59f2"},
        {"https://cdn.example.com/v/a.b%01", "d2dd51d4220fe5de8b1a2c221079051b"},
        // So is one that is not short and plain: the names must fit the file system's 255 bytes.
        {"https://cdn.example.com/v/a.abcdefghijklmnop", "d87bf14d70dfa3af2a9f2598a9995759.abcdefghijklmnop"},
        {"https://cdn.example.com/v/a.abcdefghijklmnopq", "b466d67cfca0295caf7c9d20f7e3d85a"},
        {"https://cdn.example.com/v/a.b%20c", "281ae118128c5e1564cf3d777b4d6a0c"},
        {"https://cdn.example.com/v/a.b%0A", "4a8993765acac5b4ab17ab998f100160"},
        {"https://cdn.example.com/v/a.%C3%A9", "0919056ca1d6bfdea255c2fbeae5b318"},
        {"", std::nullopt},
        {"http://exa mple.com/a.bin", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadCache::fileName(c.url), c.name) << c.url.toStdString();
    DownloadCache cache("/r");
    EXPECT_EQ(cache.filePath("https://cdn.example.com/voices/a.bin"), "/r/File/c146c2301a6329710f737beebaa37565.bin");
}

// A 206 continues the partial file only for a valid range from the offset asked for.
TEST(ReplyPlan, APartContinuesOnlyAValidRangeFromTheOffset) {
    struct Case {
        int status;
        qint64 offset;
        QByteArray range;
        bool append;  // else nothing is written
        qint64 total;
    } cases[] = {
        {206, 5, "bytes 5-9/10", true, 10},
        {206, 5, " bytes 5-9/10 ", true, 10},
        {206, 5, "Bytes 5-9/10", true, 10},  // the unit's name in any case
        {206, 5, "bytes 4-9/10", false, 0},
        {206, 5, "bytes 5-3/10", false, 0},   // ends before it starts
        {206, 5, "bytes 5-9/9", false, 0},    // the size is not past the last byte
        {206, 5, "bytes 5-9/99999999999999999999", false, 0},
        {206, 99999999999999999, "bytes 99999999999999999-99999999999999999999/99999999999999999999", false, 0},
        {206, 0, "bytes 0-9/10", false, 0},   // no part was asked for
        {500, 5, "bytes 5-9/10", false, 0},
    };
    for (const auto& c : cases) {
        for (const ReplyPlan& plan : {DownloadManager::planReply(c.status, c.offset, c.range, "5"),
                                      FileDownload::planReply(c.status, c.offset, c.range, "5")}) {
            EXPECT_EQ(plan.write, c.append) << c.range.constData();
            EXPECT_EQ(plan.append, c.append) << c.range.constData();
            if (c.append) {
                EXPECT_EQ(plan.total, c.total) << c.range.constData();
            }
        }
    }
    // An unknown size: the voice downloads continue, the installer starts over.
    EXPECT_EQ(DownloadManager::planReply(206, 5, "bytes 5-9/*", "").total, -1);
    EXPECT_FALSE(FileDownload::planReply(206, 5, "bytes 5-9/*", "").write);
    const ReplyPlan whole = DownloadManager::planReply(200, 5, "bytes 5-9/10", " 42 ");
    EXPECT_TRUE(whole.write && !whole.append);
    EXPECT_EQ(whole.total, 42);

    QNetworkRequest resumed, fromZero;
    requestFrom(resumed, 5, "\"v1\"");
    requestFrom(fromZero, 0, "\"v1\"");
    EXPECT_EQ(resumed.rawHeader("Range"), "bytes=5-");
    EXPECT_EQ(resumed.rawHeader("If-Range"), "\"v1\"");
    EXPECT_TRUE(fromZero.rawHeaderList().isEmpty());
}

// If-Range carries only a strong validator: a well-formed strong tag, or with no tag at all a
// well-formed date at least a second before the reply's Date. Anything else asks for the whole file.
TEST(ReplyPlan, OnlyAStrongValidatorIsSentBack) {
    const QByteArray date = "Sun, 06 Nov 1994 08:49:37 GMT", later = "Sun, 06 Nov 1994 08:49:38 GMT";
    const struct Case {
        QByteArray etag, lastModified, replyDate, validator;
    } cases[] = {
        {"\"abc\"", date, date, "\"abc\""},
        {" \"a!#~\x80\" ", "", "", "\"a!#~\x80\""},
        {"\"\"", "", "", "\"\""},
        {"", date, later, date},
        {"", " " + date + " ", "Mon, 07 Nov 1994 00:00:00 GMT", date},
        // A weak or malformed tag is no validator, and leaves no room for a date.
        {"W/\"abc\"", date, later, ""},
        {"w/\"abc\"", date, later, ""},
        {"abc", date, later, ""},
        {"*", date, later, ""},
        {"\"a\", \"b\"", date, later, ""},
        {"\"a b\"", "", "", ""},
        {"\"a\"b\"", "", "", ""},
        {"\"a\x1b\"", "", "", ""},
        {"\"abc", "", "", ""},
        // A date is strong only a second or more before the reply's own.
        {"", date, date, ""},
        {"", later, date, ""},
        {"", date, "", ""},
        {"", date, "garbage", ""},
        {"", "garbage", later, ""},
        {"", "Sunday, 06-Nov-94 08:49:37 GMT", later, ""},
        {"", "Sun Nov  6 08:49:37 1994", later, ""},
        {"", "Sun, 6 Nov 1994 08:49:37 GMT", later, ""},
        {"", "Sun, 06 Nov 1994 08:49:37 +0000", later, ""},
        {"", "Sun, 31 Feb 1994 08:49:37 GMT", later, ""},
        {"", "Sun, 06 Nov 1994 24:49:37 GMT", "Mon, 07 Nov 1994 08:49:38 GMT", ""},
        {"", "Sun, 06 Nov 1994 08:49:37 GMT x", later, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validatorOf(c.etag, c.lastModified, c.replyDate), c.validator)
            << c.etag.constData() << " | " << c.lastModified.constData() << " | " << c.replyDate.constData();
    }
    // A validator kept from an earlier reply goes out only in a strong tag's or a date's form.
    for (const QByteArray& kept : {QByteArray("\"v1\""), date, QByteArray(), QByteArray("W/\"v1\""),
                                   QByteArray("w/\"v1\""), QByteArray("v1"), QByteArray("*"), QByteArray("garbage")}) {
        QNetworkRequest request;
        requestFrom(request, 5, kept);
        const bool sent = kept == "\"v1\"" || kept == date;
        EXPECT_EQ(request.rawHeader("If-Range"), sent ? kept : QByteArray()) << kept.constData();
        EXPECT_EQ(request.rawHeader("Range"), sent ? "bytes=5-" : QByteArray()) << kept.constData();
    }
}

// A long extension left on the name made the partial file's name too long: every attempt failed.
TEST_F(DownloadManagerTest, AnAddressWithALongExtensionDownloads) {
    const QString path = "/voice." + QString(218, u'a');
    server.files[path] = bytes(3000, 5);
    auto manager = makeManager();
    const QString url = server.url(path);
    EXPECT_EQ(run(*manager, {url})->completions, QList<bool>{true});
    EXPECT_EQ(readFile(*manager->cache().filePath(url)), server.files[path]);
}

TEST_F(DownloadManagerTest, RunDownloadsEveryFileAndCompletesOnce) {
    server.files["/a.bin"] = bytes(200000, 1);
    server.files["/b.info"] = bytes(3000, 2);
    auto manager = makeManager();
    const QStringList urls{server.url("/a.bin"), server.url("/b.info"), server.url("/a.bin")};
    auto result = run(*manager, urls);

    EXPECT_EQ(result->completions, QList<bool>{true});
    EXPECT_EQ(server.log.size(), 2);  // the duplicate is fetched once
    EXPECT_EQ(readFile(*manager->cache().filePath(urls[0])), server.files["/a.bin"]);
    EXPECT_EQ(readFile(*manager->cache().filePath(urls[1])), server.files["/b.info"]);
    EXPECT_TRUE(QDir(manager->cache().tmpFolder()).isEmpty());
    ASSERT_FALSE(result->reports.isEmpty());
    EXPECT_DOUBLE_EQ(result->reports.last().fraction, 1.0);
    int finished = 0;
    for (const auto& report : result->reports)
        finished += report.fileFinished;
    EXPECT_EQ(finished, 2);

    const auto saved = QJsonDocument::fromJson(readFile(manager->taskListPath())).object()["tasks"].toArray();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].toObject()["status"].toString(), "succeeded");

    // Everything cached: a second run fetches nothing; an empty run completes too.
    EXPECT_EQ(run(*manager, urls)->completions, QList<bool>{true});
    EXPECT_EQ(run(*manager, {})->completions, QList<bool>{true});
    EXPECT_EQ(server.log.size(), 2);
}

TEST_F(DownloadManagerTest, FailuresEndTheRunWithFalseAndKeepWhatFinished) {
    server.files["/ok.bin"] = bytes(5000, 3);
    server.files["/sized.bin"] = bytes(100, 4);
    auto manager = makeManager();
    const QString missing = server.url("/missing.bin");
    auto result = run(*manager, {server.url("/ok.bin"), missing, "not a url", "ftp://127.0.0.1/x.bin"});
    EXPECT_EQ(result->completions, QList<bool>{false});
    // Only the one file that arrived counts; the 404's body is not progress.
    ASSERT_FALSE(result->reports.isEmpty());
    EXPECT_DOUBLE_EQ(result->reports.last().fraction, 0.25);
    EXPECT_TRUE(manager->cache().isCached(server.url("/ok.bin")));
    EXPECT_FALSE(manager->cache().isCached(missing));
    EXPECT_TRUE(QDir(manager->cache().tmpFolder()).isEmpty());

    // A file whose size differs from the one the caller expects never counts as cached.
    const QString sized = server.url("/sized.bin");
    EXPECT_EQ(run(*manager, {sized}, {{sized, 99}})->completions, QList<bool>{false});
    EXPECT_FALSE(manager->cache().isCached(sized));

    // Plain http only where allowed.
    manager->setAllowHttp(false);
    const int requests = server.log.size();
    EXPECT_EQ(run(*manager, {server.url("/other.bin")})->completions, QList<bool>{false});
    EXPECT_EQ(server.log.size(), requests);
}

TEST_F(DownloadManagerTest, CutDownloadResumesWithRangeAfterRestart) {
    const QByteArray body = bytes(100000, 5);
    server.files["/voice.bin"] = body;
    server.cutAfter["/voice.bin"] = 40000;
    const QString url = server.url("/voice.bin");
    {
        auto manager = makeManager();
        EXPECT_EQ(run(*manager, {url})->completions, QList<bool>{false});
        EXPECT_FALSE(manager->cache().isCached(url));
        EXPECT_EQ(QFileInfo(*manager->cache().tmpPath(url)).size(), 40000);
    }
    auto manager = makeManager();
    manager->resumeAll();
    // A run started now joins the resumed download instead of fetching again.
    auto result = run(*manager, {url});
    EXPECT_EQ(result->completions, QList<bool>{true});
    ASSERT_EQ(server.log.size(), 2);
    EXPECT_EQ(server.log[1].range, QByteArray("bytes=40000-"));
    EXPECT_FALSE(server.log[1].ifRange.isEmpty());
    EXPECT_EQ(readFile(*manager->cache().filePath(url)), body);
}

// A process that ends in the middle of a file (the user quits, or it crashes) leaves the part and
// its validator behind: the next process asks for the rest only.
TEST_F(DownloadManagerTest, DownloadCutByTheProcessEndingResumesWithRange) {
    const QByteArray body = bytes(100000, 6);
    server.files["/voice.bin"] = body;
    server.stallAfter["/voice.bin"] = 30000;
    const QString url = server.url("/voice.bin");
    const QString part = *DownloadCache(root()).tmpPath(url);
    {
        auto manager = makeManager();
        manager->download({url}, {}, {});
        ASSERT_TRUE(processEventsUntil([&] { return QFileInfo(part).size() > 0; }));
    }
    const qint64 kept = QFileInfo(part).size();
    auto manager = makeManager();
    EXPECT_EQ(run(*manager, {url})->completions, QList<bool>{true});
    ASSERT_EQ(server.log.size(), 2);
    EXPECT_EQ(server.log[1].range, "bytes=" + QByteArray::number(kept) + "-");
    EXPECT_FALSE(server.log[1].ifRange.isEmpty());
    EXPECT_EQ(readFile(*manager->cache().filePath(url)), body);
}

// A resumed part that announces the largest length there is still reports fractions from 0 to 1.
TEST_F(DownloadManagerTest, AHugeLengthOnAResumedPartKeepsTheFractionInRange) {
    server.files["/voice.bin"] = bytes(100000, 5);
    server.cutAfter["/voice.bin"] = 40000;
    server.partLength["/voice.bin"] = "9223372036854775807";
    const QString url = server.url("/voice.bin");
    { auto manager = makeManager(); run(*manager, {url}); }
    auto manager = makeManager();
    auto result = run(*manager, {url});
    ASSERT_EQ(server.log.size(), 2);
    EXPECT_EQ(server.log[1].range, QByteArray("bytes=40000-"));
    ASSERT_FALSE(result->reports.isEmpty());
    for (const auto& report : result->reports) {
        EXPECT_GE(report.fileFraction, 0.0);
        EXPECT_LE(report.fileFraction, 1.0);
    }
}

// A file that changed on the server between the cut and the resume is fetched whole again,
// never spliced from two versions.
TEST_F(DownloadManagerTest, AChangedFileStartsOverInsteadOfBeingSpliced) {
    server.files["/voice.bin"] = bytes(100000, 5);
    server.cutAfter["/voice.bin"] = 40000;
    const QString url = server.url("/voice.bin");
    {
        auto manager = makeManager();
        EXPECT_EQ(run(*manager, {url})->completions, QList<bool>{false});
    }
    const QByteArray changed = bytes(90000, 9);
    server.files["/voice.bin"] = changed;
    auto manager = makeManager();
    EXPECT_EQ(run(*manager, {url})->completions, QList<bool>{true});
    ASSERT_EQ(server.log.size(), 2);
    EXPECT_EQ(server.log[1].range, QByteArray("bytes=40000-"));
    EXPECT_EQ(readFile(*manager->cache().filePath(url)), changed);
}

// Only a strong validator resumes: a server that compares a tag weakly, or whose file changed
// within its Last-Modified second, would splice two versions into one file. Without one, both
// downloaders fetch the whole file again.
TEST_F(DownloadManagerTest, OnlyAStrongValidatorResumes) {
    const QByteArray modified = "Sun, 06 Nov 1994 08:49:37 GMT", secondLater = "Sun, 06 Nov 1994 08:49:38 GMT";
    const struct Case {
        const char* name;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray ifRange;  // what the resume sends; none: the file changed and comes whole
    } cases[] = {
        {"weak tag", {{"ETag", "W/\"t\""}}, {}},
        {"weak tag and a strong date", {{"ETag", "W/\"t\""}, {"Last-Modified", modified}, {"Date", secondLater}}, {}},
        {"date in the reply's second", {{"Last-Modified", modified}, {"Date", modified}}, {}},
        {"date without the reply's", {{"Last-Modified", modified}}, {}},
        {"tag not well-formed", {{"ETag", "w/\"t\""}}, {}},
        {"strong date", {{"Last-Modified", modified}, {"Date", secondLater}}, modified},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        server.validators = c.headers;
        server.log.clear();
        const QByteArray first = bytes(100000, char(i));
        const QByteArray second = c.ifRange.isEmpty() ? bytes(100000, char(i + 50)) : first;
        const QString voice = QString("/voice%1.bin").arg(i), setup = QString("/setup%1.pkg").arg(i);
        server.files[voice] = server.files[setup] = first;
        server.cutAfter[voice] = 40000;
        server.stallAfter[setup] = 30000;

        const QString url = server.url(voice);
        { auto manager = makeManager(); run(*manager, {url}); }
        server.files[voice] = second;
        auto manager = makeManager();
        EXPECT_EQ(run(*manager, {url})->completions, QList<bool>{true}) << c.name;
        EXPECT_EQ(readFile(*manager->cache().filePath(url)), second) << c.name;

        FileDownload installer(QUrl(server.url(setup)), dir.filePath(setup.mid(1)));
        std::optional<bool> finished;
        installer.onFinished = [&](bool ok) { finished = ok; };
        installer.start();
        ASSERT_TRUE(processEventsUntil([&] { return QFileInfo(installer.partialPath()).size() > 0; })) << c.name;
        installer.pause();
        server.files[setup] = second;
        installer.resume();
        ASSERT_TRUE(processEventsUntil([&] { return finished.has_value(); }, 10000)) << c.name;
        EXPECT_TRUE(*finished) << c.name;
        EXPECT_EQ(readFile(dir.filePath(setup.mid(1))), second) << c.name;

        ASSERT_EQ(server.log.size(), 4) << c.name;
        for (const auto& request : {server.log[1], server.log[3]}) {
            EXPECT_EQ(request.ifRange, c.ifRange) << c.name;
            EXPECT_EQ(request.range.isEmpty(), c.ifRange.isEmpty()) << c.name;
        }
    }
}

// A date stored under "validator" was never checked for strength (the reply may have dated the
// file in its own second, or carried a weak tag): the part is not resumed from it, even by a server
// that would splice on it. A tag stored there still resumes the part.
TEST_F(DownloadManagerTest, AStoredDateNotFoundStrongFetchesTheWholeFile) {
    const QByteArray modified = "Sun, 06 Nov 1994 08:49:37 GMT";
    const struct Case {
        QList<std::pair<QByteArray, QByteArray>> headers;  // the file's, unchanged or not
        QByteArray stored;
        bool resumes;
    } cases[] = {
        {{{"Last-Modified", modified}, {"Date", modified}}, modified, false},
        {{{"ETag", "\"t\""}}, "\"t\"", true},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        server.validators = c.headers;
        const QByteArray first = bytes(100000, char(i)), second = c.resumes ? first : bytes(100000, char(i + 50));
        const QString url = server.url(QString("/voice%1.bin").arg(i));
        server.files[QUrl(url).path()] = second;
        const DownloadCache cache(root());
        cache.createFolders();
        QFile part(*cache.tmpPath(url));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(first.left(40000));
        part.close();
        QFile list(root() + "/ZVDownloadSession_Tasks.plist");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QJsonObject task{{"url", url}, {"status", "running"}, {"validator", QString::fromLatin1(c.stored)}};
        list.write(QJsonDocument(QJsonObject{{"tasks", QJsonArray{task}}}).toJson());
        list.close();
        server.log.clear();

        auto manager = makeManager();
        EXPECT_EQ(run(*manager, {url})->completions, QList<bool>{true}) << c.stored.constData();
        ASSERT_EQ(server.log.size(), 1) << c.stored.constData();
        EXPECT_EQ(server.log[0].ifRange, c.resumes ? c.stored : QByteArray()) << c.stored.constData();
        EXPECT_EQ(server.log[0].range, c.resumes ? QByteArray("bytes=40000-") : QByteArray()) << c.stored.constData();
        EXPECT_EQ(readFile(*manager->cache().filePath(url)), second) << c.stored.constData();
    }
}

TEST_F(DownloadManagerTest, UnfinishedTaskOfAnEarlierProcessIsFetchedByARun) {
    server.files["/a.bin"] = bytes(1000, 8);
    server.holdMs = 200;
    const QString a = server.url("/a.bin");
    {
        // The process ends while the download runs: the task list still says "running".
        auto manager = makeManager();
        manager->download({a}, {}, {});
        ASSERT_TRUE(processEventsUntil([&] { return !server.log.isEmpty(); }));
    }
    auto manager = makeManager();  // no resume: the run alone must fetch it
    EXPECT_EQ(run(*manager, {a})->completions, QList<bool>{true});
    EXPECT_TRUE(manager->cache().isCached(a));
}

// A stored size that names no 64-bit count is no size: the file is taken at whatever length it has.
TEST_F(DownloadManagerTest, StoredSizesOutsideTheIntegerRangeAreDropped) {
    const std::pair<QJsonValue, qint64> cases[] = {
        {1e19, -1}, {-1e19, -1}, {2.5, -1}, {QJsonValue("12"), -1}, {1234, 1234}};
    QDir().mkpath(root());
    for (const auto& [stored, expected] : cases) {
        QFile list(root() + "/ZVDownloadSession_Tasks.plist");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QJsonObject task{{"url", "https://a.example/v.bin"}, {"status", "waiting"}, {"expectedSize", stored}};
        list.write(QJsonDocument(QJsonObject{{"tasks", QJsonArray{task}}}).toJson());
        list.close();
        const auto tasks = makeManager()->tasks();
        ASSERT_EQ(tasks.size(), 1);
        EXPECT_EQ(tasks[0].expectedSize, expected) << stored.toVariant().toString().toStdString();
    }
}

// Writing the list back keeps every size exactly, also beyond a double's 53 bits; a negative
// one is unknown, like a missing one.
TEST_F(DownloadManagerTest, TheTaskListReadsBackAsItWasWritten) {
    QDir().mkpath(root());
    QFile list(root() + "/ZVDownloadSession_Tasks.plist");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(R"({"tasks":[{"url":"https://a.example/1.bin","expectedSize":9007199254740993,"validator":"v"},)"
               R"({"url":"https://a.example/2.bin","status":"failed","expectedSize":-5}]})");
    list.close();
    QList<DownloadManager::Task> loaded;
    {
        auto manager = makeManager();
        loaded = manager->tasks();
        manager->download({}, {}, {});  // writes the list back
    }
    drainEvents();
    const auto reloaded = makeManager()->tasks();
    ASSERT_EQ(loaded.size(), 2);
    ASSERT_EQ(reloaded.size(), 2);
    EXPECT_EQ(loaded[0].expectedSize, 9007199254740993);
    EXPECT_EQ(loaded[1].expectedSize, -1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reloaded[i].url, loaded[i].url);
        EXPECT_EQ(reloaded[i].status, loaded[i].status);
        EXPECT_EQ(reloaded[i].expectedSize, loaded[i].expectedSize);
        EXPECT_EQ(reloaded[i].validator, loaded[i].validator);
    }
}

TEST_F(DownloadManagerTest, ResumedDownloadsReportIntoNoRun) {
    server.files["/a.bin"] = bytes(1000, 6);
    server.files["/b.bin"] = bytes(1000, 7);
    server.cutAfter["/a.bin"] = 10;
    const QString a = server.url("/a.bin"), b = server.url("/b.bin");
    { auto manager = makeManager(); run(*manager, {a}); }
    auto manager = makeManager();
    manager->resumeAll();
    auto result = run(*manager, {b});
    EXPECT_EQ(result->completions, QList<bool>{true});
    for (const auto& report : result->reports)
        EXPECT_EQ(report.url, b);
    EXPECT_TRUE(processEventsUntil([&] { return manager->cache().isCached(a); }));
}

TEST_F(DownloadManagerTest, ConcurrencyLimitHolds) {
    server.holdMs = 80;
    QStringList urls;
    for (int i = 0; i < 10; ++i) {
        server.files[QString("/f%1.bin").arg(i)] = bytes(500, char(i));
        urls << server.url(QString("/f%1.bin").arg(i));
    }
    auto manager = makeManager();
    EXPECT_EQ(run(*manager, urls.mid(0, 3))->completions, QList<bool>{true});
    EXPECT_EQ(server.maxActive, 1);
    manager->setMaxConcurrent(6);
    server.maxActive = 0;
    EXPECT_EQ(run(*manager, urls.mid(3) + urls.mid(0, 1))->completions, QList<bool>{true});
    EXPECT_EQ(server.maxActive, 6);  // seven files, six at once
}
