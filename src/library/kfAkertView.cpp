/*
 * Builds two QR code displays: a dialog card with a named image and a close button, and a view
 * controller whose image is loaded from an address. The controller creates its image view in
 * loadView and requests the picture in viewDidLoad, so the first must have run for the second to
 * do anything.
 */
#include "kfAkertView.h"

#include "Anchors.h"
#include "AppConfig.h"
#include "Colors.h"
#include "Fonts.h"
#include "ScaledImageView.h"

#include <QPointer>

namespace {
Label* label(const QString& text, const QFont& font) {
    auto* view = new Label(text);
    view->setTextColor(hexColor("#3D3F52"));
    view->setFont(font);
    return view;
}
}  // namespace

void kfAkertView::setupContent() {
    titleTextField_ = label(QStringLiteral("联系客服"), Font::medium(13));
    closeBtn_ = new Button;
    closeBtn_->setImage(Image::named("guide_close_icon"));
    bgImageView_ = scaledImageView("kf_er_icon");
    desTextField_ = label(QStringLiteral("扫描二维码联系客服"), Font::regular(12));

    BaseView* card = contentView();
    card->addSubviews({titleTextField_, closeBtn_, bgImageView_, desTextField_});
    Anchors(card).center().size(338, 338);
    Anchors(titleTextField_).leading(nullptr, 25).top(nullptr, 25);
    Anchors(closeBtn_).size(30, 30).trailing(nullptr, -15).centerY(titleTextField_);
    // Centred in the 338 card, the code leaves 75.5 on each side, and the hint starts 5 below it,
    // at 267.5 from the top.
    Anchors(bgImageView_).size(187, 187).center();
    Anchors(desTextField_).centerX().top(bottomOf(bgImageView_), 5);

    QPointer<kfAkertView> self(this);
    closeBtn_->onTap(disposeBag(), [self] {
        if (self)
            self->dismiss();
    });
}

QString QQPopoverViewConrtroller::qrCodeAddress() {
    return AppConfig::hosts(true).asset + "/rvc-client/assets/qq_groupchat_code.png";
}

void QQPopoverViewConrtroller::loadView() {
    auto* view = new View;
    view->resize(200, 200);
    // The image view is a child of the new view and is deleted with it; the QPointer member then
    // turns null, which viewDidLoad checks for.
    erImageView_ = new ImageView(view);
    erImageView_->setScaling(ImageView::Scaling::ProportionallyUpOrDown);
    Anchors(erImageView_).edges();
    setView(view);
}

void QQPopoverViewConrtroller::viewDidLoad() {
    ViewController::viewDidLoad();
    if (erImageView_)
        erImageView_->setImageURL(qrCodeAddress());
}
