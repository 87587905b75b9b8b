#pragma once
// Counts outstanding members; its notification runs on the main queue once all have left.

#include <functional>
#include <memory>

class DispatchGroup {
public:
    DispatchGroup();
    void enter();
    void leave();
    // Runs once the count reaches zero (at once, queued, when it already is).
    void notify(std::function<void()> work);

private:
    struct State;
    std::shared_ptr<State> state_;
};
