#pragma once
// Microphone access. Linux sound servers grant every application the microphone, so the
// answer is always "authorised"; tests replace the answer to reach the other paths.

#include <functional>
#include <optional>

namespace MicrophoneAuthorization {
enum class Status { NotDetermined, Denied, Authorized };

Status status();
// Calls `done` with whether access is granted (at once: there is nothing to ask).
void request(const std::function<void(bool granted)>& done);

// Tests: a fixed answer, or nullopt for the real one.
void setFakeStatus(std::optional<Status> status);
}  // namespace MicrophoneAuthorization
