// The update dialog against the stand-in service: the offer, the installer download with
// pause, resume, interrupt and failures, the hand-over to the user's script, and the
// interrupt confirmation.
#include "AppConfig.h"
#include "AppFixture.h"
#include "CancleUpdateAlertView.h"
#include "Image.h"
#include "Loading.h"
#include "Paths.h"
#include "Toast.h"
#include "UpdateAlertView.h"
#include "Window.h"
#include "Workspace.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Runs the dialog against a local service whose answers and faults each test sets beforehand, so
// the version check and the downloads go through real requests. offer() is the usual way in: it
// announces a version, runs the check and returns the dialog, whose buttons the test then clicks.
// Results are read from the fill's width, the toast, the files under the test's folder and
// `continued`, which counts how often the start-up was let go on. Other tests skip the download
// and ask directly which script would be accepted, varying modes, owners and links.
const QString installerPath = "/files/installer/*";
}

class UpdateAlertViewTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        window.setContentSize(QSize(936, 666));
        Window::setApplicationWindow(&window);
        window.show();
        // Called when the dialog lets the start-up go on, so a test can tell a declined update (1)
        // from one still open or handed over (0).
        UpdateManager::shared().clickReloadClosure = [this] { ++continued; };
    }
    void TearDown() override {
        Loading::shared().hide();
        // Carries out pending deletions while the window and the base fixture's service still
        // exist.
        drainEvents();
        AppFixture::TearDown();
    }

    // Status 1 makes an optional offer and 2 a forced one, as the buttons checked in the first
    // test show. A function that returns a value cannot use ASSERT, so after a timeout this
    // returns nullptr and the caller must check where it matters.
    UpdateAlertView* offer(int status, const QString& latest = "2.1") {
        service->control("version", {{"updateStatus", status}, {"latest", latest}, {"description", "Clearer voices\nFaster start"}});
        UpdateManager::shared().checkVersion();
        EXPECT_TRUE(processEventsUntil([&] { return dialog() != nullptr; }, 10000));
        Scheduler::shared().advance(1);
        return dialog();
    }
    // Looked up anew on each call, so it gives nullptr once the dialog is gone. Closed dialogs may
    // still be waiting for deletion, hence the drainEvents() before most checks.
    UpdateAlertView* dialog() { return window.contentView()->findChild<UpdateAlertView*>(); }
    CancleUpdateAlertView* confirmation() { return window.contentView()->findChild<CancleUpdateAlertView*>(); }
    // The progress in pixels, 315 when complete. It needs an open dialog, since the lookup is not
    // checked for nullptr.
    int fill() { return dialog()->contentView4()->width(); }
    // Text left in a hidden toast counts as none, so an old message cannot satisfy a wait.
    QString toast() { return Toast::shared().msgLabel()->isVisible() ? Toast::shared().msgLabel()->text() : QString(); }
    // The unfinished download lies beside the package under a hidden name: for "/a/b.run" this
    // gives "/a/.b.run.part".
    QString partial() {
        const QFileInfo info(UpdateAlertView::packagePath());
        return info.absolutePath() + "/." + info.fileName() + ".part";
    }
    // Picks the installer requests out of the service's whole log, so version checks and other
    // calls do not disturb the count.
    QJsonArray downloads() {
        QJsonArray list;
        for (const QJsonValue& entry : service->requestLog())
            if (entry.toObject().value("path").toString().startsWith("/files/installer/"))
                list.append(entry);
        return list;
    }
    // Writes the user's installer script; it appends the count of its arguments to ran.txt.
    QString writeScript(QFile::Permissions permissions, int owner = -1) {
        const QString path = UpdateAlertView::scriptPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Appends rather than overwrites, so a second run would leave a second line: "0\n" proves
        // one run without arguments.
        file.write(("#!/bin/sh\necho \"$#\" >> '" + ranPath() + "'\n").toUtf8());
        file.close();
        // Set explicitly after writing, since the mode of a newly created file depends on the
        // umask.
        file.setPermissions(permissions);
        // A negative owner leaves the file to the user running the test; giving it to someone else
        // takes root.
        if (owner >= 0) {
            EXPECT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0);
        }
        return path;
    }
    void fadeIn() { processEventsUntil([] { return false; }, 400); }  // the dialogs' fade runs in real time
    QString ranPath() { return dir.filePath("ran.txt"); }
    // A file that is not there reads as empty, which the tests take as "the script has not run".
    QString ran() {
        QFile file(ranPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void waitForLoadingToGo() {
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on with its
        // next line.
        ASSERT_TRUE(processEventsUntil([] { return !Loading::shared().isShown(); }, 10000));
    }

    Window window;
    int continued = 0;
};

TEST_F(UpdateAlertViewTest, OfferShowsTheVersionAndOnlyAnOptionalOneCanBeDeclined) {
    struct Case {
        int status;
        const char* button;  // what declines it; nullptr: the backdrop, which never does
        bool closes;
    } cases[] = {{1, "cancel", true}, {1, "close", true}, {2, nullptr, false}};
    for (const Case& c : cases) {
        // The cases share one fixture, so the count starts again for each.
        continued = 0;
        UpdateAlertView* view = offer(c.status);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->contentView()->size(), QSize(382, 317));
        EXPECT_EQ(view->titleTextField()->text(), "Version Update");
        EXPECT_EQ(view->titleTextField1()->text(), " New Version 2.1 is now available .");
        EXPECT_EQ(view->titleTextField2()->text(), "2.1 Update Content");
        EXPECT_EQ(view->desTextField()->text(), "Clearer voices\nFaster start");
        EXPECT_EQ(view->bgImageView()->imageName(), "guide_updateBg_icon");
        EXPECT_EQ(view->closeBtn()->imageName(), "guide_closeB_icon");
        EXPECT_EQ(!view->closeBtn()->isHidden(), c.status == 1);
        EXPECT_EQ(!view->cancleBtn()->isHidden(), c.status == 1);
        EXPECT_TRUE(view->contentView1()->isVisible());
        EXPECT_FALSE(view->contentView2()->isVisible());
        // Placed from the right and lower edges: x = 382 - 21 - 78 = 283 and y = 150 - 34 - 34 =
        // 82.
        EXPECT_EQ(view->updateBtn()->geometry(), QRect(382 - 21 - 78, 150 - 34 - 34, 78, 34));
        if (!c.button)
            view->missBtn()->click();
        else
            (QString(c.button) == "close" ? view->closeBtn() : view->cancleBtn())->click();
        drainEvents();
        EXPECT_EQ(continued, c.closes ? 1 : 0) << c.status;
        EXPECT_EQ(dialog() == nullptr, c.closes);
        // The forced offer survives its click, so it is dismissed by hand; otherwise it would
        // still be in the window when the test ends.
        if (dialog())
            dialog()->dismiss();
        drainEvents();
    }
    // The checks above compare names only; this one makes sure the images behind them exist.
    EXPECT_TRUE(Image::exists("guide_updateBg_icon") && Image::exists("guide_closeB_icon"));
}

