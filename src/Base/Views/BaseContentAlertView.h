#pragma once
// The base of every dialog: a translucent backdrop over the whole content of the
// application's window with a white rounded panel (`contentView`) that each dialog fills and
// places in setupContent(). show() lays it over the window and fades the panel in;
// dismiss() runs `clickTouchMissClosure` (once) and removes the dialog at once.
//
// A dismissed dialog deletes itself unless setKeepsAfterDismiss(true): owners that show the
// same dialog again set that and keep it. A dialog removed with the window's content (a route
// change, a logout) runs no closure: it only stops what it started (stopActivity).

#include "BaseView.h"
#include "Button.h"

#include <functional>

class BaseContentAlertView : public BaseView {
    Q_OBJECT
public:
    explicit BaseContentAlertView(QWidget* parent = nullptr) : BaseView(parent) {}

    // When true, a click on the backdrop dismisses the dialog.
    bool isDisMiss = false;
    std::function<void()> clickTouchMissClosure;

    BaseView* contentView();
    Button* contentBtn();
    Button* missBtn();

    void setupUI() override;
    virtual void show();
    virtual void dismiss();
    bool isShown() const { return parentWidget() != nullptr; }
    void setKeepsAfterDismiss(bool keeps) { keepsAfterDismiss_ = keeps; }

    static constexpr double fadeDuration = 0.25;

protected:
    // Stops the dialog's timers, recording or playback; runs when the window's content (and the
    // dialog with it) goes away without a dismiss. Subclasses that start such work override it.
    virtual void stopActivity() {}
    virtual void setupBackdrop();
    virtual void setupContent() {}
    void missBtnClicked();

private:
    void removedWithContent();

    BaseView* contentView_ = nullptr;
    Button* contentBtn_ = nullptr;
    Button* missBtn_ = nullptr;
    bool dismissed_ = false;
    bool keepsAfterDismiss_ = false;
};
