#pragma once
// The invite-activity dialog: holds the activity reply it shows, verifies a friend's code,
// reloads the activity after a join and claims the reward. Its content is kept small: a code
// field with its "Verify" button and the verification result line.

#include "ActivityModels.h"
#include "BaseContentAlertView.h"
#include "ImageView.h"
#include "Label.h"
#include "TextField.h"

class ActivityAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    const std::shared_ptr<CustomActivityLoadModel>& activityLoadModel() const { return activityLoadModel_; }
    // Stores the reply and runs activityLoadModelDidSet.
    void setActivityLoadModel(std::shared_ptr<CustomActivityLoadModel> model);

    // The friend's code already verified; empty when none.
    QString parentCode() const { return parentCode_; }

    TextField* codeTextField();
    Button* verifyBtn();
    ImageView* statusCodeImageView();
    Label* statusCodeTextField();

    void aiActivityJoin();
    void aiActivityLoad();
    void aiActivityRedeem();

protected:
    void setupContent() override;

private:
    void activityLoadModelDidSet();
    void showStatus(bool success, const QString& text);

    std::shared_ptr<CustomActivityLoadModel> activityLoadModel_;
    QString parentCode_;
    Label* titleLabel_ = nullptr;
    Button* closeBtn_ = nullptr;
    TextField* codeTextField_ = nullptr;
    Button* verifyBtn_ = nullptr;
    ImageView* statusCodeImageView_ = nullptr;
    Label* statusCodeTextField_ = nullptr;
};
