/*
 * Shows the voice's purchase dialog from the user-info callback, whose captured shared pointer
 * keeps the voice alive meanwhile.
 */
#include "VoicePurchase.h"

#include "AuthManager.h"
#include "MainSoundPayAlertView.h"

void VoicePurchase::open(const std::shared_ptr<SpeakersListModel>& voice) {
    AuthManager::shared().getUserInfo([voice] {
        auto* alert = make<MainSoundPayAlertView>();
        alert->model = voice;
        alert->modelDidSet();
        alert->show();
    });
}
