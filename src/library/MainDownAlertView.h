#pragma once
// The dialog in which the voice files the engine SDK lacks are downloaded: a progress ring
// under an animated header and "Download resources n%". It closes itself 0.5 s after the
// download ends, whatever the outcome; it has no close control and ignores the backdrop.

#include "AudioControlServices.h"
#include "BaseContentAlertView.h"
#include "GradientCircleProgressView.h"
#include "ImageView.h"
#include "Label.h"
#include "Scheduler.h"

#include <optional>

class MainDownAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    static constexpr double frameSeconds = 0.3;
    static constexpr double dismissDelay = 0.5;
    static constexpr int frameCount = 6;

    Scheduler::TimerId timer = 0;
    int index = 0;
    std::optional<int> downProgress;
    void downProgressDidSet();

    GradientCircleProgressView* circleProgressView();
    ImageView* headerImageView();
    Label* progressTextField();

    // Downloads the SDK's pending files; progress and the end come back on the main queue.
    void startDownload();
    void animateHeader();
    // The SDK's progress: a fraction of the whole; anything outside 0…1 (or not a number) is
    // taken as the nearest end of that range.
    void downloadProgressed(double fraction);
    // The download ended (its flag is not read): the dialog goes 0.5 s later.
    void downloadEnded();

protected:
    void setupContent() override;

private:
    GradientCircleProgressView* circleProgressView_ = nullptr;
    ImageView* headerImageView_ = nullptr;
    Label* progressTextField_ = nullptr;
};

// The voice manager's download dialog in the window: shows a MainDownAlertView and starts it.
class WindowDownloadDialog : public DownloadDialog {
public:
    void present(std::function<void()> onDismiss) override;
};
