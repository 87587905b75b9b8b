/*
 * Shows the current avatar in a circle, lets the user choose a replacement and carries it through
 * three requests in a row. saveHeaderImage asks for an upload slot, uploadImage puts the bytes
 * there, and setHeaderImg stores the returned key and refreshes the user. A step starts from the
 * success reply of the one before, and a single Loading overlay spans the chain, so an exit at any
 * step has to hide it. The chosen bytes and their extension are set and cleared as a pair, and
 * saving needs both. Replies hold a QPointer because the dialog may be gone when they arrive.
 */
#include "EditHeaderAlertView.h"

#include "AccountForm.h"
#include "Anchors.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "Loading.h"
#include "Models.h"
#include "NetworkErrorText.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "Toast.h"
#include "Window.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace {
constexpr double circle = 125;
// Handed to setTransferTimeout in milliseconds, so 20000 is 20 seconds without any bytes moving
// before Qt aborts the upload.
constexpr int uploadTimeoutMs = 20000;
const QString failModified = "Fail modified";

// Shared failure exit for the upload and for storing the key: it reports the message and takes
// down the overlay that saveHeaderImage put up.
void failUpload(const QString& message) {
    Toast::show(message);
    Loading::shared().hide();
}
}  // namespace

// The observer added in setupContent captures this, so it has to be removed before the object goes
// away.
EditHeaderAlertView::~EditHeaderAlertView() { NotificationCenter::defaultCenter().removeObserver(this); }

void EditHeaderAlertView::setupContent() {
    Anchors(contentView()).center().size(242, 303);
    titleTextField_ = AccountForm::addTitle(this, "Edit Profile");
    closeBtn_ = AccountForm::addCloseButton(this);
    auto* selectView = make<BaseView>();
    // Half the side of the square gives a circle: 125 / 2 is a radius of 62.5. The avatar and the
    // error cover use the same radius so their edges coincide.
    selectView->setCornerRadius(circle / 2);
    headerImageView_ = new ImageView;
    headerImageView_->setScaling(ImageView::Scaling::ProportionallyUpOrDown);
    headerImageView_->setImageNamed("main_setheader_icon");
    headerImageView_->setCornerRadius(circle / 2);
    imageTypeErrorView_ = make<BaseView>();
    imageTypeErrorView_->setLayerBackgroundColor(hexColor("#3D3F52"));
    imageTypeErrorView_->setCornerRadius(circle / 2);
    imageTypeErrorView_->hide();
    auto* errorImageView = new ImageView;
    errorImageView->setScaling(ImageView::Scaling::AxesIndependently);
    errorImageView->setImageNamed("main_CodeError_icon");
    errorTextField_ = AccountForm::makeLabel(QString(), Font::regular(12), "#E94F4F");
    errorTextField_->setNumberOfLines(0);
    errorTextField_->setAlignment(Qt::AlignHCenter);
    againBtn_ = AccountForm::makeOutlinedButton("Choose again", 13);
    againBtn_->setLayerBackgroundColor(Qt::white);
    saveBtn_ = AccountForm::makeFilledButton("Save&Close");

    contentView()->addSubviews({selectView, againBtn_, saveBtn_});
    // The error cover is added after the avatar and pinned to the same edges, so showing it hides
    // the picture underneath.
    selectView->addSubviews({headerImageView_, imageTypeErrorView_});
    imageTypeErrorView_->addSubviews({errorImageView, errorTextField_});
    Anchors(selectView).top(nullptr, 78).centerX().size(circle, circle);
    Anchors(headerImageView_).edges();
    Anchors(imageTypeErrorView_).edges();
    Anchors(errorImageView).top(nullptr, 20).centerX().size(20, 20);
    Anchors(errorTextField_).top(bottomOf(errorImageView), 5).centerX();
    Anchors(againBtn_).leading(nullptr, 23).bottom(nullptr, -34).size(90, 34);
    Anchors(saveBtn_).trailing(nullptr, -23).bottom(nullptr, -34).size(90, 34);
    // Starts with no choice, which paints the save button grey; saveBtn_ must exist by now because
    // setImageData colours it.
    setImageData(std::nullopt);

    againBtn_->onTap(disposeBag(), [this] { openImagePanel(); });
    saveBtn_->onTap(disposeBag(), [this] { saveHeaderImage(); });
    showStoredAvatar();
    // A refresh of the stored user runs showStoredAvatar again, so the circle follows an avatar
    // that arrives after the dialog has opened.
    NotificationCenter::defaultCenter().addObserver(this, AuthManager::updataUserInfoNotification,
                                                    [this](const QVariant&) { showStoredAvatar(); });
}

// A missing model, user or avatar all end as an empty address, so the image view gets a call in
// every case.
void EditHeaderAlertView::showStoredAvatar() {
    const auto model = AuthManager::shared().userModel();
    headerImageView_->setImageURL(model && model->user ? model->user->headerImg.value_or(QString()) : QString());
}

// Keeps the button colour in step with the data: solid when there is something to save, 60% grey
// when not. The colour does not block taps; the guard in saveHeaderImage does.
void EditHeaderAlertView::setImageData(std::optional<QByteArray> data) {
    imageData_ = std::move(data);
    saveBtn_->setLayerBackgroundColor(imageData_ ? hexColor("#4D58FE") : hexColor("#94919E", 0.6));
}

