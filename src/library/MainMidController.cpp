#include "MainMidController.h"

#include "Anchors.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "Label.h"
#include "Toast.h"
#include "UpdateManager.h"
#include "ZVRtvcManager.h"

template <class T>
T* MainMidController::tabView(QPointer<T>& view) {
    if (!view) {
        view = make<T>();
        view->hide();
        baseView()->addSubview(view);
        Anchors(view).edges();
    }
    return view;
}

BaseView* MainMidController::soundLibraryView() {
    if (!soundLibraryView_) {
        tabView(soundLibraryView_);
        soundLibraryView_->setLayerBackgroundColor(hexColor("#F7F8FA"));
        auto* title = new Label("Voice library");
        title->setFont(Font::medium(14));
        title->setTextColor(hexColor("#94919E"));
        soundLibraryView_->addSubview(title);
        Anchors(title).center();
    }
    return soundLibraryView_;
}
AudioSetupView* MainMidController::audioSetupView() { return tabView(audioSetupView_); }
MyAccountView* MainMidController::myAccountView() { return tabView(myAccountView_); }
PurchaseRecordView* MainMidController::purchaseRecordView() { return tabView(purchaseRecordView_); }

void MainMidController::setupUI() {
    baseView()->setLayerBackgroundColor(hexColor("#F7F8FA"));
    currentTypeDidSet();
}

void MainMidController::currentTypeDidSet() {
    soundLibraryView()->setHidden(currentType != TabSelectType::SoundLibrary);
    audioSetupView()->setHidden(currentType != TabSelectType::AudioSetup);
    myAccountView()->setHidden(currentType != TabSelectType::MyAccount);
    purchaseRecordView()->setHidden(currentType != TabSelectType::PurchaseRecord);
    if (currentType == TabSelectType::PurchaseRecord)
        purchaseRecordView()->getBuyedSpeakers();
}

void MainMidController::setupData() {
    UpdateManager::shared().checkVersion();
    QPointer<MainMidController> self(this);
    UpdateManager::shared().clickReloadClosure = [self] {
        if (self)
            self->startEngine();
    };
}

void MainMidController::startEngine() {
    if (engineStarted_)
        return;
    engineStarted_ = true;
    const auto user = AuthManager::shared().userModel();
    if (!user || !user->sdkraToken) {
        Toast::show("sdkraToken不存在");
        return;
    }
    ZVRtvcManager::shared().login(*user->sdkraToken, [] {}, [](const QString& message) { Toast::show(message); });
}
