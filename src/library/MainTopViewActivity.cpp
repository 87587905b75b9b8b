// The top bar's invite-activity banner: its three faces, the 120-second reload and the
// reward's expiry count-down.
#include "MainTopView.h"

#include "ActivityRequests.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "UserDefaults.h"
#include "WallClock.h"

namespace {
// Each suffix is appended to the uid, which gives every user a separate pair of flags. The first
// is stored when the automatically opened dialog is dismissed, the second when the one opened by a
// click is. Until both exist, the banner stays on its first face.
const QString autoOpenedFlag = "-userActivityKey";
const QString clickOpenedFlag = "-userActivityKeyClick";

// The signed-in user's uid; empty without a user or uid (then no flag is read or written).
QString currentUid() {
    const auto session = AuthManager::shared().userModel();
    return session && session->user ? session->user->uid.value_or(QString()) : QString();
}

// Tests that the key exists and ignores its value. Without a uid both flags count as unset.
bool isFlagSet(const QString& suffix) {
    const QString uid = currentUid();
    return !uid.isEmpty() && UserDefaults::standard().contains(uid + suffix);
}

Label* bannerLabel(const QString& text) {
    auto* label = new Label(text);
    label->setFont(Font::semibold(10));
    label->setTextColor(hexColor("#4D58FE"));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}
}  // namespace

void MainTopView::setupActivityView() {
    activityView_ = new BaseView;
    activityBgImageView_ = filledImage("main_activityTopBg_icon");
    activityFristView_ = new BaseView;
    activityLastView_ = new BaseView;
    activitySucessView_ = new BaseView;
    activityBtn_ = new Button;
    activityGiftImageView_ = filledImage("main_activityGift_icon");
    activityGiftTextField_ = bannerLabel("Unlock Any Voice FOR FREE");
    selfCodeLineView_ = colorView("#BABFFF");
    selfCodeLineView1_ = colorView("#4D58FE");
    selfCodeLineView2_ = colorView("#4D58FE");
    selfCodeImageView1_ = filledImage();
    selfCodeImageView2_ = filledImage();
    selfCodeImageView3_ = filledImage();
    activitySucessImageView_ = filledImage("main_activityTime_icon");
    activitySucessTextField_ = bannerLabel(QString());

    addSubview(activityView_);
    // The button comes last so that it lies over the faces and takes the clicks for whichever is
    // showing.
    activityView_->addSubviews({activityBgImageView_, activityFristView_, activityLastView_, activitySucessView_,
                                activityBtn_});
    activityFristView_->addSubviews({activityGiftImageView_, activityGiftTextField_});
    activityLastView_->addSubviews({selfCodeLineView_, selfCodeLineView1_, selfCodeLineView2_, selfCodeImageView1_,
                                    selfCodeImageView2_, selfCodeImageView3_});
    activitySucessView_->addSubviews({activitySucessImageView_, activitySucessTextField_});
    // The banner and its faces start hidden; activityLoadModelDidSet later reads a face's hidden
    // state to choose the background.
    for (QWidget* hidden : std::initializer_list<QWidget*>{activityView_, activityFristView_, activityLastView_,
                                                           activitySucessView_, selfCodeLineView1_, selfCodeLineView2_})
        hidden->hide();

    Anchors(activityView_).top(nullptr, 7).leading(trailingOf(line_), 20).size(228, 35);
    Anchors bg(activityBgImageView_);
    bg.leading().top().height(35);
    activityBgWidth_ = bg.widthC(228);
    for (QWidget* face : std::initializer_list<QWidget*>{activityFristView_, activityLastView_, activitySucessView_, activityBtn_})
        Anchors(face).edges(activityView_);
    Anchors(activityGiftImageView_).leading(nullptr, 13).top(nullptr, 15).size(13, 13);
    Anchors(activityGiftTextField_).centerY(activityGiftImageView_).leading(trailingOf(activityGiftImageView_), 8);
    Anchors(selfCodeLineView_).leading(nullptr, 19).trailing(nullptr, -58).top(nullptr, 20).height(3);
    const QList<ImageView*> dots = selfCodeImageViews();
    // The dots are 14 wide, so these left edges put their centres at 19, 94 and 171. The grey
    // track beneath runs from 19 to 228 - 58 = 170, which makes it start and end under the outer
    // dots.
    const double dotLefts[] = {12, 87, 164};
    for (int i = 0; i < 3; ++i)
        Anchors(dots[i]).size(14, 14).centerY(selfCodeLineView_).leading(nullptr, dotLefts[i]);
    // The coloured segments run from centre to centre, so each covers the stretch of track between
    // two neighbouring dots.
    Anchors(selfCodeLineView1_).leading(centerXOf(dots[0])).trailing(centerXOf(dots[1])).top(nullptr, 20).height(3);
    Anchors(selfCodeLineView2_).leading(centerXOf(dots[1])).trailing(centerXOf(dots[2])).top(nullptr, 20).height(3);
    Anchors(activitySucessImageView_).leading(nullptr, 13).top(nullptr, 17).size(13, 13);
    Anchors(activitySucessTextField_).centerY(activitySucessImageView_, -1).leading(trailingOf(activitySucessImageView_), 8);
}

