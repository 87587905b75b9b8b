#pragma once
// A short message in a dark rounded box, centred over the application's window for 2 s.
//
//   Toast::show(tr("Automatic calibration successful"));   // from any thread

#include "Label.h"
#include "View.h"

#include "Scheduler.h"

#include <QPointer>

class Toast {
public:
    static Toast& shared();

    // Any thread: queues showNow on the main queue.
    static void show(const QString& message);
    static void showNow(const QString& message);
    static constexpr double duration = 2.0;

    // Main thread. Shows the message for `seconds`; a newer message replaces the text and
    // takes over the removal, so an older toast's timer never removes a newer one.
    void showMessage(const QString& message, double seconds);
    void hide();

    Label* msgLabel();
    View* popWindow();

private:
    Toast() = default;
    QPointer<Label> msgLabel_;
    QPointer<View> popWindow_;
    Scheduler::TimerId hideTimer_ = 0;
};