TEST_F(UpdateAlertViewTest, AbsentVersionLeavesTheTextsJoinedWithNothing) {
    auto* view = make<UpdateAlertView>();
    view->model = std::make_shared<CheckVersionModel>();
    view->model->updateStatus = 1;
    // Filling the model alone updates nothing here, so the refresh is called by hand. The missing
    // version leaves two spaces in the first text, one from each side of the gap.
    view->modelDidSet();
    EXPECT_EQ(view->titleTextField1()->text(), " New Version  is now available .");
    EXPECT_EQ(view->titleTextField2()->text(), " Update Content");
    delete view;
}

TEST_F(UpdateAlertViewTest, DownloadSavesThePackageAndHandsItToTheScriptOnce) {
    // Owner-only rights, the form that the hand-over accepts.
    writeScript(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(QFileInfo(UpdateAlertView::packagePath()).absolutePath());
    QFile old(UpdateAlertView::packagePath());  // an earlier package is replaced
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old package");
    old.close();

    UpdateAlertView* view = offer(1, "2.1");
    view->updateBtn()->click();
    EXPECT_EQ(view->status, 1);
    EXPECT_TRUE(view->contentView1()->isHidden());
    EXPECT_FALSE(view->contentView2()->isHidden());
    // The toast is the sign that the whole chain has run: download, saving and start of the
    // script.
    ASSERT_TRUE(processEventsUntil([&] { return toast() == "Program start updating"; }, 10000));
    waitForLoadingToGo();
    EXPECT_EQ(ran(), "0\n");  // ran once, with no arguments
    EXPECT_EQ(fill(), 315);

    QFile package(UpdateAlertView::packagePath());
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    const QByteArray bytes = package.readAll();
    EXPECT_TRUE(bytes.startsWith("stand-in installer package, version 2.1\n"));
    // The first line is 40 bytes with its line break, followed by 256 * 1024 = 262144 bytes:
    // 262184 in all. A short or doubled body would show here.
    EXPECT_EQ(bytes.size(), 40 + 256 * 1024);
    EXPECT_FALSE(QFile::exists(partial()));
    // Handing the package over does not let the start-up go on; only closing the dialog below
    // does.
    EXPECT_EQ(continued, 0);

    // The dialog stays; closing it asks again, and interrupting keeps the saved package.
    view->closeBtn()->click();
    drainEvents();
    ASSERT_TRUE(confirmation());
    // In the confirmation this button interrupts, while updateBtn() goes on with the update.
    confirmation()->cancleBtn()->click();
    drainEvents();
    EXPECT_EQ(continued, 1);
    EXPECT_FALSE(dialog());
    EXPECT_TRUE(QFile::exists(UpdateAlertView::packagePath()));
}

TEST_F(UpdateAlertViewTest, TheOfficialWebsiteLinkOpensTheProductSite) {
    QList<QUrl> links;
    // Catches the link in a list instead of opening a browser; returning true reports success to
    // the caller.
    Workspace::setOpener([&](const QUrl& url) { links << url; return true; });
    service->control("fault", {{"path", installerPath}, {"rate", 20000}});  // the download panel stays
    UpdateAlertView* view = offer(2);
    view->updateBtn()->click();
    fadeIn();
    ASSERT_TRUE(view->desBottomBtn()->isVisible());
    QTest::mouseClick(view->desBottomBtn(), Qt::LeftButton);
    // Removed before the first ASSERT, because the opener holds a reference to the local list and
    // a failed check would leave it installed after the list is gone.
    Workspace::setOpener({});
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0], QUrl(AppConfig::current().productSite));
    EXPECT_EQ(dialog(), view) << "the dialog stays";
    view->dismiss();
    drainEvents();
}

