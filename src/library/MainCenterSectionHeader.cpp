/*
 * Builds the group header and runs its count-down. setupUI makes the child views, so it must come
 * before modelDidSet, which the owner calls after setting `model`. For the free group the path is
 * startCountdown, runCountdown, tickWhileSeen, and then a one-second timer that lowers remaining_.
 * counting_ says that a count-down is under way and timer_ that it is ticking; hiding the header
 * clears timer_ alone, which lets showEvent take the count up again.
 */
#include "MainCenterSectionHeader.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"
#include "ScaledImageView.h"

#include <QDateTime>
#include <QPointer>

namespace {
qint64 now() {
    return MainCenterSectionHeader::clock ? MainCenterSectionHeader::clock() : QDateTime::currentSecsSinceEpoch();
}
}  // namespace

MainCenterSectionHeader::~MainCenterSectionHeader() { invalidateTimer(); }

void MainCenterSectionHeader::setupUI() {
    inputImageView_ = scaledImageView("main_speaker_down");
    inputBtn_ = new Button;
    inputTitleLabel_ = new Label;
    inputTitleLabel_->setTextColor(hexColor("#94919E"));
    inputTitleLabel_->setFont(Font::regular(12));
    timeView_ = make<BaseView>();
    timeView_->setLayerBackgroundColor(hexColor("#4D58FE", 0.1));
    timeView_->setBorderWidth(1);
    timeView_->setBorderColor(hexColor("#4D58FE", 0.2));
    timeView_->setCornerRadius(4);
    timeImageView_ = scaledImageView("main_speaker_time");
    timeLabel_ = new Label;
    timeLabel_->setTextColor(hexColor("#4D58FE"));
    timeLabel_->setFont(Font::medium(10));
    line_ = make<BaseView>();
    line_->setLayerBackgroundColor(hexColor("#E9E9EB"));

    addSubviews({inputImageView_, inputBtn_, inputTitleLabel_, timeView_, line_});
    timeView_->addSubviews({timeImageView_, timeLabel_});
    Anchors(inputImageView_).size(20, 20).leading(nullptr, 15).centerY();
    // Shares the arrow image's place and size, so the two must be moved together.
    Anchors(inputBtn_).size(20, 20).leading(nullptr, 15).centerY();
    Anchors(inputTitleLabel_).leading(trailingOf(inputImageView_), 12).centerY();
    Anchors(timeView_).size(120, 21).leading(trailingOf(inputTitleLabel_), 10).centerY();
    Anchors(timeImageView_).size(12, 12).leading(nullptr, 8).centerY();
    Anchors(timeLabel_).leading(trailingOf(timeImageView_), 8).centerY();
    Anchors(line_).leading(nullptr, 5).trailing(nullptr, -5).bottom().height(1);

    QPointer<MainCenterSectionHeader> self(this);
    // The closure is looked up at the tap, so it may be set or changed after setupUI.
    inputBtn_->onTap(disposeBag(), [self] {
        if (self && self->clickChangeOpenClosure)
            self->clickChangeOpenClosure();
    });
}

void MainCenterSectionHeader::modelDidSet() {
    // Ends the previous model's count-down first; otherwise a header given a custom group after
    // the free one would go on ticking behind a hidden timeView_.
    invalidateTimer();
    if (!model || !model->type) {
        timeView_->hide();
        return;
    }
    switch (*model->type) {
    case SpeakersType::free:
        timeView_->show();
        startCountdown();
        inputTitleLabel_->setText("WEEKLY ROTATION");
        break;
    case SpeakersType::custom:
        timeView_->hide();
        inputTitleLabel_->setText("CUSTOMIZED");
        break;
    case SpeakersType::other:
    case SpeakersType::blindBox:
        timeView_->hide();
        inputTitleLabel_->setText("MY VOICEBOX");
        break;
    }
    // A missing isOpen counts as false and gives the image setupUI began with.
    inputImageView_->setImageNamed(model->isOpen.value_or(false) ? "main_speaker_right" : "main_speaker_down");
}

void MainCenterSectionHeader::startCountdown() {
    const qint64 current = now();
    if (!model || !model->speakers || model->speakers->isEmpty())
        return;
    const auto& first = model->speakers->first();
    if (!first || !first->endAt)
        return;
    // An end equal to the current second is already over. counting_ is cleared with the timer, so
    // showing the header again does not restart it.
    if (*first->endAt <= current) {
        timeLabel_->setText("00:00:00:00 Left");
        invalidateTimer();
        return;
    }
    runCountdown(*first->endAt - current);
}

void MainCenterSectionHeader::runCountdown(qint64 remaining) {
    remaining_ = remaining;
    showRemaining(remaining);
    // invalidateTimer clears counting_ as well, so it has to come before the flag is set; the
    // other way round tickWhileSeen would return without a timer.
    invalidateTimer();
    counting_ = true;
    tickWhileSeen();
}

// Not seen (another page, the window closed to the tray), the header does not tick: it starts
// again from the clock when it is shown.
void MainCenterSectionHeader::tickWhileSeen() {
    if (!counting_ || timer_ || !isVisible())
        return;
    timer_ = Scheduler::shared().every(1.0, this, [this] {
        // From 1 the tick shows zero; the tick after that asks the clock again, which either ends
        // the count or, if time is left by then, starts a new one.
        if (remaining_ >= 1) {
            showRemaining(--remaining_);
        } else {
            invalidateTimer();
            startCountdown();
        }
    });
}

QString MainCenterSectionHeader::remainingText(qint64 s) {
    // 90061 seconds give 1 day, (90061 - 86400) / 3600 = 1 hour, 61 / 60 = 1 minute and 1 second:
    // "01:01:01:01 Left".
    const qint64 days = s / 86400, hours = (s - days * 86400) / 3600, minutes = (s % 3600) / 60, seconds = s % 60;
    auto two = [](qint64 v) { return QString::number(v).rightJustified(2, '0'); };
    return two(days) + ":" + two(hours) + ":" + two(minutes) + ":" + two(seconds) + " Left";
}

void MainCenterSectionHeader::showRemaining(qint64 seconds) { timeLabel_->setText(remainingText(seconds)); }

void MainCenterSectionHeader::showEvent(QShowEvent* event) {
    BaseView::showEvent(event);
    if (counting_ && !timer_)
        startCountdown();
}

void MainCenterSectionHeader::hideEvent(QHideEvent* event) {
    BaseView::hideEvent(event);
    Scheduler::shared().cancel(timer_);
    timer_ = 0;
}

void MainCenterSectionHeader::invalidateTimer() {
    Scheduler::shared().cancel(timer_);
    timer_ = 0;
    counting_ = false;
}
