#pragma once
// The modal loading overlay: a spinner in a dark box over a clear layer that covers the
// application's window and swallows every click until hidden.
//
//   Loading::show();  …  Loading::shared().hide();   // both from any thread

#include "Button.h"
#include "ProgressIndicator.h"
#include "View.h"

#include <QPointer>

class Loading {
public:
    static Loading& shared();

    // Any thread: queues showNow on the main queue. The flag is not used.
    static void show(bool flag = false);
    static void showNow();
    // Main thread: puts the overlay up (again).
    void present();
    // Any thread: stops the spinner and removes the overlay, queued on the main queue behind
    // any show already queued; one hide takes away any number of shows.
    void hide();

    ProgressIndicator* animationView() { return animationView_; }
    View* customView() { return customView_; }
    Button* bgBtn() { return bgBtn_; }
    View* popWindow() { return popWindow_; }
    bool isShown() const { return customView_ && customView_->parentWidget(); }

private:
    Loading();
    void ensureBuilt();
    QPointer<ProgressIndicator> animationView_;
    QPointer<View> customView_;
    QPointer<Button> bgBtn_;
    QPointer<View> popWindow_;
};
