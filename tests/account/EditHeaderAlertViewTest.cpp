// The avatar dialog: the size limit checked before reading, the upload of the exact bytes
// without session headers, the profile update and refresh, and every way the upload fails.
#include "AccountFixture.h"
#include "EditHeaderAlertView.h"

#include "Colors.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>

// Runs the dialog against the fixture's service and judges it from three sides: what the dialog
// holds and shows, what requests the service recorded, and what the stored user becomes. writeFile
// makes the pictures, pick hands them over, and save clicks and waits for the overlay to leave.
// Faults set on the service before a click delay or break one step of the chain from upload
// address to storage to profile to refresh. Events and deferred deletes are flushed between steps,
// so that a check does not read the state of the step before.
class EditHeaderAlertViewTest : public AccountFixture {
protected:
    EditHeaderAlertView* openDialog() {
        auto* dialog = make<EditHeaderAlertView>();
        dialog->show();
        drainEvents();
        return dialog;
    }
    // A real 8 × 8 picture, or `size` bytes starting like one.
    QString writeFile(const QString& name, qint64 size = -1) {
        // The bytes are PNG whatever the name says, so small.jpg holds a PNG too. A given size
        // cuts the encoded picture or pads it with zero bytes to exactly that length; the default
        // of -1 leaves it whole.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(QColor("#4D58FE"));
        picture.save(&buffer, "PNG");
        if (size >= 0)
            bytes = bytes.left(int(size)).leftJustified(int(size), '\0');
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Calls the dialog's handler for a finished panel directly, so the tests that are not about
    // the panel need not open one.
    static void pick(EditHeaderAlertView* dialog, const QString& path) {
        dialog->imagePanelDidEnd(true, {QUrl::fromLocalFile(path)});
    }
    QByteArray fileBytes(const QString& path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // Saves and waits until the loading overlay is gone again.
    void save(EditHeaderAlertView* dialog) {
        // The click has to bring the overlay up by the first check, because the wait ends as soon
        // as the overlay is seen to be down. A timeout ends just this helper: the calling test
        // goes on after the failure.
        click(dialog->saveBtn());
        ASSERT_TRUE(processEventsUntil([] { drainEvents(); return !Loading::shared().isShown(); }, 25000));
    }
    // Removed with its contents when the fixture object goes, so each test starts with an empty
    // folder. Writing a name twice in one test replaces the file.
    QTemporaryDir files;
};

TEST_F(EditHeaderAlertViewTest, FilesOfTwoMegabytesOrMoreAreRefusedBeforeAnyRequest) {
    struct Case {
        qint64 size;
        // The limit itself is refused: 2 × 1024 × 1024 is 2097152, and one byte less passes. The
        // accepted size comes first, so the refusal after it also shows that a refused file clears
        // the one held before.
        bool accepted;
    } cases[] = {{2097151, true}, {2097152, false}, {5 * 1024 * 1024, false}};
    auto* dialog = openDialog();
    for (const Case& c : cases) {
        pick(dialog, writeFile("picture.png", c.size));
        EXPECT_EQ(dialog->imageData().has_value(), c.accepted) << c.size;
        EXPECT_EQ(dialog->imageTypeErrorView()->isVisible(), !c.accepted) << c.size;
        // Full opacity is the button's ready look, and it has to follow the held file in both
        // directions.
        EXPECT_EQ(dialog->saveBtn()->layerBackgroundColor().alphaF() == 1, c.accepted) << c.size;
        if (c.accepted) {
            EXPECT_EQ(dialog->imageData()->size(), c.size);
        }
    }
    EXPECT_EQ(dialog->errorTextField()->text(), EditHeaderAlertView::errorText);
    EXPECT_FALSE(dialog->ext());
    screenshot("EditHeaderAlertView_refused");
    // The last case was a refusal, so this click finds no file to send: the overlay must stay down
    // and no upload address may be asked for.
    click(dialog->saveBtn());
    drainEvents();
    EXPECT_FALSE(Loading::shared().isShown());
    EXPECT_TRUE(requestsTo("/api/user/createAvatarUploadToken").isEmpty()) << "a refused file is never sent";
}

// "Choose again" opens the file panel as a sheet on the window: existing files only, one at a
// time, PNG and JPG. What it returns replaces the previous choice, refused or accepted.
TEST_F(EditHeaderAlertViewTest, ChooseAgainOpensTheFilePanelAndEachChoiceReplacesTheLast) {
    auto* dialog = openDialog();
    // Exactly the limit, so this one is refused, while the small picture after it is accepted.
    // That order lets the checks after the loop see a refusal being undone.
    const QString big = writeFile("big.png", EditHeaderAlertView::sizeLimit);
    const QString small = writeFile("small.jpg");
    for (const QString& path : {big, small}) {
        SCOPED_TRACE(path.toStdString());
        click(dialog->againBtn());
        auto* panel = window->findChild<QFileDialog*>();
        ASSERT_TRUE(panel);
        ASSERT_TRUE(processEventsUntil([panel] { return panel->isVisible(); }));
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(panel->nameFilters().join(";"), "Images (*.png *.jpg)");
        if (path == big) {
            // The panel is a window of its own: the whole screen shows it over the dialog.
            Scheduler::shared().advance(BaseContentAlertView::fadeDuration);
            // The condition is never true, so this simply lets events run until the limit of 300
            // is used up, giving the panel time to be painted before the screen is grabbed. The
            // result is ignored on purpose.
            processEventsUntil([] { return false; }, 300);
            QDir().mkpath("screenshots");
            EXPECT_TRUE(window->screen()->grabWindow(0).save("screenshots/EditHeaderAlertView_filePanel.png"));
        }
        // This is the object name of the name field in Qt's own file dialog. A native platform
        // panel has no such child, and the assertion below would stop the test.
        auto* name = panel->findChild<QLineEdit*>("fileNameEdit");  // typed, as a user does
        ASSERT_TRUE(name);
        name->setText(path);
        // QFileDialog declares accept as protected, so it is reached by name through the meta
        // object.
        QMetaObject::invokeMethod(panel, "accept");
        // The panel has to be really deleted before the next round, or findChild could return the
        // answered one instead of the new one.
        drainEvents();
        flushDeletes();
        EXPECT_FALSE(window->findChild<QFileDialog*>()) << "one panel at a time, gone when answered";
    }
    EXPECT_FALSE(dialog->imageTypeErrorView()->isVisible()) << "the refusal's panel goes with the accepted file";
    EXPECT_EQ(dialog->imageData(), fileBytes(small));
    EXPECT_EQ(dialog->ext(), "jpg");
    // The file is named jpg but holds PNG data, so a size of 8 × 8 also shows that the picture is
    // decoded by its content.
    EXPECT_EQ(dialog->headerImageView()->image().size(), QSize(8, 8)) << "the picked picture is shown";
    EXPECT_TRUE(dialog->headerImageView()->imageURL().isEmpty()) << "the stored avatar no longer loads over it";
    EXPECT_EQ(dialog->saveBtn()->layerBackgroundColor(), hexColor("#4D58FE"));

    // A refreshed user puts the stored avatar back in the circle but keeps the file to upload.
    const QString stored = service->origin() + "/files/avatars/default.png";
    // The user is edited before the notification is posted, so that a handler reading the stored
    // user finds the new address.
    editStoredUser([&](UserInfoModel& user) { user.headerImg = stored; });
    NotificationCenter::defaultCenter().post(AuthManager::updataUserInfoNotification);
    EXPECT_EQ(dialog->headerImageView()->imageURL(), QUrl(stored));
    EXPECT_EQ(dialog->imageData(), fileBytes(small));
    EXPECT_EQ(dialog->ext(), "jpg");
}

// The panel opens in the user's pictures folder, or in the home when there is none.
TEST_F(EditHeaderAlertViewTest, FilePanelOpensInThePicturesFolderOrTheHome) {
    auto* dialog = openDialog();
    // The case without a folder has to come first: once made, the folder stays for the rest of the
    // loop.
    for (const bool hasPictures : {false, true}) {
        SCOPED_TRACE(hasPictures);
        if (hasPictures) {
            ASSERT_TRUE(QDir().mkpath(Paths::pictures()));
        }
        dialog->openImagePanel();
        auto* panel = window->findChild<QFileDialog*>();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->directory().absolutePath().toStdString(),
                  (hasPictures ? Paths::pictures() : Paths::home()).toStdString());
        // Answered and deleted here so that the next round's findChild meets the newly opened
        // panel.
        panel->reject();
        drainEvents();
        flushDeletes();
    }
}

// The stored avatar is still downloading when a file is picked: when it arrives, the picked
// picture stays in the circle.
TEST_F(EditHeaderAlertViewTest, AStoredAvatarArrivingLateDoesNotCoverThePickedPicture) {
    const QString stored = service->origin() + "/files/avatars/default.png?slow";  // in no cache yet
    editStoredUser([&](UserInfoModel& user) { user.headerImg = stored; });
    // The path is given without the query. The delay of 0.5 holds the first download back long
    // enough for the pick below to come before it, and the fault is used up after one request.
    service->control("fault", {{"path", "/files/avatars/default.png"}, {"delay", 0.5}, {"times", 1}});
    auto* dialog = openDialog();
    EXPECT_EQ(dialog->headerImageView()->imageURL(), QUrl(stored));
    pick(dialog, writeFile("small.png"));
    // The picture appearing in the loader's cache is the sign that the late download has finished.
    // Draining events afterwards gives the dialog its chance to react before the circle is
    // checked.
    ASSERT_TRUE(processEventsUntil([&] { return !ImageLoader::shared().cached(QUrl(stored)).isNull(); }));
    drainEvents();
    // The size tells the two pictures apart, which works as long as the service's default avatar
    // is not 8 × 8 itself.
    EXPECT_EQ(dialog->headerImageView()->image().size(), QSize(8, 8));
}

TEST_F(EditHeaderAlertViewTest, UploadsTheExactBytesThenStoresAndRefreshesTheAvatar) {
    auto* dialog = openDialog();
    const QString path = writeFile("Avatar.PNG");
    pick(dialog, path);
    EXPECT_EQ(dialog->ext(), "PNG") << "the extension keeps its case";
    screenshot("EditHeaderAlertView");

    // Holding back the refresh opens a gap between the success toast and the user info
    // notification. In that gap the dialog must already be gone and nothing posted; without the
    // delay both could happen before the checks.
    service->control("fault", {{"path", "/api/user/getUserInfo"}, {"delay", 0.5}, {"times", 1}});
    click(dialog->saveBtn());
    ASSERT_TRUE(waitForToast("Successfully modified"));
    flushDeletes();
    EXPECT_TRUE(shown<EditHeaderAlertView>().isEmpty()) << "closed before the refresh answers";
    EXPECT_FALSE(posted.contains("UpdataUserInfo"));
    ASSERT_TRUE(processEventsUntil([&] { return posted.contains("UpdataUserInfo"); }));

    const auto slot = requestsTo("/api/user/createAvatarUploadToken").value(0);
    // value(0) gives an empty object when no such request was recorded, so a missing request fails
    // the comparison instead of reading past the end.
    EXPECT_EQ(slot.value("json").toObject(), (QJsonObject{{"ext", "PNG"}, {"uploadType", 3}, {"provider", 1}}));
    // The key is taken from the recorded reply, and the rest of the test follows it: it names the
    // upload's path, is sent as headerImg, and ends the stored avatar's address.
    const QString fileKey = slot.value("reply").toObject().value("data").toObject().value("fileKey").toString();
    const auto upload = requestsTo("/files/avatars/" + fileKey).value(0);
    EXPECT_EQ(upload.value("method").toString(), "put");
    // The log keeps the body as base64, so the comparison covers each byte of the file, with no
    // re-encoding or resizing in between.
    EXPECT_EQ(QByteArray::fromBase64(upload.value("bodyBase64").toString().toLatin1()), fileBytes(path));
    const QJsonObject headers = upload.value("headers").toObject();
    EXPECT_FALSE(headers.contains("x-token"));
    EXPECT_FALSE(headers.contains("authorization"));
    EXPECT_EQ(requestsTo("/api/user/setSelfInfo").value(0).value("json").toObject(), (QJsonObject{{"headerImg", fileKey}}));
    // The stored value is optional: when absent it becomes an empty string, which cannot end with
    // a key that has characters.
    EXPECT_TRUE(storedUser()->headerImg.value_or(QString()).endsWith(fileKey));
    EXPECT_FALSE(Loading::shared().isShown());
}

TEST_F(EditHeaderAlertViewTest, FailedUploadsKeepTheDialogAndTheFile) {
    // The first two cases fail at the storage upload, the next three at the upload address, and
    // the last at the profile. A message from the service or the connection is shown as it is; a
    // refused upload or an unusable address gives the general text.
    struct Case {
        const char* what;
        QString path;
        QJsonObject fault;
        QString toast;
    } cases[] = {
        {"storage refuses", "/files/avatars/*", {{"raw", "no"}, {"status", 403}}, "Fail modified"},
        {"connection dropped", "/files/avatars/*", {{"dropAfter", 0}}, "The network connection was lost."},
        {"no https address", "/api/user/createAvatarUploadToken", {{"data", QJsonObject{{"fileKey", "k"}, {"token", "ftp://example.com/k"}}}}, "Fail modified"},
        {"empty address", "/api/user/createAvatarUploadToken", {{"data", QJsonObject{{"fileKey", "k"}, {"token", ""}}}}, "Fail modified"},
        {"slot refused", "/api/user/createAvatarUploadToken", {{"code", 400}, {"msg", "No slot"}}, "No slot"},
        {"profile refused", "/api/user/setSelfInfo", {{"code", 400}, {"msg", "Bad key"}}, "Bad key"},
    };
    auto* dialog = openDialog();
    pick(dialog, writeFile("a.png"));
    for (const Case& c : cases) {
        // Several cases expect the same text, so the previous toast has to go first or it would
        // satisfy the wait of the next case.
        Toast::shared().hide();
        QJsonObject fault = c.fault;
        fault["path"] = c.path;
        service->control("fault", fault);
        // Counted before the click because the dialog is shared by all the cases: one more request
        // each time shows that a retry asks for a new upload address, whichever step failed
        // before.
        const int uploads = requestsTo("/api/user/createAvatarUploadToken").size();
        save(dialog);
        ASSERT_TRUE(processEventsUntil([&] { drainEvents(); return !toastText().isEmpty(); })) << c.what;
        EXPECT_EQ(toastText(), c.toast) << c.what;
        EXPECT_EQ(requestsTo("/api/user/createAvatarUploadToken").size(), uploads + 1) << c.what;
        EXPECT_EQ(shown<EditHeaderAlertView>().size(), 1) << c.what;
        // An assertion rather than an expectation, since the next case saves the same file again
        // without picking it.
        ASSERT_TRUE(dialog->imageData()) << c.what;
        // Cleared before the next case sets its own, so that each save meets a single fault.
        service->control("faults/clear");
    }
    // The refresh follows a saved profile, and no case gets that far, so neither the request nor a
    // notification may appear.
    EXPECT_TRUE(requestsTo("/api/user/getUserInfo").isEmpty());
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(EditHeaderAlertViewTest, NoUserInfoNotificationWhenTheRefreshFails) {
    service->control("fault", {{"path", "/api/user/getUserInfo"}, {"code", 500}, {"msg", "down"}});
    auto* dialog = openDialog();
    pick(dialog, writeFile("a.jpg"));
    save(dialog);
    // The request being recorded does not mean that its reply has been handled, hence the extra
    // drain before checking that nothing was posted.
    ASSERT_TRUE(processEventsUntil([&] { return !requestsTo("/api/user/getUserInfo").isEmpty(); }));
    drainEvents();
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(EditHeaderAlertViewTest, TheLoadingOverlayGoesWhenTheSlotAnswersAfterTheDialogWent) {
    service->control("fault", {{"path", "/api/user/createAvatarUploadToken"}, {"delay", 0.5}, {"times", 1}});
    // A QPointer turns null when its object is destroyed, which lets the test prove below that the
    // dialog is gone before the delayed answer comes.
    QPointer<EditHeaderAlertView> dialog = openDialog();
    pick(dialog, writeFile("a.png"));
    click(dialog->saveBtn());
    // The overlay must be seen up before the dialog is dismissed; otherwise the later wait for it
    // to go could pass without having tested anything.
    ASSERT_TRUE(processEventsUntil([] { return Loading::shared().isShown(); }));
    dialog->dismiss();
    flushDeletes();
    ASSERT_FALSE(dialog);
    ASSERT_TRUE(processEventsUntil([] { return !Loading::shared().isShown(); })) << "the overlay stayed over the window";
    EXPECT_TRUE(requestsTo("/api/user/setSelfInfo").isEmpty()) << "nothing is uploaded for a closed dialog";
}
