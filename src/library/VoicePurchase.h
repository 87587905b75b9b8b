#pragma once
// The library's way into the token store's voice purchase dialog (from a voice card or a
// blind-box tile): the signed-in user's information is refreshed first, and the dialog opens
// only once that refresh has succeeded.

#include "Models.h"

#include <memory>

namespace VoicePurchase {
// A voice that can be bought: a shop id of at least 1.
inline bool isForSale(const SpeakersListModel& voice) { return voice.shopId.value_or(0) >= 1; }

// Refreshes the user's information, then shows the purchase dialog for the voice.
void open(const std::shared_ptr<SpeakersListModel>& voice);
}  // namespace VoicePurchase
