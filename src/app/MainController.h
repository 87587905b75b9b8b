#pragma once
// The main window's content: top bar, left navigation, centre (the current tab) and bottom
// bar. Switches the tab when a left row is chosen or another view asks for a tab by
// notification, and animates the left panel between 189 and 77 points.

#include "Anchors.h"
#include "BaseViewController.h"
#include "MainBottomView.h"
#include "MainLeftController.h"
#include "MainMidController.h"
#include "MainTopView.h"
#include "Models.h"

class MainController : public BaseViewController {
    Q_OBJECT
public:
    using BaseViewController::BaseViewController;
    ~MainController() override;

    static constexpr double openWidth = 189;
    static constexpr double closedWidth = 77;
    static constexpr double panelAnimationDuration = 0.25;

    MainTopView* topView();
    MainLeftController* mainLeftController();
    MainMidController* mainMidController();
    MainBottomView* bottomView();
    ConstraintRef leftConstraintWidth() const { return leftConstraintWidth_; }

    void leftTabChanged(TabSelectType tab);
    void setLeftPanelOpen(bool open);
    void selectSoundLibraryClick() { selectTab(TabSelectType::SoundLibrary); }
    void selectSettingClick() { selectTab(TabSelectType::AudioSetup); }
    void selectMyAccountClick() { selectTab(TabSelectType::MyAccount); }
    void selectPurchaseRecordClick() { selectTab(TabSelectType::PurchaseRecord); }

protected:
    void setupUI() override;

private:
    void setupChildren();
    void selectTab(TabSelectType tab);

    MainTopView* topView_ = nullptr;
    MainLeftController* mainLeftController_ = nullptr;
    MainMidController* mainMidController_ = nullptr;
    MainBottomView* bottomView_ = nullptr;
    ConstraintRef leftConstraintWidth_;
};
