#include "ActivityAlertView.h"

#include "ActivityRequests.h"
#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"
#include "NotificationCenter.h"
#include "Toast.h"

#include <QPointer>

void ActivityAlertView::setActivityLoadModel(std::shared_ptr<CustomActivityLoadModel> model) {
    activityLoadModel_ = std::move(model);
    activityLoadModelDidSet();
}

void ActivityAlertView::activityLoadModelDidSet() {
    if (!activityLoadModel_)
        return;
    const auto record = activityLoadModel_->inviteJoinRecord();
    const auto values = record ? record->extendValues() : nullptr;
    parentCode_ = values ? values->parentCode.value_or(QString()) : QString();
    codeTextField()->setText(parentCode_);
    codeTextField()->setReadOnly(!parentCode_.isEmpty());
}

TextField* ActivityAlertView::codeTextField() {
    if (!codeTextField_) {
        codeTextField_ = new TextField;
        codeTextField_->setFont(Font::regular(14));
        codeTextField_->setPlaceholder("Enter your friend's invitation code", hexColor("#94919E"));
        codeTextField_->setLayerBackgroundColor(hexColor("#FFFFFF"));
        codeTextField_->setBorderColor(hexColor("#4D58FE", 0.1));
        codeTextField_->setBorderWidth(1);
        codeTextField_->setCornerRadius(8);
        codeTextField_->setTextMargins(10, 0, 10, 0);
    }
    return codeTextField_;
}

Button* ActivityAlertView::verifyBtn() {
    if (!verifyBtn_) {
        verifyBtn_ = new Button;
        verifyBtn_->setStyledTitle(hexColor("#FFFFFF"), Font::medium(14), "Verify");
        verifyBtn_->setLayerBackgroundColor(hexColor("#4D58FE"));
        verifyBtn_->setCornerRadius(8);
        verifyBtn_->onTap(disposeBag(), [this] { aiActivityJoin(); });
    }
    return verifyBtn_;
}

ImageView* ActivityAlertView::statusCodeImageView() {
    if (!statusCodeImageView_) {
        statusCodeImageView_ = new ImageView;
        statusCodeImageView_->setScaling(ImageView::Scaling::AxesIndependently);
    }
    return statusCodeImageView_;
}

Label* ActivityAlertView::statusCodeTextField() {
    if (!statusCodeTextField_) {
        statusCodeTextField_ = new Label;
        statusCodeTextField_->setFont(Font::regular(12));
    }
    return statusCodeTextField_;
}

void ActivityAlertView::setupContent() {
    titleLabel_ = new Label("Invite friends");
    titleLabel_->setFont(Font::semibold(16));
    titleLabel_->setTextColor(hexColor("#222222"));
    closeBtn_ = new Button;
    closeBtn_->setStyledTitle(hexColor("#94919E"), Font::regular(18), QStringLiteral("×"));
    closeBtn_->onTap(disposeBag(), [this] { dismiss(); });

    BaseView* panel = contentView();
    panel->addSubviews({titleLabel_, closeBtn_, codeTextField(), verifyBtn(), statusCodeImageView(),
                        statusCodeTextField()});
    statusCodeImageView()->hide();
    statusCodeTextField()->hide();
    Anchors(panel).center().size(400, 170);
    Anchors(titleLabel_).leading(nullptr, 24).top(nullptr, 24);
    Anchors(closeBtn_).trailing(nullptr, -12).top(nullptr, 12).size(24, 24);
    Anchors(codeTextField()).leading(nullptr, 24).top(nullptr, 70).height(36).trailing(leadingOf(verifyBtn()), -12);
    Anchors(verifyBtn()).trailing(nullptr, -24).centerY(codeTextField()).size(90, 36);
    Anchors(statusCodeImageView()).leading(codeTextField()).top(bottomOf(codeTextField()), 12).size(14, 14);
    Anchors(statusCodeTextField()).leading(trailingOf(statusCodeImageView()), 6).centerY(statusCodeImageView());
}

void ActivityAlertView::showStatus(bool success, const QString& text) {
    statusCodeImageView()->show();
    statusCodeTextField()->show();
    statusCodeImageView()->setImageNamed(success ? "main_activitySucess_icon" : "main_activityError_icon");
    statusCodeTextField()->setTextColor(hexColor(success ? "#4CAF37" : "#E94F4F"));
    statusCodeTextField()->setText(text);
    setNeedsLayout(statusCodeTextField());
}

void ActivityAlertView::aiActivityJoin() {
    if (!parentCode_.isEmpty())
        return;
    const QString code = codeTextField()->text();
    if (code.isEmpty() || !activityLoadModel_)
        return;
    const auto conf = activityLoadModel_->conf();
    if (!conf || !conf->id)
        return;
    QPointer<ActivityAlertView> self(this);
    ActivityRequests::join(
        *conf->id, code,
        [self] {
            if (!self)
                return;
            self->showStatus(true, "Verification is successful!");
            self->aiActivityLoad();
        },
        [self](const NetError& error) {
            if (self)
                self->showStatus(false, error.message);
        });
}

void ActivityAlertView::aiActivityLoad() {
    QPointer<ActivityAlertView> self(this);
    ActivityRequests::load([self](std::shared_ptr<CustomActivityLoadModel> model) {
        if (self)
            self->setActivityLoadModel(model && model->conf() ? model : nullptr);
        NotificationCenter::defaultCenter().post(ActivityRequests::updataActivityNotification);
    });
}

void ActivityAlertView::aiActivityRedeem() {
    if (!activityLoadModel_)
        return;
    const auto conf = activityLoadModel_->conf();
    if (!conf || !conf->id)
        return;
    const auto record = activityLoadModel_->joinRecord(*conf);
    if (!record)
        return;
    QPointer<ActivityAlertView> self(this);
    ActivityRequests::redeem(
        *record->id,
        [self] {
            if (self)
                self->dismiss();
            NotificationCenter::defaultCenter().post(ActivityRequests::updataActivityNotification);
        },
        [](const NetError& error) { Toast::show(error.message); });
}
