/*
 * Holds the bar's views and the state behind its activity banner. A load delivers a model to
 * setActivityLoadModel, which stores it and redraws the banner from it, choosing a face and
 * sometimes opening the dialog. Two timers run beside this: one reloads the activity, the other
 * counts down a claimed reward. The dialog hands its model back through the same setter when it is
 * dismissed, so the banner is redrawn from one place.
 */
#pragma once
// The main window's top bar: logo and beta badge, the invite-activity banner with its
// count-downs, the supported-applications link, the token balance with its "+", the community
// link and the user's avatar, which opens the account popover.

#include "ActivityAlertView.h"
#include "ActivityModels.h"
#include "Anchors.h"
#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "Scheduler.h"
#include "TopBarControls.h"

#include <QPointer>
#include <functional>

class MainTopView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    // Ends the notification registrations and both timers.
    ~MainTopView() override;
    void setupUI() override;

    // Where the two links lead.
    static QString supportedAppsURL();
    static QString communityURL();

    // The balance query; a reply with a model sets the text.
    void reloadMb();
    void updataUserInfo();
    // A new instance of the dialog, shown over the window.
    template <class T>
    void showAlert() { make<T>()->show(); }

    // The activity banner.
    const std::shared_ptr<CustomActivityLoadModel>& activityLoadModel() const { return activityLoadModel_; }
    // Redraws on each call, even for the same model, because the stored per-user flags may have
    // changed meanwhile. Null hides the banner.
    void setActivityLoadModel(std::shared_ptr<CustomActivityLoadModel> model);
    void updataActivity() { loadActivity(); }
    // The completion runs only after a model with a conf() has been set. It is dropped when the
    // load fails or the view is gone by then.
    void loadActivity(std::function<void()> completion = {});
    // Reloads first and opens the dialog from the completion, so a failed load opens nothing.
    void activityBannerClicked();
    // The two variants show the same dialog and differ in which per-user flag its dismissal
    // stores.
    void showActivityAlert() { openActivityAlert(false); }
    void showActivityAlertByClick() { openActivityAlert(true); }
    // "Expire in  DD:HH:MM:SS"
    static QString expiryText(qint64 seconds);
    ActivityAlertView* activityAlert() const { return activityAlert_; }
    // True from a successful load until the timer fires or is cancelled.
    bool isReloadScheduled() const { return timer_ && Scheduler::shared().isScheduled(timer_); }
    bool isExpiryCountdownRunning() const { return timerProps_ && Scheduler::shared().isScheduled(timerProps_); }
    static constexpr double activityReloadSeconds = 121;

    ImageView* imageView() const { return imageView_; }
    ImageView* betaImageView() const { return betaImageView_; }
    BaseMouseBtn* qqBtn() const { return qqBtn_; }
    ImageView* headerImageView() const { return headerImageView_; }
    Button* userBtn() const { return userBtn_; }
    BaseView* mbView() const { return mbView_; }
    ImageView* mbImageView() const { return mbImageView_; }
    MbAddMouseView* mbAddMouseView() const { return mbAddMouseView_; }
    Label* priceTextField() const { return priceTextField_; }
    ImageView* guideImageView() const { return guideImageView_; }
    Button* guideBtn() const { return guideBtn_; }

    BaseView* activityView() const { return activityView_; }
    ImageView* activityBgImageView() const { return activityBgImageView_; }
    BaseView* activityFristView() const { return activityFristView_; }
    BaseView* activityLastView() const { return activityLastView_; }
    BaseView* activitySucessView() const { return activitySucessView_; }
    Button* activityBtn() const { return activityBtn_; }
    Label* activityGiftTextField() const { return activityGiftTextField_; }
    // In order from left to right, which showProgress relies on when it fills them by index.
    QList<ImageView*> selfCodeImageViews() const { return {selfCodeImageView1_, selfCodeImageView2_, selfCodeImageView3_}; }
    BaseView* selfCodeLineView1() const { return selfCodeLineView1_; }
    BaseView* selfCodeLineView2() const { return selfCodeLineView2_; }
    Label* activitySucessTextField() const { return activitySucessTextField_; }

private:
    static ImageView* filledImage(const QString& name = QString());  // scaled to fill its frame
    static BaseView* colorView(const QString& hex);
    void setupSubviews();
    void setupActivityView();
    void loadAvatar();
    // Also resizes the capsule, so the label's text should not be set directly.
    void setBalanceText(const QString& text);

    void activityLoadModelDidSet();
    // Shows the given face and hides the other two.
    void showFace(BaseView* face);
    void showProgress(const ActivityLoadItemJoinInfoModel& join);
    void showClaimed(const ActivityLoadItemJoinInfoModel& join);
    void openActivityAlert(bool byClick);
    void startActivityTimer();
    // Takes a point in time in seconds, on the same clock as WallClock::now(), whereas
    // startExpiryCountdown takes the seconds left.
    void checkRewardExpiry(qint64 expiry);
    void startExpiryCountdown(qint64 seconds);
    void showExpiryText(qint64 seconds);
    // Takes the id by reference so that it can reset the field itself to 0.
    void invalidate(Scheduler::TimerId& timer);

    // Null until a load succeeds, and again after one that brings no usable activity.
    std::shared_ptr<CustomActivityLoadModel> activityLoadModel_;
    // The pending activity reload; 0 means none.
    Scheduler::TimerId timer_ = 0;
    // The reward's one-second count-down; 0 means none. It belongs to the claimed face, so the
    // code that switches to another face or hides the banner cancels it.
    Scheduler::TimerId timerProps_ = 0;
    // Clears itself when the dialog is destroyed, so a closed dialog never blocks the next one.
    QPointer<ActivityAlertView> activityAlert_;

    ImageView* imageView_ = nullptr;
    ImageView* betaImageView_ = nullptr;
    BaseView* line_ = nullptr;
    BaseView* line1_ = nullptr;
    BaseView* menuView_ = nullptr;
    BaseMouseBtn* qqBtn_ = nullptr;
    ImageView* headerImageView_ = nullptr;
    Button* userBtn_ = nullptr;
    BaseView* mbView_ = nullptr;
    // Kept so that the width can change with the balance text.
    ConstraintRef mbWidth_;
    ImageView* mbImageView_ = nullptr;
    MbAddMouseView* mbAddMouseView_ = nullptr;
    Label* priceTextField_ = nullptr;
    ImageView* guideImageView_ = nullptr;
    Button* guideBtn_ = nullptr;

    BaseView* activityView_ = nullptr;
    ImageView* activityBgImageView_ = nullptr;
    // Switches between 228 and the 195 of the claimed face.
    ConstraintRef activityBgWidth_;
    BaseView* activityFristView_ = nullptr;
    BaseView* activityLastView_ = nullptr;
    BaseView* activitySucessView_ = nullptr;
    Button* activityBtn_ = nullptr;
    ImageView* activityGiftImageView_ = nullptr;
    Label* activityGiftTextField_ = nullptr;
    BaseView* selfCodeLineView_ = nullptr;
    BaseView* selfCodeLineView1_ = nullptr;
    BaseView* selfCodeLineView2_ = nullptr;
    ImageView* selfCodeImageView1_ = nullptr;
    ImageView* selfCodeImageView2_ = nullptr;
    ImageView* selfCodeImageView3_ = nullptr;
    ImageView* activitySucessImageView_ = nullptr;
    Label* activitySucessTextField_ = nullptr;
};
