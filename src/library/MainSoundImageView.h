#pragma once
// A voice's cover in the voice grid. While the pointer is over a voice of the weekly free
// offer (free, not custom, not bought) it shows the ring and a badge: "Permanent-Unlock" when
// the voice is for sale, whose click opens the purchase dialog, else "Unavailable".

#include "SpeakerCoverView.h"

class MainSoundImageView : public SpeakerCoverView {
    Q_OBJECT
public:
    using SpeakerCoverView::SpeakerCoverView;

    // Free, and custom and bought both present and 0.
    static bool isInFreeOffer(const SpeakersListModel& voice);

    void mouseEntered() override;

protected:
    void buyClicked() override;
};
