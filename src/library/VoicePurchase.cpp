#include "VoicePurchase.h"

#include "AuthManager.h"

namespace {
VoicePurchase::Presenter& presenter() {
    static VoicePurchase::Presenter present;
    return present;
}
}  // namespace

void VoicePurchase::setPresenter(Presenter present) { presenter() = std::move(present); }

void VoicePurchase::open(const std::shared_ptr<SpeakersListModel>& voice) {
    AuthManager::shared().getUserInfo([voice] {
        if (presenter())
            presenter()(voice);
    });
}
