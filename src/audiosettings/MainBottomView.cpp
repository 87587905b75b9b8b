#include "MainBottomView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"

void MainBottomView::setupUI() {
    setLayerBackgroundColor(hexColor("#FFFFFF"));
    titleLabel_ = new Label("Microphone · Voice changer · Monitor");
    titleLabel_->setFont(Font::medium(14));
    titleLabel_->setTextColor(hexColor("#94919E"));
    addSubview(titleLabel_);
    Anchors(titleLabel_).center();
}
