#pragma once
// The main window's centre: shows one of the four tab views, chosen by `currentType`, and
// starts the session's engine work after the version check (signing the engine SDK in).

#include "AudioSetupView.h"
#include "BaseViewController.h"
#include "Models.h"
#include "MyAccountView.h"
#include "PurchaseRecordView.h"

#include <QPointer>

class MainMidController : public BaseViewController {
    Q_OBJECT
public:
    using BaseViewController::BaseViewController;

    TabSelectType currentType = TabSelectType::SoundLibrary;
    // Shows the view of `currentType` and hides the others; the purchase history reloads.
    void currentTypeDidSet();

    BaseView* soundLibraryView();
    AudioSetupView* audioSetupView();
    MyAccountView* myAccountView();
    PurchaseRecordView* purchaseRecordView();

    // After the version check: signs the engine SDK in with the user's sdkraToken.
    void startEngine();

protected:
    void setupUI() override;
    void setupData() override;

private:
    template <class T>
    T* tabView(QPointer<T>& view);
    QPointer<BaseView> soundLibraryView_;
    QPointer<AudioSetupView> audioSetupView_;
    QPointer<MyAccountView> myAccountView_;
    QPointer<PurchaseRecordView> purchaseRecordView_;
    bool engineStarted_ = false;
};