void EditHeaderAlertView::openImagePanel() {
    Window* window = Window::applicationWindow();
    if (!window)
        return;
    // Falls back to the home folder when the pictures path does not exist or is not a directory.
    const QString folder = QFileInfo(Paths::pictures()).isDir() ? Paths::pictures() : Paths::home();
    auto* panel = new QFileDialog(window, QString(), folder, "Images (*.png *.jpg)");
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The panel belongs to the window, not to this dialog, so it can still be open after the
    // dialog has gone; the answer is then dropped.
    QPointer<EditHeaderAlertView> self(this);
    connect(panel, &QFileDialog::finished, panel, [self, panel](int result) {
        if (self)
            self->imagePanelDidEnd(result == QDialog::Accepted, panel->selectedUrls());
    });
    panel->open();
}

// The size is read from the file system before any byte is read, so a huge file is never
// loaded; the read itself stops at the limit in case the file grew meanwhile.
void EditHeaderAlertView::imagePanelDidEnd(bool accepted, const QList<QUrl>& urls) {
    // Cancelling leaves an earlier choice, or an earlier error, as it was.
    if (!accepted || urls.isEmpty())
        return;
    const QString path = urls.first().toLocalFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes;
    if (file.size() < sizeLimit)
        bytes = file.read(sizeLimit);
    // The limit itself is refused: 2097151 bytes pass, 2097152 do not. Reading up to the full
    // limit is what lets the second test notice a file that has grown, since a read of exactly
    // that many bytes means too large.
    if (file.size() >= sizeLimit || bytes.size() >= sizeLimit) {
        imageTypeErrorView_->show();
        errorTextField_->setText(errorText);
        // Dropping the bytes and the extension together stops a save from sending the previous
        // choice while the error is on screen.
        setImageData(std::nullopt);
        ext_.reset();
        return;
    }
    setImageData(bytes);
    // The part after the last dot, without the dot: "me.photo.jpg" gives "jpg". It is sent as
    // "ext" when the upload slot is requested.
    ext_ = QFileInfo(path).suffix();
    headerImageView_->setImageURL(QString());  // a stored avatar still loading must not cover the choice
    headerImageView_->setImage(Image::fromImage(QImage::fromData(bytes)));
    imageTypeErrorView_->hide();
}

void EditHeaderAlertView::saveHeaderImage() {
    if (!ext_ || !imageData_)
        return;
    Loading::show();
    QPointer<EditHeaderAlertView> self(this);
    // The reply handler carries its own copy, so the bytes uploaded are those present at the tap
    // even if another file is chosen meanwhile.
    const QByteArray bytes = *imageData_;
    AccountForm::send(
        RequestType::Post, "/api/user/createAvatarUploadToken", {{"ext", *ext_}, {"uploadType", 3}, {"provider", 1}},
        [self, bytes](const NetResult& result) {
            const auto slot = result.data ? JsonMapper::map<AvatarUploadTokenModel>(*result.data) : nullptr;
            // Without a dialog or a readable slot the chain ends here, and the overlay has to be
            // hidden because no later step will do it.
            if (!self || !slot) {
                Loading::shared().hide();
                return;
            }
            self->uploadImage(slot->uploadUrl(), bytes, slot->fileKey.value_or(QString()));
        },
        [](const NetError& error) {
            Loading::shared().hide();
            Toast::show(error.message);
        });
}

// The storage address comes from the service: it is used only when it is an allowed remote
// address, and the bytes go there on a connection of their own, without the session headers.
void EditHeaderAlertView::uploadImage(const std::optional<QUrl>& target, const QByteArray& bytes,
                                      const QString& fileKey) {
    if (!target)
        return failUpload(failModified);
    QNetworkRequest request(*target);
    request.setTransferTimeout(uploadTimeoutMs);
    // The reply is a child of this manager, so the deleteLater in the handler frees both once the
    // upload has finished.
    auto* session = new QNetworkAccessManager;
    QNetworkReply* reply = session->sendCustomRequest(request, "put", bytes);
    QPointer<EditHeaderAlertView> self(this);
    connect(reply, &QNetworkReply::finished, session, [self, reply, session, fileKey] {
        session->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means no HTTP answer came, as with a timeout or a lost connection, and the
        // network error text is shown. A 403 also sets an error but has a status, so it falls
        // through to the general message below.
        if (reply->error() != QNetworkReply::NoError && status == 0)
            return failUpload(NetworkErrorText::of(reply->error()));
        // Success is exactly 200. If the dialog has closed by now the key is not stored, so the
        // avatar stays unchanged.
        if (status != 200 || !self)
            return failUpload(failModified);
        self->setHeaderImg(fileKey);
    });
}

// Last step of the chain: makes the uploaded file the avatar by storing its key. The user is
// fetched again even when the dialog has gone, because other views depend on the stored user;
// closing is the part that needs the dialog.
void EditHeaderAlertView::setHeaderImg(const QString& fileKey) {
    QPointer<EditHeaderAlertView> self(this);
    AccountForm::send(
        RequestType::Put, "/api/user/setSelfInfo", {{"headerImg", fileKey}},
        [self](const NetResult&) {
            Loading::shared().hide();
            Toast::show("Successfully modified");
            AuthManager::shared().getUserInfo([] {});
            if (self)
                self->dismiss();
        },
        [](const NetError& error) { failUpload(error.message); });
}
