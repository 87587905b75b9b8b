/*
 * Keeps the one shared instance and resets it by assigning a fresh object over it, so references
 * already taken from shared() stay valid.
 */
#include "ZVRtvcInfoManager.h"

ZVRtvcInfoManager& ZVRtvcInfoManager::shared() {
    static ZVRtvcInfoManager instance;
    return instance;
}

void ZVRtvcInfoManager::resetForTesting() { *this = ZVRtvcInfoManager(); }
