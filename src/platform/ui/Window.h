#pragma once
// A top-level window with one content view. A titled window has the desktop's own title bar and
// frame (so a resizable one is resized at its edges); a window without a title bar is frameless.

#include "View.h"
#include "ViewController.h"

#include <QPointer>
#include <QWidget>

class Window : public QWidget {
    Q_OBJECT
public:
    enum StyleFlag {
        Borderless = 0,
        Titled = 1 << 0,
        Closable = 1 << 1,
        Miniaturizable = 1 << 2,
        Resizable = 1 << 3,
        FullSizeContentView = 1 << 15,
    };
    Q_DECLARE_FLAGS(StyleMask, StyleFlag)

    explicit Window(StyleMask style = StyleMask(Titled | Closable | Miniaturizable | Resizable), QWidget* parent = nullptr);
    ~Window() override;

    // The application's one window (dialogs, toasts and the loading overlay go over its content).
    static Window* applicationWindow();
    static void setApplicationWindow(Window* window);

    StyleMask styleMask() const { return style_; }
    void setStyleMask(StyleMask style);

    QWidget* contentView() const { return content_; }
    // Replaces the content view; the previous one and its controller are deleted.
    void setContentView(QWidget* view);
    ViewController* contentViewController() const { return controller_; }
    void setContentViewController(ViewController* controller);

    void setContentSize(QSize size);
    // The smallest size the user can make a resizable window; kept across later style changes.
    void setContentMinSize(QSize size);
    QSize contentMinSize() const { return contentMinSize_; }
    void setMovableByWindowBackground(bool movable) { movableByBackground_ = movable; }
    bool isMovableByWindowBackground() const { return movableByBackground_; }
    void center();
    bool isKeyWindow() const { return isActiveWindow(); }
    // Shown to the toolkit but taken off the screen by the desktop after it had been on it. A
    // window still on its way to the screen (shown, not yet exposed) is not withdrawn.
    bool isWithdrawn() const;

    // Shows and activates the window, fading it in over 0.25 s.
    void fadeIn();
    // Fades the window out over 0.25 s, then hides it and restores its opacity.
    void fadeOut(std::function<void()> completion = {});

signals:
    void didBecomeKey();
    void didResignKey();
    // The content view is about to be replaced and deleted (with everything on it).
    void contentViewWillBeRemoved(QWidget* content);

protected:
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutChildren();
    StyleMask style_;
    QPointer<QWidget> content_;
    QPointer<ViewController> controller_;
    QSize contentMinSize_{0, 0};
    bool movableByBackground_ = false;
    bool exposedSinceShown_ = false;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(Window::StyleMask)
