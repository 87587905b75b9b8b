#pragma once
// The first window of a first launch (198 × 198): asks the service for the guide voices'
// files, downloads them into the engine SDK's cache under a progress ring with a cycling
// picture and the percentage, then ends the speaker guide, which moves the session on.
// A failed download leaves the guide unfinished, so the next launch tries again.

#include "BaseViewController.h"
#include "GradientCircleProgressView.h"
#include "ImageView.h"
#include "Label.h"
#include "Models.h"
#include "NetResult.h"
#include "Scheduler.h"

#include <optional>

class SpeakerGuideController : public BaseViewController {
    Q_OBJECT
public:
    using BaseViewController::BaseViewController;
    ~SpeakerGuideController() override;

    static constexpr double frameSeconds = 0.3;
    static constexpr int frameCount = 6;

    int index = 0;
    std::shared_ptr<GuideSpeakersModel> model;
    std::optional<int> downProgress;

    // Null until the reply has arrived and the download view is built.
    GradientCircleProgressView* circleProgressView() const { return circleProgressView_; }
    ImageView* headerImageView() const { return headerImageView_; }
    Label* progressTextField() const { return progressTextField_; }

    // The download's progress (the fraction done of the whole set): ring and percentage.
    void downloadProgressChanged(double fraction);

protected:
    void viewDidLoad() override;

private:
    void loadGuideSpeakers();
    void handleGuideSpeakers(const NetResult& result);
    void downloadGuideSpeakers();
    void setupSubviews();
    void updateProgressText();
    void startHeaderAnimation();
    void animateHeader();
    static void downloadFinished(bool ok);

    Scheduler::TimerId timer = 0;
    GradientCircleProgressView* circleProgressView_ = nullptr;
    ImageView* headerImageView_ = nullptr;
    Label* progressTextField_ = nullptr;
};
