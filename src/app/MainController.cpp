/*
 * Assembles the main window's parts, each made on first request, and passes events between them. A
 * click in the left list reaches the centre through a closure, while a notification goes through
 * selectTab, which also moves the list's highlight. The left panel's open state is just the
 * constant of one width constraint; the centre's leading edge is tied to the panel, so it follows
 * the animation.
 */
#include "MainController.h"

#include "NotificationCenter.h"

#include <QPointer>

MainController::~MainController() {
    // The observers capture this, so they have to go with it; a later notification would otherwise
    // call into a destroyed object.
    NotificationCenter::defaultCenter().removeObserver(this);
}

MainTopView* MainController::topView() {
    if (!topView_)
        topView_ = make<MainTopView>();
    return topView_;
}

MainLeftController* MainController::mainLeftController() {
    if (!mainLeftController_) {
        mainLeftController_ = new MainLeftController(this);
        // Qt clears this guarded pointer when the controller is destroyed, so a closure called
        // after that does nothing.
        QPointer<MainController> self(this);
        mainLeftController_->clickTouchClosure = [self](TabSelectType tab) {
            if (self)
                self->leftTabChanged(tab);
        };
        mainLeftController_->clickOpenClosure = [self](bool open) {
            if (self)
                self->setLeftPanelOpen(open);
        };
    }
    return mainLeftController_;
}

MainMidController* MainController::mainMidController() {
    if (!mainMidController_) {
        mainMidController_ = new MainMidController(this);
        // The bar copied the switches when it was made; the start sequence may switch the
        // monitor on afterwards (after a sign-out with it off).
        QPointer<MainController> self(this);
        mainMidController_->clickAuricularReturnClosure = [self] {
            if (self)
                self->bottomView()->showSwitches();
        };
    }
    return mainMidController_;
}

MainBottomView* MainController::bottomView() {
    if (!bottomView_)
        bottomView_ = make<MainBottomView>();
    return bottomView_;
}

void MainController::setupUI() {
    baseView()->addSubview(topView());
    Anchors(topView()).leading().trailing().top(nullptr, 20).height(55);
    setupChildren();
}

void MainController::setupChildren() {
    View* root = baseView();
    QWidget* left = mainLeftController()->view();
    QWidget* mid = mainMidController()->view();
    root->addSubviews({left, mid, bottomView()});

    Anchors leftAnchors(left);
    // The panel stops 58 points above the root's bottom edge, which is the height of the bottom
    // bar. The centre runs down to the edge itself and shares that strip with the bar.
    leftAnchors.leading().top(bottomOf(topView()), 16).bottom(nullptr, -58);
    leftConstraintWidth_ = leftAnchors.widthC(openWidth);
    Anchors(mid).top(bottomOf(topView())).leading(trailingOf(left)).trailing().bottom();
    Anchors(bottomView()).leading().trailing().bottom().height(58);

    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, "SelectSoundLibrary", [this](const QVariant&) { selectSoundLibraryClick(); });
    center.addObserver(this, "SelectSetting", [this](const QVariant&) { selectSettingClick(); });
    center.addObserver(this, "SelectMyAccount", [this](const QVariant&) { selectMyAccountClick(); });
    center.addObserver(this, "SelectPurchaseRecord", [this](const QVariant&) { selectPurchaseRecordClick(); });
}

void MainController::leftTabChanged(TabSelectType tab) {
    // The field is set before the DidSet call, which takes no argument and so depends on the value
    // being there.
    mainMidController()->currentType = tab;
    mainMidController()->currentTypeDidSet();
}

void MainController::selectTab(TabSelectType tab) {
    leftTabChanged(tab);
    // Rows are taken by reference, so the change reaches the list's data. Separators are skipped,
    // and a tab without a row of its own leaves the tab rows unselected.
    for (MainLeftModel& row : mainLeftController()->viewModel().dataSource) {
        if (row.type == 0)
            row.isSelect = row.typeTab == tab;
    }
    mainLeftController()->tableView()->reloadData();
}

void MainController::setLeftPanelOpen(bool open) {
    // The constraint exists only once setupChildren has run; an earlier request is dropped.
    if (!leftConstraintWidth_)
        return;
    // Closing gives the centre 189 - 77 = 112 more points of width.
    leftConstraintWidth_->animateConstant(open ? openWidth : closedWidth, panelAnimationDuration);
}