// An id of 0 skips the scheduler, so callers can invalidate without checking whether a timer is
// running.
void MainTopView::invalidate(Scheduler::TimerId& timer) {
    if (timer)
        Scheduler::shared().cancel(timer);
    timer = 0;
}

void MainTopView::loadActivity(std::function<void()> completion) {
    // The reply may arrive after the bar has been destroyed, hence the guarded pointer.
    QPointer<MainTopView> self(this);
    ActivityRequests::load([self, completion](std::shared_ptr<CustomActivityLoadModel> model) {
        if (!self)
            return;
        // A reply without a model hides the banner but leaves an already scheduled reload in
        // place. A model without a conf(), handled below, cancels that reload as well.
        if (!model) {
            self->setActivityLoadModel(nullptr);
            return;
        }
        self->invalidate(self->timer_);
        if (!model->conf()) {
            self->setActivityLoadModel(nullptr);
            return;
        }
        // The model has to be set before the completion runs, because the completion opens a
        // dialog that takes its data from activityLoadModel_. Setting it may already open the
        // automatic dialog, and openActivityAlert then ignores the second request.
        self->setActivityLoadModel(model);
        self->startActivityTimer();
        if (completion)
            completion();
    });
}

// The activity reloads 121 s after each load that brought one, from one timer that wakes nothing
// in between.
void MainTopView::startActivityTimer() {
    // Replaces any pending reload, so loads started by a click or a notification push the next one
    // back instead of adding a second timer.
    invalidate(timer_);
    timer_ = Scheduler::shared().after(activityReloadSeconds, this, [this] {
        // The id is cleared before loading, so a timer that has fired is not taken for a pending
        // one.
        invalidate(timer_);
        updataActivity();
    });
}

void MainTopView::setActivityLoadModel(std::shared_ptr<CustomActivityLoadModel> model) {
    activityLoadModel_ = std::move(model);
    activityLoadModelDidSet();
}

void MainTopView::showFace(BaseView* face) {
    for (BaseView* each : {activityFristView_, activityLastView_, activitySucessView_})
        each->setVisible(each == face);
}

// Chooses what the banner shows, in this order: nothing without a running schedule, the first face
// until both dialog flags are stored, then claimed or progress according to the user's join
// record. The background is picked last because it depends on the face that results.
void MainTopView::activityLoadModelDidSet() {
    const auto schedule = activityLoadModel_ ? activityLoadModel_->inviteSchedule() : nullptr;
    // A schedule without an end time counts as running, and so does one that ends in this very
    // second.
    if (!schedule || (schedule->endTs && *schedule->endTs < WallClock::now())) {
        activityView_->hide();
        invalidate(timerProps_);
    } else {
        activityView_->show();
        // One flag is not enough: after the automatic dialog is dismissed, the first face stays
        // until a dialog opened by a click has been dismissed too.
        if (!isFlagSet(autoOpenedFlag) || !isFlagSet(clickOpenedFlag)) {
            showFace(activityFristView_);
            invalidate(timerProps_);
            if (!isFlagSet(autoOpenedFlag))
                showActivityAlert();
        } else {
            activityFristView_->hide();
            const auto conf = activityLoadModel_->conf(*schedule->type);
            const auto join = conf ? activityLoadModel_->joinRecord(*conf) : nullptr;
            if (join && join->total == 1)
                showClaimed(*join);
            else if (join)
                showProgress(*join);
        }
    }
    // isHidden reports the face's own setting, whereas isVisible would also be false while a
    // parent or the window is not showing.
    const bool claimedFace = !activitySucessView_->isHidden();
    activityBgImageView_->setImageNamed(claimedFace ? "main_activityTopBg1_icon" : "main_activityTopBg_icon");
    activityBgWidth_->setConstant(claimedFace ? 195 : 228);
}

