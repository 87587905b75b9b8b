/*
 * Builds both halves of the welcome step: the texts and the button hang below one another from a
 * shared left margin of 66, and the picture fills the other panel.
 */
#include "AudioGuideStarView.h"

#include "Anchors.h"
#include "AudioGuideStyle.h"
#include "AudioViewStyle.h"
#include "Colors.h"
#include "Fonts.h"

void AudioGuideStarView::setupUI() {
    titleTextField = styledLabel("Hooray! Welcome  to  Zorvane AI", Font::medium(16), "#4D58FE");
    desTextField = guideText("Now, put on your headphones,\nget ready for some incredible voices.", 23);
    // guideText centres a text with line breaks, so the left alignment has to be set after it.
    desTextField->setAlignment(Qt::AlignLeft);
    comeBtn = guideButton("Continue");
    addSubviews({titleTextField, desTextField, comeBtn});
    Anchors(titleTextField).leading(nullptr, 66).top(nullptr, 140);
    Anchors(desTextField).leading(nullptr, 66).top(bottomOf(titleTextField), 20);
    Anchors(comeBtn).leading(nullptr, 66).top(bottomOf(desTextField), 60).size(157, 44);
    // The closure is looked up at each tap, so it may be set after setupUI; calling an empty one
    // would throw.
    comeBtn->onTap(disposeBag(), [this] {
        if (clickComeClosure)
            clickComeClosure();
    });
}

void AudioGuideStarRightView::setupUI() {
    setLayerBackgroundColor(hexColor("#FFE700"));
    imageView = filledImageView("guide_starBg_icon");
    addSubview(imageView);
    Anchors(imageView).edges();
}
