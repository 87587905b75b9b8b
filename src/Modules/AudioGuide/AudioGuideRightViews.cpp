/*
 * Lays out the pages and drives what changes on them: mute notifications show or hide an overlay
 * on each page, and microphone levels switch the ripple on and off. A page registers itself as the
 * observer and its destructor removes it, because the handlers hold raw pointers to the page or
 * its overlay. The ripple stores no state per circle: a timer only asks for repaints, and each
 * paint derives opacity and scale from the time since the animation was attached. Buttons report
 * outward through closures that may be left unset.
 */
#include "AudioGuideRightViews.h"

#include "Anchors.h"
#include "AudioControl.h"
#include "AudioDeviceManager.h"
#include "AudioGuideStyle.h"
#include "AudioViewStyle.h"
#include "Colors.h"
#include "Fonts.h"
#include "NotificationCenter.h"
#include "ZVRtvcManager.h"

#include <QPainter>
#include <QPointer>
#include <cmath>

namespace {
const char* const muteNotification = "DeviceMuteDidChange";

// Call it after the page's own content is added, so that the overlay lies above it. The observer
// is the page, not the overlay, so the page's destructor can end the subscription.
AudioGuideMuteRightView* addMuteOverlay(BaseView* page) {
    auto* overlay = make<AudioGuideMuteRightView>();
    page->addSubview(overlay);
    Anchors(overlay).edges();
    // Sets the starting state; the handler below runs only once a notification arrives.
    reloadMuteState(overlay);
    NotificationCenter::defaultCenter().addObserver(page, muteNotification,
                                                    [overlay](const QVariant&) { reloadMuteState(overlay); });
    return overlay;
}
}  // namespace

void AudioGuideMuteRightView::setupUI() {
    setLayerBackgroundColor(hexColor("#FFE700"));
    desTextField = guideText("", 23);
    // guideText was given an empty string, so it applied neither the line limit nor the centring
    // it gives to texts with breaks; both are set here.
    desTextField->setNumberOfLines(0);
    desTextField->setAlignment(Qt::AlignHCenter);
    desTextField->setAttributedText(
        guideHighlight("Unmute your devices\nso you can hear yourself.", "Unmute", "#E94F4F", Font::semibold(23), 23));
    addSubview(desTextField);
    Anchors(desTextField).center();
}

void reloadMuteState(AudioGuideMuteRightView* overlay) {
    const AudioDeviceManager& devices = AudioControl::devices();
    const auto& monitor = devices.defaultOutputDevice;
    // An empty optional differs from optional(true), so an unknown mute state hides the overlay
    // just as false does. The test for a missing monitor comes first, so nothing absent is
    // dereferenced.
    overlay->setHidden(!monitor || devices.audioSystem->isMuted(*monitor) != std::optional<bool>(true));
}

AudioGuideContinueRightView::~AudioGuideContinueRightView() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void AudioGuideContinueRightView::setupUI() {
    setLayerBackgroundColor(hexColor("#FFE700"));
    imageView = filledImageView("guide_starContinue_icon");
    desTextField = guideText("Speak into your mic\nAdjust the volume of both devices until\nyou're happy with the "
                             "levels.\nYou should be able to hear yourself.",
                             18);
    comeBtn = guideButton("Continue");
    addSubviews({imageView, desTextField, comeBtn});
    Anchors(imageView).centerX().top(nullptr, 98).size(286, 260);
    // The image ends at 98 + 260 = 358, so the text starts at 338, over the picture's lower edge.
    Anchors(desTextField).centerX().top(bottomOf(imageView), -20);
    Anchors(comeBtn).centerX().top(bottomOf(desTextField), 40).size(157, 44);
    comeBtn->onTap(disposeBag(), [this] {
        if (clickComeClosure)
            clickComeClosure();
    });
    audioGuideMuteRightView = addMuteOverlay(this);
}

RadarLayer::RadarLayer(int circle, QWidget* parent)
    : View(parent), circle_(circle) {
    // Room for the largest copy: a circle of 166 gives ceil(166 × 1.5) = 249.
    const int side = int(std::ceil(circle * maxScale));
    setFixedSize(side, side);
    setPassesMouseEvents(true);
}

RadarLayer::~RadarLayer() {
    Scheduler::shared().cancel(frameTimer_);
}

// A second call while running returns early and keeps attachedAt_, so the ripple does not jump
// back to its start.
void RadarLayer::addAnimation() {
    if (hasAnimation())
        return;
    attachedAt_ = Scheduler::shared().now();
    frameTimer_ = Scheduler::shared().every(1.0 / 30, this, [this] { update(); });
    update();
}

