#include "UpdateAlertView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"

void UpdateAlertView::setupContent() {
    titleLabel_ = new Label;
    titleLabel_->setFont(Font::medium(16));
    titleLabel_->setTextColor(hexColor("#0A1629"));
    descriptionLabel_ = new Label;
    descriptionLabel_->setFont(Font::regular(12));
    descriptionLabel_->setTextColor(hexColor("#3D3F52"));
    descriptionLabel_->setNumberOfLines(0);
    laterBtn_ = new Button;
    laterBtn_->setStyledTitle(Qt::white, Font::regular(13), "Later");
    laterBtn_->setLayerBackgroundColor(hexColor("#4D58FE"));
    laterBtn_->setCornerRadius(7);
    laterBtn_->hide();
    laterBtn_->onTap(disposeBag(), [this] {
        auto later = clickLaterClosure;
        dismiss();
        if (later)
            later();
    });
    contentView()->addSubviews({titleLabel_, descriptionLabel_, laterBtn_});
    Anchors(contentView()).center(this).size(390, 231);
    Anchors(titleLabel_).leading(nullptr, 30).top(nullptr, 30).trailing(nullptr, -30);
    Anchors(descriptionLabel_).leading(nullptr, 30).trailing(nullptr, -30).top(bottomOf(titleLabel_), 16);
    Anchors(laterBtn_).trailing(nullptr, -20).bottom(nullptr, -34).size(65, 34);
}

void UpdateAlertView::modelDidSet() {
    if (!model)
        return;
    titleLabel_->setText("New version " + model->latest.value_or(QString()));
    descriptionLabel_->setText(model->description.value_or(QString()));
    laterBtn_->setVisible(model->updateStatus.value_or(0) == 1);
}
