/*
 * Builds the tile's two views and starts the looping animation at once, with no later step needed
 * to set it going.
 */
#include "MainActivityCollectionViewItem.h"

#include "ActivityViews.h"
#include "Anchors.h"

void MainActivityCollectionViewItem::setupUI() {
    animationView_ = new LottieView;
    animationView_->setAnimationNamed("main_activity");
    animationView_->loopMode = LottieView::LoopMode::loop;
    animationView_->animationSpeed = 1.0;
    animationView_->play();
    titleTextField_ = ActivityViews::label(QStringLiteral("免费领取"), Font::regular(13), "#3D3F52");
    titleTextField_->setAlignment(Qt::AlignHCenter);
    addSubviews({animationView_, titleTextField_});
    Anchors(animationView_).centerX().top(nullptr, 25).size(87, 87);
    // The animation takes up 25 to 112 from the top, so the caption starts at 122.
    Anchors(titleTextField_).centerX().top(bottomOf(animationView_), 10);
}
