/*
 * Shows a dialog with a progress ring and an animated picture during a download, then closes it.
 * WindowDownloadDialog::present makes and shows the dialog before starting the download, whose
 * callbacks lead to downloadProgressed and downloadEnded. The getters create the child views on
 * first use, so layout and callbacks may ask for them in any order.
 */
#include "MainDownAlertView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"
#include "TextHelpers.h"
#include "ZVRtvcManager.h"

#include <QPointer>
#include <cmath>

GradientCircleProgressView* MainDownAlertView::circleProgressView() {
    if (!circleProgressView_)
        circleProgressView_ = make<GradientCircleProgressView>();
    return circleProgressView_;
}

ImageView* MainDownAlertView::headerImageView() {
    if (!headerImageView_) {
        headerImageView_ = new ImageView;
        headerImageView_->setImageNamed("speaker_guide_icon0");
    }
    return headerImageView_;
}

Label* MainDownAlertView::progressTextField() {
    if (!progressTextField_) {
        progressTextField_ = new Label;
        progressTextField_->setTextColor(hexColor("#94919E"));
        progressTextField_->setFont(Font::regular(10));
        progressTextField_->setAlignment(Qt::AlignHCenter);
    }
    return progressTextField_;
}

void MainDownAlertView::setupContent() {
    BaseView* content = contentView();
    Anchors(content).center(this).size(198, 198);
    content->addSubviews({circleProgressView(), headerImageView(), progressTextField()});
    Anchors(circleProgressView()).top(nullptr, 25).centerX().size(112, 112);
    Anchors(headerImageView()).center(circleProgressView()).size(73, 73);
    Anchors(progressTextField()).centerX().top(bottomOf(circleProgressView()), 15);

    circleProgressView()->progress = 0;
    circleProgressView()->progressLayer().setStrokeEnd(0);
    timer = Scheduler::shared().every(frameSeconds, this, [this] { animateHeader(); });
}

void MainDownAlertView::animateHeader() {
    // Runs from 0 to frameCount - 1 and back to 0; an image must exist for each of these numbers.
    index = index == frameCount - 1 ? 0 : index + 1;
    headerImageView()->setImageNamed(QString("speaker_guide_icon%1").arg(index));
}

void MainDownAlertView::startDownload() {
    QPointer<MainDownAlertView> self(this);
    // The manager is shared and may call back after the dialog is gone, hence the QPointer. The
    // end callback ignores its bool, so either value closes the dialog.
    ZVRtvcManager::shared().downloadMissing(
        [self](double fraction) {
            if (self)
                self->downloadProgressed(fraction);
        },
        [self](bool) {
            if (self)
                self->downloadEnded();
        });
}

void MainDownAlertView::downloadProgressed(double fraction) {
    // NaN, as from 0.0 / 0.0, is caught first: std::clamp would pass it through, and converting it
    // to int is undefined.
    const double p = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    downProgress = int(p * 100);  // truncated: 0.999 shows 99
    downProgressDidSet();
    circleProgressView()->progress = p;
    circleProgressView()->progressLayer().setStrokeEnd(p);
}

void MainDownAlertView::downloadEnded() {
    Scheduler::shared().after(dismissDelay, this, [this] { dismiss(); });
}

void MainDownAlertView::downProgressDidSet() {
    // Tests whether a value has been set, not whether it is zero, so 0% is still shown.
    if (!downProgress)
        return;
    // Only %1 is replaced and the last % stays: 42 gives "42%". The same string is then the part
    // to highlight.
    const QString percent = QString("%1%").arg(*downProgress);
    progressTextField()->setAttributedText(highlightedAttributedString(
        "Download resources " + percent, {percent}, hexColor("#94919E"), hexColor("#4D58FE"), Font::regular(12),
        Font::medium(12)));
}

void WindowDownloadDialog::present(std::function<void()> onDismiss) {
    auto* dialog = make<MainDownAlertView>();
    // Set before show, so it is in place however soon the dialog closes.
    dialog->clickTouchMissClosure = std::move(onDismiss);
    dialog->show();
    dialog->startDownload();
}