TEST_F(UpdateAlertViewTest, HandOverRunsOnlyTheUsersOwnUnwritableScript) {
    // Mode 0700: each failing case departs from this, or from the ownership, in one respect.
    const auto mine = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    struct Case {
        const char* name;
        bool exists;
        QFile::Permissions permissions;
        int owner;
        bool runs;
    } cases[] = {
        {"missing", false, {}, -1, false},
        {"not executable", true, QFile::ReadOwner | QFile::WriteOwner, -1, false},
        {"writable by others", true, mine | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadGroup, -1, false},
        {"owned by another user", true, mine, 65534, false},
        {"good", true, mine, -1, true},
    };
    // A package is in place throughout, so the script alone decides the outcome.
    QDir().mkpath(QFileInfo(UpdateAlertView::packagePath()).absolutePath());
    QFile package(UpdateAlertView::packagePath());
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write("package");
    package.close();
    for (const Case& c : cases) {
        // Clears the last case's script and its trace, or the "missing" case and the run check
        // would see old files.
        QFile::remove(UpdateAlertView::scriptPath());
        QFile::remove(ranPath());
        // Two cases in a row may expect the same text, so the old toast must go before the wait
        // for a new one.
        Toast::shared().hide();
        if (c.exists)
            writeScript(c.permissions, c.owner);
        auto* view = make<UpdateAlertView>();
        view->show();
        // Called directly, so no download has to run for each case.
        view->runInstallerScript(UpdateAlertView::packagePath());
        const QString expected = c.runs ? "Program start updating" : "Program update failed";
        ASSERT_TRUE(processEventsUntil([&] { return toast() == expected; }, 10000)) << c.name;
        waitForLoadingToGo();
        if (c.runs) {
            // The script writes its trace as a process of its own, so the file may appear after
            // the toast.
            ASSERT_TRUE(processEventsUntil([&] { return !ran().isEmpty(); }, 10000));
        }
        EXPECT_EQ(ran(), c.runs ? "0\n" : "") << c.name;
        // The package is kept whether or not the script was accepted.
        EXPECT_TRUE(QFile::exists(UpdateAlertView::packagePath())) << c.name;
        view->dismiss();
        drainEvents();
    }
}

