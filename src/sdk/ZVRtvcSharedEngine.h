#pragma once
// The SDK's one engine instance, created on first use and kept for the life of the process.

#include "ZorvaneEngine.h"

#include <memory>

namespace ZVRtvcSharedEngine {
// Creates the engine when there is none yet (main thread).
ZorvaneEngine& get();
// The engine when it exists, else null. Lock-free: for the capture thread.
ZorvaneEngine* current() noexcept;
// Tests put a recording engine in place (nothing may be using the previous one).
void replaceForTesting(std::unique_ptr<ZorvaneEngine> engine);
}  // namespace ZVRtvcSharedEngine
