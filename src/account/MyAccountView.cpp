#include "MyAccountView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"

void MyAccountView::setupUI() {
    setLayerBackgroundColor(hexColor("#F7F8FA"));
    titleLabel_ = new Label("My account");
    titleLabel_->setFont(Font::medium(14));
    titleLabel_->setTextColor(hexColor("#94919E"));
    addSubview(titleLabel_);
    Anchors(titleLabel_).center();
}
