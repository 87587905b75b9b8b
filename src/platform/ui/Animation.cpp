/*
 * Runs time-based animations on the shared Scheduler and shapes their progress with Bézier curves.
 * Animator::run() records each animation in a map under its id and starts a repeating timer, whose
 * callback looks the record up again on every frame. Finishing or cancelling removes the record.
 */
#include "Animation.h"

#include "Scheduler.h"

#include <QPointer>
#include <cmath>
#include <map>
#include <memory>

namespace {
struct Bezier {
    double x1, y1, x2, y2;
    // One coordinate of the curve; the start point is 0 and the end point 1, so only t * t * t
    // remains of the end terms.
    static double at(double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    }
    // Finds the parameter whose x matches by bisection, then returns its y. This relies on x
    // rising with t, as it does for control points within 0..1.
    double solve(double x) const {
        double lo = 0, hi = 1, t = x;
        for (int i = 0; i < 40; ++i) {
            t = (lo + hi) / 2;
            if (at(x1, x2, t) < x)
                lo = t;
            else
                hi = t;
        }
        return at(y1, y2, t);
    }
};

struct Running {
    Scheduler::TimerId timer = 0;
    double start = 0;
    double duration = 0;
    TimingFunction curve = TimingFunction::Linear;
    std::function<void(double)> step;
    std::function<void()> done;
};

std::map<Animator::Id, std::shared_ptr<Running>>& running() {
    static std::map<Animator::Id, std::shared_ptr<Running>> map;
    return map;
}
// Starts at 1, so 0 can mean no animation and cancel(0) does nothing.
Animator::Id nextId = 1;
}  // namespace

double applyTiming(TimingFunction curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
    case TimingFunction::Linear: return t;
    case TimingFunction::EaseIn: return Bezier{0.42, 0, 1, 1}.solve(t);
    case TimingFunction::EaseOut: return Bezier{0, 0, 0.58, 1}.solve(t);
    case TimingFunction::EaseInEaseOut: return Bezier{0.42, 0, 0.58, 1}.solve(t);
    case TimingFunction::Default: return Bezier{0.25, 0.1, 0.25, 1}.solve(t);
    }
    return t;
}

Animator::Id Animator::run(QObject* context, double duration, TimingFunction curve,
                           std::function<void(double)> step, std::function<void()> done) {
    // Both callbacks run before run() returns here, and no record is made.
    if (duration <= 0) {
        step(1.0);
        if (done)
            done();
        return 0;
    }
    const Id id = nextId++;
    auto anim = std::make_shared<Running>();
    anim->start = Scheduler::shared().now();
    anim->duration = duration;
    anim->curve = curve;
    anim->step = std::move(step);
    anim->done = std::move(done);
    running()[id] = anim;
    anim->timer = Scheduler::shared().every(frameInterval, context, [id] {
        auto it = running().find(id);
        if (it == running().end())
            return;
        // This copy keeps the record alive after the erase below, while its callbacks run.
        auto a = it->second;
        // Progress follows the clock, not a frame count: 0.1 s into 0.25 s gives 0.4, however many
        // frames ran.
        const double t = (Scheduler::shared().now() - a->start) / a->duration;
        if (t >= 1.0 - 1e-9) {
            // Removed before the callbacks, so they may start new animations or cancel this id
            // without effect.
            Scheduler::shared().cancel(a->timer);
            running().erase(id);
            a->step(1.0);
            if (a->done)
                a->done();
        } else {
            a->step(applyTiming(a->curve, t));
        }
    });
    return id;
}

void Animator::cancel(Id id) {
    auto it = running().find(id);
    if (it == running().end())
        return;
    Scheduler::shared().cancel(it->second->timer);
    running().erase(it);
}

bool Animator::isRunning(Id id) {
    auto it = running().find(id);
    return it != running().end() && Scheduler::shared().isScheduled(it->second->timer);
}