void RadarLayer::removeAnimation() {
    Scheduler::shared().cancel(frameTimer_);
    // A zero id is what hasAnimation() reads as detached; the repaint that follows then draws
    // nothing and clears the circles.
    frameTimer_ = 0;
    update();
}

// Copy 1 at 2.5 s has run for 1.5 s, so t = 0.5, opacity 0.25 and scale 1.25. Copy 3 starts at 3
// s, one full cycle after copy 0, and from then on the two coincide.
RadarLayer::Copy RadarLayer::copy(int instance) const {
    const double elapsed = Scheduler::shared().now() - attachedAt_ - instance * instanceDelay;
    if (!hasAnimation() || elapsed < 0)
        return {0, 1};  // the circle's own opacity is 0
    const double t = std::fmod(elapsed, duration) / duration;
    return {lerp(0.5, 0.0, t), lerp(1.0, maxScale, t)};
}

void RadarLayer::paintContents(QPaintEvent*) {
    if (!hasAnimation())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    for (int i = 0; i < instanceCount; ++i) {
        const Copy c = copy(i);
        if (c.opacity <= 0)
            continue;
        QColor fill = hexColor("#FD5B45", 0.2);
        // The two alphas multiply: a copy starts at 0.2 × 0.5 = 0.1 and fades to 0.
        fill.setAlphaF(float(fill.alphaF() * c.opacity));
        painter.setBrush(fill);
        const double radius = circle_ * c.scale / 2;
        painter.drawEllipse(centre, radius, radius);
    }
}

AudioGuideSucessRightView::~AudioGuideSucessRightView() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void AudioGuideSucessRightView::setupUI() {
    setLayerBackgroundColor(hexColor("#FFE700"));
    imageView = filledImageView();
    // Without a known item or a cover address the picture stays empty and the page works as usual.
    if (const auto item = ZVRtvcManager::shared().speakerItem(guideVoiceId); item && item->coverImage)
        imageView->setImageURL(*item->coverImage);
    animationLayer = new RadarLayer(166);
    desTextField = guideText("Say something epic and you'll hear\nyour voice changed", 23);
    comeBtn = guideButton("All Done!");
    checkView = make<BaseView>();
    checkView->setLayerBackgroundColor(hexColor("#FFE700"));
    desTextField1 = guideText("Check audio driver...", 23);
    // The ripple layer goes in before the cover, so the circles grow out from behind it.
    addSubviews({animationLayer, imageView, desTextField, comeBtn});
    Anchors(imageView).centerX().top(nullptr, 134).size(166, 166);
    Anchors(animationLayer).center(imageView);
    Anchors(desTextField).centerX().top(bottomOf(imageView), 80);
    Anchors(comeBtn).centerX().top(bottomOf(desTextField), 25).size(157, 44);
    comeBtn->onTap(disposeBag(), [this] { comeBtnClicked(); });
    audioGuideMuteRightView = addMuteOverlay(this);
    // Added after the mute overlay, so the check page covers that too once it is shown.
    addSubview(checkView);
    checkView->setHidden(true);
    checkView->addSubview(desTextField1);
    Anchors(checkView).edges();
    Anchors(desTextField1).center();
    NotificationCenter::defaultCenter().addObserver(this, "microphoneVolume",
                                                    [this](const QVariant& object) { microphoneVolumeWithNotify(object); });
}

// Level 20 starts the ripple and 19 stops it. An object that yields no level changes nothing, and
// isAnimation limits the calls to real transitions.
void AudioGuideSucessRightView::microphoneVolumeWithNotify(const QVariant& object) {
    const std::optional<int> level = levelFrom(object);
    if (!level)
        return;
    if (*level > rippleLevel) {
        if (!isAnimation)
            animationLayer->addAnimation();
        isAnimation = true;
    } else {
        if (isAnimation)
            animationLayer->removeAnimation();
        isAnimation = false;
    }
}

// Shows the check page for a fixed second, then reports the tap. The page may be destroyed during
// the wait, hence the QPointer.
void AudioGuideSucessRightView::comeBtnClicked() {
    checkView->setHidden(false);
    QPointer<AudioGuideSucessRightView> self(this);
    Scheduler::shared().after(checkSeconds, this, [self] {
        if (self && self->clickComeClosure)
            self->clickComeClosure();
    });
}
