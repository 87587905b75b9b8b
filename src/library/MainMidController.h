#pragma once
// The main window's centre: shows one of the four tab views, chosen by `currentType`, and runs
// the main window's start sequence: version check, engine-SDK sign-in with the voice changer
// and monitor switched on, the download of missing voice files, the seven-day sign-in check
// and the first speaker-list load, which picks a voice by itself.

#include "AudioSetupView.h"
#include "BaseViewController.h"
#include "MainCenterViewModel.h"
#include "MainMidSoundLibraryView.h"
#include "Models.h"
#include "MyAccountView.h"
#include "PurchaseRecordView.h"

#include <QPointer>
#include <functional>

class MainMidController : public BaseViewController, public MainCenterViewModelDelegate {
    Q_OBJECT
public:
    explicit MainMidController(QObject* parent = nullptr, VoiceControl control = {})
        : BaseViewController(parent), control_(control) {}
    ~MainMidController() override;

    MainCenterViewModel* viewModel();
    TabSelectType currentType = TabSelectType::SoundLibrary;
    // Shows the view of `currentType` and hides the others; the purchase history reloads.
    void currentTypeDidSet();

    MainMidSoundLibraryView* soundLibraryView() override;
    AudioSetupView* audioSetupView();
    MyAccountView* myAccountView();
    PurchaseRecordView* purchaseRecordView();

    // After the version check: signs the engine SDK in and switches voice changer and monitor on.
    void startEngine();
    // Runs once the start sequence has switched the monitor on, which posts nothing of its own.
    std::function<void()> clickAuricularReturnClosure;
    void engineLoginSucceeded();
    void starEngineSucess();
    void buySpeakerSucess();

protected:
    void setupUI() override;
    void setupLayout() override;
    void setupData() override;

private:
    template <class T>
    T* tabView(QPointer<T>& view);

    VoiceControl control_;
    QPointer<MainCenterViewModel> viewModel_;
    QPointer<MainMidSoundLibraryView> soundLibraryView_;
    QPointer<AudioSetupView> audioSetupView_;
    QPointer<MyAccountView> myAccountView_;
    QPointer<PurchaseRecordView> purchaseRecordView_;
};
