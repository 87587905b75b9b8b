#pragma once
// Changes the avatar: the user picks a PNG or JPG under 2 MB, sees it in the circle, and
// "Save&Close" asks the service for an upload address, PUTs the file's bytes there (no
// session headers), stores the uploaded key as the avatar and refreshes the stored user,
// which posts "UpdataUserInfo" for every avatar view.

#include "BaseContentAlertView.h"
#include "ImageView.h"
#include "Label.h"

#include <QByteArray>
#include <QUrl>
#include <optional>

class EditHeaderAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;
    ~EditHeaderAlertView() override;

    // Files of this size or more are refused.
    static constexpr qint64 sizeLimit = 2097152;
    static inline const QString errorText = QString::fromUtf8("Image format supports\n jpg、png,\nsize must not exceed 2MB");

    const std::optional<QByteArray>& imageData() const { return imageData_; }
    const std::optional<QString>& ext() const { return ext_; }

    Label* titleTextField() const { return titleTextField_; }
    Button* closeBtn() const { return closeBtn_; }
    ImageView* headerImageView() const { return headerImageView_; }
    View* imageTypeErrorView() const { return imageTypeErrorView_; }
    Label* errorTextField() const { return errorTextField_; }
    Button* againBtn() const { return againBtn_; }
    Button* saveBtn() const { return saveBtn_; }

    void openImagePanel();
    // The panel's answer: the first chosen file when it was confirmed.
    void imagePanelDidEnd(bool accepted, const QList<QUrl>& urls);
    void saveHeaderImage();

protected:
    void setupContent() override;

private:
    void showStoredAvatar();
    void setImageData(std::optional<QByteArray> data);
    void uploadImage(const std::optional<QUrl>& target, const QByteArray& bytes, const QString& fileKey);
    void setHeaderImg(const QString& fileKey);

    std::optional<QByteArray> imageData_;
    std::optional<QString> ext_;
    Label* titleTextField_ = nullptr;
    Button* closeBtn_ = nullptr;
    ImageView* headerImageView_ = nullptr;
    View* imageTypeErrorView_ = nullptr;
    Label* errorTextField_ = nullptr;
    Button* againBtn_ = nullptr;
    Button* saveBtn_ = nullptr;
};
