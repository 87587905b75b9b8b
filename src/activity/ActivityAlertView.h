/*
 * Keeps the dialog's state in five values (reply model, join record, two codes and status) and
 * builds its display from them. State comes in through setters that each run a private observer,
 * so callers change a value and leave the views alone. The public actions cover the requests, the
 * links and the input events; the private setup steps build the views that the accessors hand out.
 * Those view pointers are null until the setup code has assigned them, so read them only once the
 * content has been built.
 */
#pragma once
// The invite-activity dialog: the user's own code with its copy button, the three-step
// progress of invited friends, the field that verifies a friend's code, and one status button
// whose label and action follow the state of the event. Everything it shows is derived from
// the activity reply it is given (activityLoadModelDidSet and the observers after it).

#include "ActivityModels.h"
#include "BaseContentAlertView.h"
#include "ImageView.h"
#include "Label.h"
#include "TextField.h"

#include <optional>

// The dialog keeps this in an optional, so "no status yet" is a sixth case besides these values,
// and code that reads the status has to handle it.
enum class ActivityStatus { gameOver, share, haveReceive, receive, waitShare };

// The constructors are inherited and no body of this class runs in them: the fields get just their
// initialisers below, and building the views is left to setupContent.
class ActivityAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    // Each setter stores the value and runs its observer, also when the value is unchanged.
    const std::shared_ptr<CustomActivityLoadModel>& activityLoadModel() const { return activityLoadModel_; }
    // The pointer may be null: a caller that passes on what ActivityRequests::load delivers passes
    // null when the reply carried no object.
    void setActivityLoadModel(std::shared_ptr<CustomActivityLoadModel> model);
    const std::shared_ptr<ActivityLoadItemJoinInfoModel>& joinInfoModel() const { return joinInfoModel_; }
    void setJoinInfoModel(std::shared_ptr<ActivityLoadItemJoinInfoModel> model);
    // The friend's code already verified.
    const std::optional<QString>& parentCode() const { return parentCode_; }
    // Pass nullopt for "no verified code"; an empty string would count as a value that is present.
    void setParentCode(std::optional<QString> code);
    // Unlike the other state values this one has no public setter, so it can change only from
    // within the dialog.
    const std::optional<QString>& selfCode() const { return selfCode_; }
    std::optional<ActivityStatus> activityStatus() const { return activityStatus_; }
    void setActivityStatus(std::optional<ActivityStatus> status);

    // The text copied for sharing the own code.
    static QString shareText(const QString& code);
    // Static like shareText, so it can be used without a dialog and cannot depend on the state of
    // one.
    static QString communityURL();

    void aiActivityJoin();
    void aiActivityLoad();
    void aiActivityRedeem();
    void showRules();
    void openCommunityLink();
    void copyShareText();
    void statusBtnClicked();
    void codeTextChanged(const QString& text);

    Label* titleTextField() const { return titleTextField_; }
    Button* ruleBtn() const { return ruleBtn_; }
    Button* getCodeBtn() const { return getCodeBtn_; }
    ImageView* proImageView1() const { return proImageView1_; }
    Label* selfCodeTextField() const { return selfCodeTextField_; }
    Button* selfCodeBtn() const { return selfCodeBtn_; }
    BaseView* selfCodeLineView1() const { return selfCodeLineView1_; }
    BaseView* selfCodeLineView2() const { return selfCodeLineView2_; }
    // Steps count from 1, so step 1 reads dots_[0] and step 3 reads dots_[2]. The index is not
    // checked: a step outside 1 to 3 reads beyond the array.
    ImageView* selfCodeImageView(int step) const { return dots_[step - 1]; }
    ImageView* selfCodeStatusImageView() const { return selfCodeStatusImageView_; }
    ImageView* proImageView2() const { return proImageView2_; }
    TextField* codeTextField() const { return codeTextField_; }
    Button* verifyCodeBtn() const { return verifyCodeBtn_; }
    ImageView* statusCodeImageView() const { return statusCodeImageView_; }
    Label* statusCodeTextField() const { return statusCodeTextField_; }
    BaseView* statusView() const { return statusView_; }
    ImageView* statusImageView() const { return statusImageView_; }
    Label* statusTextField() const { return statusTextField_; }
    Button* statusBtn() const { return statusBtn_; }

protected:
    void setupContent() override;

private:
    void setupHeader();
    void setupProgress();
    void setupVerify();
    void setupStatus();
    // The setters run these observers. Assigning a field directly skips its observer and leaves
    // the views showing the old value, so go through the setter unless that is intended.
    void activityLoadModelDidSet();
    void joinInfoModelDidSet();
    void parentCodeDidSet();
    void activityStatusDidSet();
    void showVerifyResult(bool success, const QString& text);

    // Callers that share one load can hold the same model object, so treat it as read-only: a
    // change made through this pointer would show up for them too.
    std::shared_ptr<CustomActivityLoadModel> activityLoadModel_;
    std::shared_ptr<ActivityLoadItemJoinInfoModel> joinInfoModel_;
    std::optional<QString> parentCode_;
    std::optional<QString> selfCode_;
    std::optional<ActivityStatus> activityStatus_;

    ImageView* bgImageView_ = nullptr;
    BaseView* topView_ = nullptr;
    Label* titleTextField_ = nullptr;
    Label* timeTextField_ = nullptr;
    Button* ruleBtn_ = nullptr;
    BaseView* codeTipView_ = nullptr;
    ImageView* customTipImageView_ = nullptr;
    Label* customTipTextField_ = nullptr;
    Button* getCodeBtn_ = nullptr;
    ImageView* proImageView1_ = nullptr;
    Label* proTextField1_ = nullptr;
    Label* proTextField2_ = nullptr;
    Label* selfCodeTextField_ = nullptr;
    Button* selfCodeBtn_ = nullptr;
    BaseView* selfCodeView_ = nullptr;
    BaseView* selfCodeLineView_ = nullptr;
    BaseView* selfCodeLineView1_ = nullptr;
    BaseView* selfCodeLineView2_ = nullptr;
    ImageView* dots_[3] = {};
    ImageView* selfCodeStatusImageView_ = nullptr;
    ImageView* proImageView2_ = nullptr;
    Label* proTextField3_ = nullptr;
    BaseView* otherCodeView_ = nullptr;
    TextField* codeTextField_ = nullptr;
    Button* verifyCodeBtn_ = nullptr;
    ImageView* statusCodeImageView_ = nullptr;
    Label* statusCodeTextField_ = nullptr;
    BaseView* statusView_ = nullptr;
    ImageView* statusImageView_ = nullptr;
    Label* statusTextField_ = nullptr;
    Button* statusBtn_ = nullptr;
};