// Whoever may write a folder between the script and the home folder could swap the script
// after the check: each of them must be a folder of the user's that no one else may write,
// wherever a link on the way leads.
TEST_F(UpdateAlertViewTest, HandOverChecksEveryFolderUpToTheHome) {
    const QString scripts = QFileInfo(UpdateAlertView::scriptPath()).absolutePath();
    // Two levels above the scripts' folder: for "/h/a/b/Scripts" it is "/h/a". A fault there shows
    // that the check looks beyond the direct parent.
    const QString share = QFileInfo(QFileInfo(scripts).absolutePath()).absolutePath();
    const QString open = dir.filePath("open");
    // chmod() sets exactly these bits, whatever the umask is.
    auto mode = [](const QString& path, mode_t bits) { EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), bits), 0); };
    // Moves the scripts' folder to `place` and leaves a link to it where it was.
    auto linkTo = [&](const QString& place) {
        // Renaming does not create folders, so the target's parent is made first.
        QDir().mkpath(QFileInfo(place).absolutePath());
        EXPECT_TRUE(QDir().rename(scripts, place));
        EXPECT_TRUE(QFile::link(place, scripts));
    };
    auto unlinkFrom = [&](const QString& place) {
        // Removes the link itself, not the folder behind it, and so frees the name for the folder
        // to move back.
        QFile::remove(scripts);
        QDir().rename(place, scripts);
    };
    struct Case {
        const char* name;
        // A pair: `mend` has to undo `spoil` completely, or the next case would carry two faults
        // and prove nothing about its own.
        std::function<void()> spoil, mend;
        bool runs;
    } cases[] = {
        {"the script's folder writable by others", [&] { mode(scripts, 0777); }, [&] { mode(scripts, 0755); }, false},
        {"a folder above writable by its group", [&] { mode(share, 0775); }, [&] { mode(share, 0755); }, false},
        {"the home folder writable by others", [&] { mode(dir.path(), 0757); }, [&] { mode(dir.path(), 0700); }, false},
        {"a folder owned by another user",
         [&] { EXPECT_EQ(::chown(QFile::encodeName(share).constData(), 65534, 65534), 0); },
         [&] { EXPECT_EQ(::chown(QFile::encodeName(share).constData(), ::geteuid(), ::getegid()), 0); }, false},
        {"the script's folder a link into a folder others may write",
         [&] {
             // Moving comes first, because linkTo() creates the open folder whose mode is changed
             // next.
             linkTo(open + "/Scripts");
             mode(open, 0777);
         },
         [&] { unlinkFrom(open + "/Scripts"); }, false},
        {"the script's folder a link in the user's own folders", [&] { linkTo(scripts + ".real"); },
         [&] { unlinkFrom(scripts + ".real"); }, true},
        {"the script a link",
         [&] {
             // The target is the user's own file in the same folder, and still the link is
             // refused: the script itself must be a real file, though a folder on the way may be a
             // link.
             QFile::rename(UpdateAlertView::scriptPath(), scripts + "/real.scpt");
             QFile::link(scripts + "/real.scpt", UpdateAlertView::scriptPath());
         },
         [&] {
             QFile::remove(UpdateAlertView::scriptPath());
             QFile::rename(scripts + "/real.scpt", UpdateAlertView::scriptPath());
         },
         false},
        {"all in order", [] {}, [] {}, true},
    };
    // The script stays good in every case, so a refusal comes from what was changed around it.
    writeScript(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    mode(dir.path(), 0700);
    // The last case changes nothing, so it passes only if every `mend` before it restored the
    // tree.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        // Asks for the decision only; nothing is started. An empty optional means refused,
        // otherwise it holds the path to run.
        const auto script = UpdateAlertView::trustedScript(UpdateAlertView::scriptPath());
        EXPECT_EQ(script.has_value(), c.runs);
        if (script) {  // the path that runs leads through no link
            EXPECT_EQ(*script, QFileInfo(UpdateAlertView::scriptPath()).canonicalFilePath());
        }
        c.mend();
    }
}

