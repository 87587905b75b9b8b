// The avatar dialog: the size limit checked before reading, the upload of the exact bytes
// without session headers, the profile update and refresh, and every way the upload fails.
#include "AccountFixture.h"
#include "EditHeaderAlertView.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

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
        click(dialog->saveBtn());
        ASSERT_TRUE(processEventsUntil([] { drainEvents(); return !Loading::shared().isShown(); }, 25000));
    }
    QTemporaryDir files;
};

TEST_F(EditHeaderAlertViewTest, FilesOfTwoMegabytesOrMoreAreRefusedBeforeAnyRequest) {
    struct Case {
        qint64 size;
        bool accepted;
    } cases[] = {{2097151, true}, {2097152, false}, {5 * 1024 * 1024, false}};
    auto* dialog = openDialog();
    for (const Case& c : cases) {
        pick(dialog, writeFile("picture.png", c.size));
        EXPECT_EQ(dialog->imageData().has_value(), c.accepted) << c.size;
        EXPECT_EQ(dialog->imageTypeErrorView()->isVisible(), !c.accepted) << c.size;
        EXPECT_EQ(dialog->saveBtn()->layerBackgroundColor().alphaF() == 1, c.accepted) << c.size;
        if (c.accepted)
            EXPECT_EQ(dialog->imageData()->size(), c.size);
    }
    EXPECT_EQ(dialog->errorTextField()->text(), EditHeaderAlertView::errorText);
    EXPECT_FALSE(dialog->ext());
    screenshot("EditHeaderAlertView_refused");
    click(dialog->saveBtn());
    drainEvents();
    EXPECT_FALSE(Loading::shared().isShown());
    EXPECT_TRUE(requestsTo("/api/user/createAvatarUploadToken").isEmpty()) << "a refused file is never sent";
}

TEST_F(EditHeaderAlertViewTest, UploadsTheExactBytesThenStoresAndRefreshesTheAvatar) {
    auto* dialog = openDialog();
    const QString path = writeFile("Avatar.PNG");
    pick(dialog, path);
    EXPECT_EQ(dialog->ext(), "PNG") << "the extension keeps its case";
    screenshot("EditHeaderAlertView");

    service->control("fault", {{"path", "/api/user/getUserInfo"}, {"delay", 0.5}, {"times", 1}});
    click(dialog->saveBtn());
    ASSERT_TRUE(waitForToast("Successfully modified"));
    flushDeletes();
    EXPECT_TRUE(shown<EditHeaderAlertView>().isEmpty()) << "closed before the refresh answers";
    EXPECT_FALSE(posted.contains("UpdataUserInfo"));
    ASSERT_TRUE(processEventsUntil([&] { return posted.contains("UpdataUserInfo"); }));

    const auto slot = requestsTo("/api/user/createAvatarUploadToken").value(0);
    EXPECT_EQ(slot.value("json").toObject(), (QJsonObject{{"ext", "PNG"}, {"uploadType", 3}, {"provider", 1}}));
    const QString fileKey = slot.value("reply").toObject().value("data").toObject().value("fileKey").toString();
    const auto upload = requestsTo("/files/avatars/" + fileKey).value(0);
    EXPECT_EQ(upload.value("method").toString(), "put");
    EXPECT_EQ(QByteArray::fromBase64(upload.value("bodyBase64").toString().toLatin1()), fileBytes(path));
    const QJsonObject headers = upload.value("headers").toObject();
    EXPECT_FALSE(headers.contains("x-token"));
    EXPECT_FALSE(headers.contains("authorization"));
    EXPECT_EQ(requestsTo("/api/user/setSelfInfo").value(0).value("json").toObject(), (QJsonObject{{"headerImg", fileKey}}));
    EXPECT_TRUE(storedUser()->headerImg.value_or(QString()).endsWith(fileKey));
    EXPECT_FALSE(Loading::shared().isShown());
}

TEST_F(EditHeaderAlertViewTest, FailedUploadsKeepTheDialogAndTheFile) {
    struct Case {
        const char* what;
        QString path;
        QJsonObject fault;
        QString toast;  // empty: any message
    } cases[] = {
        {"storage refuses", "/files/avatars/*", {{"raw", "no"}, {"status", 403}}, "Fail modified"},
        {"connection dropped", "/files/avatars/*", {{"dropAfter", 0}}, ""},
        {"no https address", "/api/user/createAvatarUploadToken", {{"data", QJsonObject{{"fileKey", "k"}, {"token", "ftp://example.com/k"}}}}, "Fail modified"},
        {"empty address", "/api/user/createAvatarUploadToken", {{"data", QJsonObject{{"fileKey", "k"}, {"token", ""}}}}, "Fail modified"},
        {"slot refused", "/api/user/createAvatarUploadToken", {{"code", 400}, {"msg", "No slot"}}, "No slot"},
        {"profile refused", "/api/user/setSelfInfo", {{"code", 400}, {"msg", "Bad key"}}, "Bad key"},
    };
    auto* dialog = openDialog();
    pick(dialog, writeFile("a.png"));
    for (const Case& c : cases) {
        Toast::shared().hide();
        QJsonObject fault = c.fault;
        fault["path"] = c.path;
        service->control("fault", fault);
        const int uploads = requestsTo("/api/user/createAvatarUploadToken").size();
        save(dialog);
        ASSERT_TRUE(processEventsUntil([&] { drainEvents(); return !toastText().isEmpty(); })) << c.what;
        if (!c.toast.isEmpty())
            EXPECT_EQ(toastText(), c.toast) << c.what;
        else
            EXPECT_NE(toastText(), "Fail modified") << c.what << ": the transport's own message";
        EXPECT_EQ(requestsTo("/api/user/createAvatarUploadToken").size(), uploads + 1) << c.what;
        EXPECT_EQ(shown<EditHeaderAlertView>().size(), 1) << c.what;
        ASSERT_TRUE(dialog->imageData()) << c.what;
        service->control("faults/clear");
    }
    EXPECT_TRUE(requestsTo("/api/user/getUserInfo").isEmpty());
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(EditHeaderAlertViewTest, NoUserInfoNotificationWhenTheRefreshFails) {
    service->control("fault", {{"path", "/api/user/getUserInfo"}, {"code", 500}, {"msg", "down"}});
    auto* dialog = openDialog();
    pick(dialog, writeFile("a.jpg"));
    save(dialog);
    ASSERT_TRUE(processEventsUntil([&] { return !requestsTo("/api/user/getUserInfo").isEmpty(); }));
    drainEvents();
    EXPECT_TRUE(posted.isEmpty());
}
