/*
 * Builds the dialog and sends the taps of its three buttons through answer. The choice goes to the
 * owner's closure first and the dialog is dismissed afterwards, so the owner acts on the download
 * before the question is taken down.
 */
#include "CancleUpdateAlertView.h"

#include "Anchors.h"
#include "UpdateViews.h"

#include <QPointer>

void CancleUpdateAlertView::setupContent() {
    titleTextField_ = updateLabel("中断更新", Font::medium(14), "#0A1629");
    errorImageView_ = new ImageView;
    errorImageView_->setImageNamed("main_CodeError_icon");
    errorImageView_->setScaling(ImageView::Scaling::AxesIndependently);
    closeBtn_ = new Button;
    closeBtn_->setImage(Image::named("guide_close_icon"));
    desTextField_ = updateLabel("中断更新后将自动删除已下载内容，下次更新时重新下载", Font::regular(12), "#000000");
    cancleBtn_ = outlinedButton("中断");
    updateBtn_ = filledButton("我再想想");

    BaseView* content = contentView();
    content->addSubviews({titleTextField_, errorImageView_, closeBtn_, desTextField_, cancleBtn_, updateBtn_});
    Anchors(content).center(this).size(390, 209);
    Anchors(titleTextField_).leading(nullptr, 34).top(nullptr, 34);
    Anchors(errorImageView_).leading(trailingOf(titleTextField_), 2).centerY(titleTextField_, 2).size(14, 14);
    Anchors(closeBtn_).top(nullptr, 20).trailing(nullptr, -15).size(30, 30);
    Anchors(desTextField_).leading(nullptr, 34).top(bottomOf(titleTextField_), 20);
    Anchors(updateBtn_).trailing(nullptr, -21).bottom(nullptr, -34).size(78, 34);
    Anchors(cancleBtn_).trailing(leadingOf(updateBtn_), -18).bottom(nullptr, -34).size(78, 34);

    // The handlers hold a guarded pointer, so one that runs after the dialog is gone does nothing.
    QPointer<CancleUpdateAlertView> dialog(this);
    // The close button counts as going on; only cancleBtn_ interrupts the download.
    const std::pair<Button*, bool> answers[] = {{closeBtn_, true}, {updateBtn_, true}, {cancleBtn_, false}};
    for (auto [button, goOn] : answers)
        button->onTap(disposeBag(), [dialog, goOn] {
            if (dialog)
                dialog->answer(goOn);
        });
}

void CancleUpdateAlertView::answer(bool goOn) {
    // The closure is optional; without one the dialog is just dismissed.
    if (clickReloadClosure)
        clickReloadClosure(goOn);
    dismiss();
}
