#include "MainTopView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"

void MainTopView::setupUI() {
    setLayerBackgroundColor(hexColor("#FFFFFF"));
    titleLabel_ = new Label("ZorvaneAI");
    titleLabel_->setFont(Font::medium(14));
    titleLabel_->setTextColor(hexColor("#94919E"));
    addSubview(titleLabel_);
    Anchors(titleLabel_).center();
}
