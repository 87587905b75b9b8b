#pragma once
// The SDK's sign-in state and voice catalogue. Main thread only.

#include "ZVRtvcModels.h"

#include <QString>

class ZVRtvcInfoManager {
public:
    static ZVRtvcInfoManager& shared();

    bool isLogin = false;   // set by the first successful sign-in; never reset
    int updateStatus = 0;
    QString Authorization;  // sent in every SDK request
    std::shared_ptr<ZVRtvcSpeakerListModel> speakerListModel;
    ZVRtvcSpeakerItemRef currSpeaker;  // the item whose style was last applied

    // Tests start from a clean state.
    void resetForTesting();
};
