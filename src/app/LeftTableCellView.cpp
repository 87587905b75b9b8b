/*
 * Draws one navigation row from its model. Both looks, the separator line and the rounded tab
 * panel, are built once by the constructor in the same place. Setting a model then shows one and
 * hides the other, and a tab row also gets its text, colours and icon. The anchors stay as they
 * are, so a row can be given another model at a later time.
 */
#include "LeftTableCellView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"

LeftTableCellView::LeftTableCellView(QRect frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    setupUI();
}

void LeftTableCellView::setupUI() {
    line_ = make<BaseView>(this);
    line_->setLayerBackgroundColor(hexColor("#E9E9EB"));
    contentView_ = make<BaseView>(this);
    contentView_->setLayerBackgroundColor(hexColor("#FFFFFF"));
    contentView_->setCornerRadius(8);
    iconImageView_ = new ImageView(contentView_);
    iconImageView_->setScaling(ImageView::Scaling::AxesIndependently);
    titleTextField_ = new Label(QString(), contentView_);
    titleTextField_->setFont(Font::regular(13));
    titleTextField_->setNumberOfLines(1);

    Anchors(line_).center().height(1).width(widthOf(nullptr));
    Anchors(contentView_).center().width(widthOf(nullptr)).height(38);
    Anchors(iconImageView_).centerY().size(20, 20).leading(nullptr, 13);
    Anchors(titleTextField_).centerY().leading(trailingOf(iconImageView_), 13);
}

void LeftTableCellView::setModel(const std::optional<MainLeftModel>& model) {
    model_ = model;
    modelDidSet();
}

void LeftTableCellView::modelDidSet() {
    // Without a model the row goes on showing what it showed before; nothing is cleared.
    if (!model_)
        return;
    // Type 0 is a tab row; other values make a separator, whose title and icons are not read.
    if (model_->type != 0) {
        line_->show();
        contentView_->hide();
        return;
    }
    line_->hide();
    contentView_->show();
    titleTextField_->setText(model_->title);
    const bool selected = model_->isSelect;
    titleTextField_->setTextColor(hexColor(selected ? "#4D58FE" : "#94919E"));
    contentView_->setLayerBackgroundColor(hexColor(selected ? "#F2F4F7" : "#FFFFFF"));
    // An unset icon name sets an empty image, so the icon of the previous model does not stay
    // behind.
    const auto& icon = selected ? model_->selectImage : model_->image;
    iconImageView_->setImage(icon ? Image::named(*icon) : Image());
}
