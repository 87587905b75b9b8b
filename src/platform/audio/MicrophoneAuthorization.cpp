/*
 * Answers from one atomic integer, where -1 means that no fake is set and access counts as
 * authorised; request() calls back before it returns.
 */
#include "MicrophoneAuthorization.h"

#include <atomic>

namespace {
std::atomic<int> fake{-1};
}

namespace MicrophoneAuthorization {
Status status() {
    const int f = fake.load();
    return f < 0 ? Status::Authorized : static_cast<Status>(f);
}

void request(const std::function<void(bool)>& done) {
    if (done)
        done(status() == Status::Authorized);
}

void setFakeStatus(std::optional<Status> status) { fake = status ? static_cast<int>(*status) : -1; }
}  // namespace MicrophoneAuthorization