// Needs property 61 with a value of at least 1, and property 9001, whose value is used as the
// expiry time. If either is missing the whole banner is hidden.
void MainTopView::showClaimed(const ActivityLoadItemJoinInfoModel& join) {
    activityLastView_->hide();
    invalidate(timerProps_);
    const auto count = join.prop(61);
    const auto expiry = join.prop(9001);
    if (!count || !count->value || *count->value < 1 || !expiry || !expiry->value) {
        activityView_->hide();
        return;
    }
    checkRewardExpiry(*expiry->value);
    // If the reward has just been found expired, activityView_ is hidden, and showing this child
    // does not bring it back.
    activitySucessView_->show();
}

// Fills the dots from the number of invited users, taking missing data as 0. With 2 invited, the
// first two dots are selected and the first segment shows; the second segment needs 3. More than 3
// looks the same as 3.
void MainTopView::showProgress(const ActivityLoadItemJoinInfoModel& join) {
    activityLastView_->show();
    activitySucessView_->hide();
    invalidate(timerProps_);
    const auto values = join.extendValues();
    const qsizetype invited = values && values->inviteUsers ? values->inviteUsers->size() : 0;
    const QList<ImageView*> dots = selfCodeImageViews();
    for (int i = 0; i < 3; ++i)
        dots[i]->setImageNamed(invited > i ? "main_activitSelect_icon" : "main_activitUnSelect_icon1");
    selfCodeLineView1_->setVisible(invited >= 2);
    selfCodeLineView2_->setVisible(invited >= 3);
}

void MainTopView::checkRewardExpiry(qint64 expiry) {
    const qint64 now = WallClock::now();
    // The expiry second itself already counts as expired. With an expiry of 1000 and a current
    // time of 940, the count-down starts at 60.
    if (now >= expiry) {
        invalidate(timerProps_);
        activityView_->hide();
        return;
    }
    startExpiryCountdown(expiry - now);
}

// Counts its own ticks and does not read the clock again. Starting at 2 it shows 2 at once, then 1
// and 0 on the next ticks, and the tick after that hides the banner.
void MainTopView::startExpiryCountdown(qint64 seconds) {
    // Held through a shared pointer so that the callback can change the count and keep it from one
    // tick to the next.
    auto left = std::make_shared<qint64>(seconds);
    showExpiryText(*left);
    invalidate(timerProps_);
    timerProps_ = Scheduler::shared().every(1.0, this, [this, left] {
        if (*left < 1) {
            invalidate(timerProps_);
            activityView_->hide();
            return;
        }
        showExpiryText(--*left);
    });
}

// Each unit is what remains after the larger one: 90061 seconds are 1 day, 1 hour, 1 minute and 1
// second, shown as "01:01:01:01". Padding never shortens a number, so 100 days take three digits.
QString MainTopView::expiryText(qint64 seconds) {
    const auto part = [](qint64 value) { return QString::number(value).rightJustified(2, '0'); };
    return "Expire in  " + part(seconds / 86400) + ":" + part(seconds % 86400 / 3600) + ":" +
           part(seconds % 3600 / 60) + ":" + part(seconds % 60);
}

void MainTopView::showExpiryText(qint64 seconds) {
    activitySucessTextField_->setText(expiryText(seconds));
    setNeedsLayout(activitySucessTextField_);
}

// While a dialog is open, no further one opens over it: it would only be a second copy of the
// same activity.
void MainTopView::openActivityAlert(bool byClick) {
    if (activityAlert_ && activityAlert_->isShown())
        return;
    auto* alert = make<ActivityAlertView>();
    activityAlert_ = alert;
    // The dialog gets the bar's current model before it is shown.
    alert->setActivityLoadModel(activityLoadModel_);
    QPointer<MainTopView> self(this);
    alert->clickTouchMissClosure = [self, alert = QPointer<ActivityAlertView>(alert), byClick] {
        // The uid is read on dismissal, not on opening, so the flag goes to whoever is signed in
        // then. Without a uid nothing is stored and the banner is not redrawn.
        const QString uid = currentUid();
        if (uid.isEmpty())
            return;
        // The flag must be stored before the model is set below. That setter reads the flags, and
        // with the automatic one still missing it would ask for the dialog again.
        UserDefaults::standard().setString(uid + (byClick ? clickOpenedFlag : autoOpenedFlag),
                                           byClick ? "userActivityKeyClick" : "userActivityValues");
        if (self && alert)
            self->setActivityLoadModel(alert->activityLoadModel());
    };
    alert->show();
}

// Blocks repeated clicks for one second. The button comes back on a timer of its own, whether or
// not the load has answered.
void MainTopView::activityBannerClicked() {
    activityBtn_->setEnabled(false);
    QPointer<MainTopView> self(this);
    loadActivity([self] {
        if (self)
            self->showActivityAlertByClick();
    });
    Scheduler::shared().after(1.0, this, [this] { activityBtn_->setEnabled(true); });
}
