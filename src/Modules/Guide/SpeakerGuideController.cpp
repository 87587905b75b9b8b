/*
 * Runs a chain in which each step starts the next: loading the view sends the request, the reply
 * becomes a model, its addresses go to the downloader, and success ends the guide. The subviews
 * are built only after a reply with a data object, so the progress and animation methods depend on
 * setupSubviews having run. The reply and progress callbacks skip a controller that is gone, while
 * the handler for the download's end needs none.
 */
#include "SpeakerGuideController.h"

#include "Anchors.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "Loading.h"
#include "NetworkManager.h"
#include "TextHelpers.h"
#include "Toast.h"
#include "ZVRtvcManager.h"

#include <QPointer>
#include <cmath>

SpeakerGuideController::~SpeakerGuideController() {
    Scheduler::shared().cancel(timer);
}

void SpeakerGuideController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    baseView()->setCornerRadius(10);
    loadGuideSpeakers();
}

void SpeakerGuideController::loadGuideSpeakers() {
    Loading::show();
    QPointer<SpeakerGuideController> self(this);
    NetworkManager::request(
        true, RequestType::Get, std::nullopt, std::nullopt, std::nullopt, "/api/client/loadGuideSpeakers",
        QJsonObject{}, std::nullopt, std::nullopt, {},
        [self](const NetResult& result) {
            if (self)
                self->handleGuideSpeakers(result);
            // Outside the check on self: the loading indicator is shared and must go away even
            // when the controller has.
            Loading::shared().hide();
        },
        [](const NetError& error) {
            Loading::shared().hide();
            Toast::show(error.message);
        });
}

void SpeakerGuideController::handleGuideSpeakers(const NetResult& result) {
    if (!result.data || !result.data->isObject())
        return;  // the window stays empty: nothing to download, nothing to say
    model = JsonMapper::map<GuideSpeakersModel>(result.data->toObject());
    downloadGuideSpeakers();
}

void SpeakerGuideController::downloadGuideSpeakers() {
    // Comes before the download starts, because the progress callback writes to these views.
    setupSubviews();
    const QStringList urls = model ? model->urls() : QStringList();
    // Nothing to fetch counts as done, so the guide ends at once instead of waiting for a download
    // that never starts.
    if (urls.isEmpty()) {
        AuthManager::shared().finishSpeakerGuide();
        return;
    }
    QPointer<SpeakerGuideController> self(this);
    ZVRtvcManager::shared().downloadFiles(
        urls,
        [self](double fraction) {
            if (self)
                self->downloadProgressChanged(fraction);
        },
        &SpeakerGuideController::downloadFinished);
}

void SpeakerGuideController::setupSubviews() {
    circleProgressView_ = make<GradientCircleProgressView>();
    headerImageView_ = new ImageView;
    headerImageView_->setImageNamed("speaker_guide_icon0");
    progressTextField_ = new Label;
    progressTextField_->setTextColor(hexColor("#94919E"));
    progressTextField_->setFont(Font::regular(10));
    baseView()->addSubviews({circleProgressView_, headerImageView_, progressTextField_});
    Anchors(circleProgressView_).top(nullptr, 25).centerX().size(112, 112);
    Anchors(headerImageView_).center(circleProgressView_).size(73, 73);
    Anchors(progressTextField_).centerX().top(bottomOf(circleProgressView_), 15);

    circleProgressView_->progress = 0;
    circleProgressView_->progressLayer().setStrokeEnd(0);
    // Holds a value from here on, so the text reads "0%" before the first progress report.
    downProgress = 0;
    updateProgressText();
    startHeaderAnimation();
}

void SpeakerGuideController::updateProgressText() {
    // Tests whether a value is present, not whether it is zero: a progress of 0 is still shown.
    if (!downProgress)
        return;
    const QString percent = QString("%1%").arg(*downProgress);
    progressTextField_->setAttributedText(highlightedAttributedString("Download resources " + percent, {percent},
                                                                      hexColor("#94919E"), hexColor("#4D58FE"),
                                                                      Font::regular(12), Font::medium(12)));
}

void SpeakerGuideController::startHeaderAnimation() {
    // Six pictures at 0.3 s each make a cycle of 1.8 s.
    timer = Scheduler::shared().every(frameSeconds, this, [this] { animateHeader(); });
}

void SpeakerGuideController::animateHeader() {
    // Picture 0 is set during setup, so the first tick shows 1; after 5 it wraps to 0.
    index = index == frameCount - 1 ? 0 : index + 1;
    headerImageView_->setImageNamed(QString("speaker_guide_icon%1").arg(index));
}

// Call it only once circleProgressView() is non-null, as the views are used unchecked. NaN is
// tested separately because std::clamp would let it through, and converting it to int is
// undefined.
void SpeakerGuideController::downloadProgressChanged(double fraction) {
    // The SDK reports 0…1; anything else is held to that range, and NaN counts as nothing done.
    const double p = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    downProgress = int(p * 100);  // truncated: 0.999 shows 99
    updateProgressText();
    circleProgressView_->progress = p;
    circleProgressView_->progressLayer().setStrokeEnd(p);
}

// Static and free of controller state, so a download that outlives the window still ends the
// guide.
void SpeakerGuideController::downloadFinished(bool ok) {
    if (ok)
        AuthManager::shared().finishSpeakerGuide();
    else
        Toast::show("Download failed");
}
