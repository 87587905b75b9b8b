/*
 * The hover badge and the purchase click apply the same offer and sale tests, so a voice whose
 * badge reads "Unavailable" opens no dialog when it is clicked.
 */
#include "MainSoundImageView.h"

#include "VoicePurchase.h"

bool MainSoundImageView::isInFreeOffer(const SpeakersListModel& voice) {
    return voice.isFree == 1 && voice.isCustom == 0 && voice.isBuyed == 0;
}

void MainSoundImageView::mouseEntered() {
    if (!model || !isInFreeOffer(*model))
        return;
    if (VoicePurchase::isForSale(*model))
        showBadge("Permanent-Unlock", "#4D58FE");
    else
        showBadge("Unavailable", "#969ACF");
}

void MainSoundImageView::buyClicked() {
    if (model && isInFreeOffer(*model) && VoicePurchase::isForSale(*model))
        VoicePurchase::open(model);
}