// The home may be a link to the real one, and the scripts' folder may lie outside the home
// (XDG_DATA_HOME elsewhere): the real folders count, up to the real home or, outside it, up to
// the root, where root's folders count too and a sticky one (/tmp) may be writable by all.
TEST_F(UpdateAlertViewTest, HandOverTakesALinkedHomeAndScriptsOutsideIt) {
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    // With the test root lifted, the paths follow HOME and XDG_DATA_HOME, which this test changes.
    // Both are saved above and put back at the end.
    Paths::setTestRoot(QString());
    const QString realHome = dir.filePath("real-home");
    ASSERT_TRUE(QDir().mkpath(realHome));
    // HOME will name the link, while the folders to be judged lie under "real-home".
    ASSERT_TRUE(QFile::link(realHome, dir.filePath("home")));
    qputenv("HOME", QFile::encodeName(dir.filePath("home")));
    const QString open = dir.filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    // Writable by all and without the sticky bit, so anyone could rename what lies inside; the
    // sticky folder further down is the contrast.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const struct {
        const char* name;
        QString dataHome;  // empty: the default under the home
        int owner;         // of the data folder's parent; -1: the user
        bool runs;
    } cases[] = {
        {"the home a link to the real one", {}, -1, true},
        {"the scripts' folder outside the home", dir.filePath("data/share"), -1, true},
        {"outside the home, below a folder others may write", open + "/share", -1, false},
        {"outside the home, below a folder of another user", dir.filePath("theirs/share"), 65534, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Unset rather than set to nothing, so the default place under the home is used.
        if (c.dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", QFile::encodeName(c.dataHome));
        // Written anew in each round, because scriptPath() follows the environment just set; this
        // also creates the folders that are given away next.
        writeScript(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (c.owner >= 0) {
            // Only the parent changes hands: for "theirs/share" that is "theirs", while the
            // folders below it and the script stay the user's.
            EXPECT_EQ(::chown(QFile::encodeName(QFileInfo(c.dataHome).absolutePath()).constData(), c.owner, c.owner), 0);
        }
        EXPECT_EQ(UpdateAlertView::trustedScript(UpdateAlertView::scriptPath()).has_value(), c.runs);
    }
    // A link in a sticky folder writable by all (the system's temporary folder): its owner may
    // delete and re-point it after the check, so only the user's own (or root's) is followed.
    const QString sticky = dir.filePath("sticky");
    ASSERT_TRUE(QDir().mkpath(sticky) && QDir().mkpath(dir.filePath("data-real")));
    // Mode 01777, as on a system's temporary folder: everyone may add entries, but only an entry's
    // owner, the folder's owner or root may remove it.
    ASSERT_EQ(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
    ASSERT_TRUE(QFile::link(dir.filePath("data-real"), sticky + "/data"));
    // The path leads through the link, so "sticky/data/share" really is "data-real/share".
    qputenv("XDG_DATA_HOME", QFile::encodeName(sticky + "/data/share"));
    writeScript(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Accepted, but under the resolved path: the link's part is replaced by its target, so
    // re-pointing the link later cannot change which file runs.
    EXPECT_EQ(UpdateAlertView::trustedScript(UpdateAlertView::scriptPath()),
              UpdateAlertView::scriptPath().replace(sticky + "/data", dir.filePath("data-real")));
    // lchown() changes the link's own owner; chown() would follow it and give away the target
    // folder instead.
    ASSERT_EQ(::lchown(QFile::encodeName(sticky + "/data").constData(), 65534, 65534), 0);
    EXPECT_EQ(UpdateAlertView::trustedScript(UpdateAlertView::scriptPath()), std::nullopt) << "another user's link";
    qputenv("HOME", savedHome);
    // qgetenv() gives a null array for a variable that was not set, and such a variable is removed
    // again rather than left empty.
    if (savedDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedDataHome);
    // Back to the test's own folder, so the teardown does not work on the real user's paths.
    Paths::setTestRoot(dir.path());
}

TEST_F(UpdateAlertViewTest, CloseDuringTheDownloadPausesItAndAsksBeforeInterrupting) {
    // Slows the transfer, so that there is time to click while it is still running.
    service->control("fault", {{"path", installerPath}, {"rate", 60000}});
    UpdateAlertView* view = offer(1);
    view->updateBtn()->click();
    // Waits until a little has arrived (more than 10 of 315 pixels), so there is something to
    // pause and resume.
    ASSERT_TRUE(processEventsUntil([&] { return fill() > 10; }, 10000));
    view->closeBtn()->click();
    drainEvents();
    ASSERT_TRUE(confirmation());
    EXPECT_EQ(view->task()->state(), FileDownload::State::Paused);
    const int paused = fill();
    // Waits 400 ms of real time; a download that only looked paused would move the fill meanwhile.
    processEventsUntil([] { return false; }, 400);
    EXPECT_EQ(fill(), paused);
    confirmation()->missBtn()->click();  // the backdrop leaves it open and the download paused
    drainEvents();
    ASSERT_TRUE(confirmation());

    confirmation()->updateBtn()->click();  // go on: the rest is asked for
    drainEvents();
    EXPECT_FALSE(confirmation());
    EXPECT_EQ(view->task()->state(), FileDownload::State::Running);
    // Going on sends a second request, so the log must hold two installer downloads.
    ASSERT_TRUE(processEventsUntil([&] { return downloads().size() == 2; }, 10000));
    const QJsonObject headers = downloads()[1].toObject().value("headers").toObject();
    // The range asks only for the missing part. The if-range value names the version already
    // begun, so a server whose file has changed sends it whole instead of a part that does not
    // fit.
    EXPECT_TRUE(headers.value("range").toString().startsWith("bytes=")) << headers.value("range").toString().toStdString();
    EXPECT_FALSE(headers.value("if-range").toString().isEmpty());
    // Growing past the paused width shows that the resumed data is added to the old, not merely
    // that a request went out.
    ASSERT_TRUE(processEventsUntil([&] { return fill() > paused; }, 10000));

    view->closeBtn()->click();  // interrupt: the partial download goes, the start-up goes on
    drainEvents();
    confirmation()->cancleBtn()->click();
    drainEvents();
    EXPECT_EQ(continued, 1);
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(confirmation());
    // Neither the unfinished file nor a package may remain, as an interrupted download must not
    // look like a finished one.
    EXPECT_FALSE(QFile::exists(partial()));
    EXPECT_FALSE(QFile::exists(UpdateAlertView::packagePath()));
}

TEST_F(UpdateAlertViewTest, FailedDownloadIsShownWithRetryAndSavesNothing) {
    struct Case {
        const char* name;
        QJsonObject fault;
    } cases[] = {
        {"server error", {{"status", 500}}},
        {"cut body", {{"dropAfter", 60000}}},
    };
    for (const Case& c : cases) {
        // Lifts what the previous case set on the service before the new fault goes in.
        service->reset();
        Toast::shared().hide();
        QJsonObject fault = c.fault;
        fault["path"] = installerPath;
        // The fault hits one request only, so the retry gets a proper answer.
        fault["times"] = 1;
        service->control("fault", fault);
        UpdateAlertView* view = offer(2);  // forced: the retry is the way on
        view->updateBtn()->click();
        ASSERT_TRUE(processEventsUntil([&] { return !view->retryBtn()->isHidden(); }, 10000)) << c.name;
        // The toast is queued on the main queue, so it may follow the retry button by a turn.
        EXPECT_TRUE(processEventsUntil([&] { return toast() == "Program update failed"; }, 5000)) << c.name;
        // Back to 0 even for the cut body, where 60000 of the 262184 bytes may already have come
        // in.
        EXPECT_EQ(fill(), 0);
        EXPECT_FALSE(QFile::exists(UpdateAlertView::packagePath())) << c.name;
        EXPECT_FALSE(QFile::exists(partial())) << c.name;

        view->retryBtn()->click();
        EXPECT_TRUE(view->retryBtn()->isHidden());
        // The file's existence is enough to wait for: its size is checked straight after, so it
        // must carry this name only once it is complete.
        ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(UpdateAlertView::packagePath()); }, 10000));
        EXPECT_EQ(QFileInfo(UpdateAlertView::packagePath()).size(), 40 + 256 * 1024);
        // The finished retry goes on to the hand-over, which must end before the dialog is
        // dismissed.
        waitForLoadingToGo();
        EXPECT_EQ(continued, 0);
        // Removed so that the next case's check for "nothing saved" is not met by this package.
        QFile::remove(UpdateAlertView::packagePath());
        view->dismiss();
        drainEvents();
    }
}

TEST_F(UpdateAlertViewTest, ConfirmationAnswersThenDismissesItself) {
    struct Case {
        const char* button;
        // Closing counts as going on with the update, like "think again"; only "interrupt" answers
        // false.
        std::optional<bool> answer;  // nullopt: no callback set
    } cases[] = {{"close", true}, {"think again", true}, {"interrupt", false}, {"interrupt", std::nullopt}};
    for (const Case& c : cases) {
        auto* view = make<CancleUpdateAlertView>();
        std::vector<bool> answers;
        // Without a callback the button must still close the dialog, which the last case checks.
        if (c.answer)
            view->clickReloadClosure = [&](bool goOn) {
                answers.push_back(goOn);
                EXPECT_TRUE(confirmation());  // the answer comes before it goes
            };
        view->show();
        Scheduler::shared().advance(1);
        EXPECT_EQ(view->contentView()->size(), QSize(390, 209));
        EXPECT_EQ(view->titleTextField()->text(), "中断更新");
        EXPECT_EQ(view->errorImageView()->imageName(), "main_CodeError_icon");
        const QString button = c.button;
        (button == "close" ? view->closeBtn() : button == "interrupt" ? view->cancleBtn() : view->updateBtn())->click();
        drainEvents();
        EXPECT_FALSE(confirmation()) << c.button;
        // Comparing the whole list also catches an answer given twice: "interrupt" must leave
        // exactly {false}.
        EXPECT_EQ(answers, c.answer ? std::vector<bool>{*c.answer} : std::vector<bool>{}) << c.button;
    }
}

TEST_F(UpdateAlertViewTest, Screenshots) {
    const QString folder = QDir::current().filePath("screenshots");
    QDir().mkpath(folder);
    UpdateAlertView* view = offer(1);
    fadeIn();
    ASSERT_TRUE(window.grab().save(folder + "/update-offer.png"));

    service->control("fault", {{"path", installerPath}, {"rate", 60000}});
    view->updateBtn()->click();
    // About 38 percent (120 of 315 pixels), so the picture shows a bar that is clearly partly
    // filled.
    ASSERT_TRUE(processEventsUntil([&] { return fill() > 120; }, 10000));
    view->closeBtn()->click();
    Scheduler::shared().advance(1);
    drainEvents();
    ASSERT_TRUE(confirmation());
    // Hidden but not closed, so the picture shows the panel behind it with the download still
    // paused.
    confirmation()->hide();
    fadeIn();
    ASSERT_TRUE(window.grab().save(folder + "/update-downloading.png"));
    // The qualified call makes the widget visible again and nothing more, leaving out any show()
    // of the dialog's own.
    confirmation()->QWidget::show();
    fadeIn();
    ASSERT_TRUE(window.grab().save(folder + "/update-pause-confirmation.png"));
    // Interrupting closes both dialogs, so the next offer() finds the new dialog and not this one.
    confirmation()->cancleBtn()->click();
    drainEvents();

    // Lifts the slow rate first, so the last picture depends on the server error alone.
    service->reset();
    service->control("fault", {{"path", installerPath}, {"status", 500}});
    view = offer(2);
    view->updateBtn()->click();
    // Waits for the toast, not just the retry button, so that the message is in the picture too.
    ASSERT_TRUE(processEventsUntil([&] { return toast() == "Program update failed"; }, 10000));
    fadeIn();
    ASSERT_TRUE(window.grab().save(folder + "/update-error.png"));
}
