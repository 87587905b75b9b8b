#pragma once
// Customer service: a dialog with the support QR code ("联系客服"), and a popover controller
// that shows the QR code of the group chat from the service's test asset host.

#include "BaseContentAlertView.h"
#include "ImageView.h"
#include "Label.h"
#include "ViewController.h"

class kfAkertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    Label* titleTextField() const { return titleTextField_; }
    Button* closeBtn() const { return closeBtn_; }
    ImageView* bgImageView() const { return bgImageView_; }
    Label* desTextField() const { return desTextField_; }

protected:
    void setupContent() override;

private:
    Label* titleTextField_ = nullptr;
    Button* closeBtn_ = nullptr;
    ImageView* bgImageView_ = nullptr;
    Label* desTextField_ = nullptr;
};

class QQPopoverViewConrtroller : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    static QString qrCodeAddress();
    ImageView* erImageView() const { return erImageView_; }

protected:
    // The popover's view in code: the QR image filling it.
    void loadView() override;
    void viewDidLoad() override;

private:
    QPointer<ImageView> erImageView_;
};
