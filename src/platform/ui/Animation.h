#pragma once
// Property animations driven by the shared Scheduler, so tests step them on the virtual clock.

#include <QObject>
#include <functional>

enum class TimingFunction { Default, Linear, EaseIn, EaseOut, EaseInEaseOut };

// The timing curves as cubic Béziers through (0,0) and (1,1); t and the result in 0..1.
double applyTiming(TimingFunction curve, double t);

class Animator {
public:
    using Id = quint64;
    static constexpr double frameInterval = 1.0 / 60.0;

    // Calls step(progress) with the eased progress on every frame until duration has passed
    // (the last call is step(1)), then done. A zero duration steps to 1 at once. Nothing runs
    // once `context` is destroyed.
    static Id run(QObject* context, double duration, TimingFunction curve,
                  std::function<void(double)> step, std::function<void()> done = {});
    // Stops an animation where it is; its completion does not run.
    static void cancel(Id id);
    static bool isRunning(Id id);
};

// Linear interpolation helpers for animated values.
inline double lerp(double from, double to, double t) { return from + (to - from) * t; }
