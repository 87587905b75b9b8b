/*
 * Fills the two halves of the guide's last step: text with a forward button, and a picture above a
 * wave that scrolls for as long as the page exists. The wave is two strips with the same image,
 * side by side. After a short delay animateWave moves both, and at the end of a cycle it sets them
 * back and calls itself. placeStrips turns the stored x values into positions, for each frame as
 * well as on a resize.
 */
#include "AudioGuideEndView.h"

#include "Anchors.h"
#include "Animation.h"
#include "AudioGuideStyle.h"
#include "AudioViewStyle.h"
#include "Colors.h"
#include "Fonts.h"
#include "Scheduler.h"

#include <QPointer>

void AudioGuideEndView::setupUI() {
    imageView = filledImageView("guide_end_icon");
    desTextField = styledLabel("Successfully set up!", Font::regular(16), "#1AD598");
    desTextField1 = guideText("We just created your brand new\nvirtual microphone.", 23);
    desTextField1->setAlignment(Qt::AlignLeft);
    desTextField2 = guideText("", 16);
    desTextField2->setNumberOfLines(0);
    desTextField2->setAttributedText(guideHighlight(
        "If you want to change your voice in different\napplications, select \"Zorvane Virtual Device\"\nas the input "
        "device in the audio settings of\nthe application.",
        "Zorvane Virtual Device", "#4D58FE", Font::medium(16), 16));
    comeBtn = guideButton("Explore More Voices");
    addSubviews({imageView, desTextField, desTextField1, desTextField2, comeBtn});
    Anchors(imageView).leading(nullptr, 62).top(nullptr, 62).size(20, 20);
    Anchors(desTextField).leading(trailingOf(imageView), 6).centerY(imageView);
    Anchors(desTextField1).leading(nullptr, 62).top(bottomOf(imageView), 25);
    Anchors(desTextField2).leading(nullptr, 62).top(bottomOf(desTextField1), 15);
    Anchors(comeBtn).leading(nullptr, 62).top(bottomOf(desTextField2), 95).size(177, 44);
    comeBtn->onTap(disposeBag(), [this] {
        // The closure is looked up at the click, so the owner can set it after this method has
        // run.
        if (clickComeClosure)
            clickComeClosure();
    });
}

void AudioGuideEndRightView::setupUI() {
    setLayerBackgroundColor(hexColor("#FFE700"));
    imageView = filledImageView("guide_endAudio_icon");
    addSubview(imageView);
    Anchors(imageView).centerX().top(nullptr, 146).size(321, 246);
    imageView1 = filledImageView("guide_endLongAudio_icon");
    imageView2 = filledImageView("guide_endLongAudio_icon");
    for (ImageView* strip : {imageView1, imageView2}) {
        addSubview(strip);
        strip->resize(stripWidth, stripHeight);
    }
    placeStrips();
    QPointer<AudioGuideEndRightView> self(this);
    Scheduler::shared().after(startDelay, this, [self] {
        if (self)
            self->animateWave();
    });
}

void AudioGuideEndRightView::resizeEvent(QResizeEvent* event) {
    BaseView::resizeEvent(event);
    placeStrips();
}

void AudioGuideEndRightView::placeStrips() {
    const int top = height() - stripY - stripHeight;  // 458 in the 666-high page
    imageView1->move(qRound(strip1X), top);
    imageView2->move(qRound(strip2X), top);
}

void AudioGuideEndRightView::animateWave() {
    // Copied so that each frame is worked out from the cycle's start and not from the frame
    // before. In the first cycle strip 1 runs from 56 to -867, just out of view on the left, and
    // strip 2 from 923 to 20.
    const double from1 = strip1X, from2 = strip2X;
    QPointer<AudioGuideEndRightView> self(this);
    Animator::run(
        this, cycleSeconds, TimingFunction::Linear,
        [self, from1, from2](double t) {
            if (!self)
                return;
            self->strip1X = lerp(from1, -stripWidth, t);
            self->strip2X = lerp(from2, 20, t);
            self->placeStrips();
        },
        [self] {
            if (!self)
                return;
            // Strip 2 has just reached 20 and shows the same image, so strip 1 can take its place
            // unnoticed. Strip 2 moves behind it to 20 + 867 = 887, out of sight in a page 429
            // wide.
            self->strip1X = 20;
            self->strip2X = 20 + stripWidth;
            self->placeStrips();
            self->animateWave();
        });
}
