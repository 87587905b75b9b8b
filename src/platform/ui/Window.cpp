/*
 * A top-level window that stretches one content view over its whole area. A view set directly and
 * a view taken from a controller both pass through setContentView, which announces the removal of
 * the old one, adopts the new one and lays it out. content_ and controller_ are QPointers, so they
 * turn null when their object is deleted elsewhere. The style mask decides the decorations and
 * whether the size is pinned. Show and expose events keep exposedSinceShown_ up to date, which
 * isWithdrawn relies on.
 */
#include "Window.h"

#include "ViewController.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <xcb/xcb.h>

namespace {
// The QPointer turns null when the window is destroyed, so applicationWindow() does not return a
// dangling pointer.
QPointer<Window>& applicationWindowRef() {
    static QPointer<Window> window;
    return window;
}

// An X window is created without a background, so between its map and the first paint reaching
// the screen it shows black: it gets the colour the toolkit paints first, drawn by the server on map.
// Other platforms (the offscreen one too may offer an X11 interface) are left alone.
void setNativeBackground(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != "xcb" || !x11)
        return;
    const uint32_t pixel = window->palette().color(QPalette::Window).rgba();
    xcb_change_window_attributes(x11->connection(), xcb_window_t(window->winId()), XCB_CW_BACK_PIXEL, &pixel);
}

}  // namespace

Window::Window(StyleMask style, QWidget* parent) : QWidget(parent, Qt::Window) {
    setContentView(new View);
    setStyleMask(style);
}

Window::~Window() {
    // Deletes the controller, and its view with it, while the window's own members still exist. A
    // content view without a controller is deleted later as a child widget.
    delete controller_.data();
}

Window* Window::applicationWindow() { return applicationWindowRef(); }
void Window::setApplicationWindow(Window* window) { applicationWindowRef() = window; }

void Window::setStyleMask(StyleMask style) {
    style_ = style;
    const bool frameless = !(style & Titled);
    Qt::WindowFlags flags = Qt::Window;
    if (frameless)
        flags |= Qt::FramelessWindowHint;
    else {
        flags |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
        if (style & Closable) flags |= Qt::WindowCloseButtonHint;
        if (style & Miniaturizable) flags |= Qt::WindowMinimizeButtonHint;
        if (style & Resizable) flags |= Qt::WindowMaximizeButtonHint;
        if (style & (Closable | Miniaturizable | Resizable)) flags |= Qt::WindowSystemMenuHint;
    }
    // Without a native window nothing is mapped yet, so the plain setter can be used.
    if (!windowHandle()) {
        setWindowFlags(flags);
    } else if (flags != windowFlags()) {
        // Restyled in place: setWindowFlags would unmap the window and map it again at once, and
        // a window manager that handles the unmap after the new map leaves the window withdrawn.
        overrideWindowFlags(flags);
        // overrideWindowFlags only records the flags in the widget, so the native window has to be
        // told separately.
        windowHandle()->setFlags(flags);
    }
    // A window that is not resizable is pinned to its present size. An empty size is not pinned,
    // as that would lock the window at nothing.
    if (!(style & Resizable) && !size().isEmpty())
        setFixedSize(size());
    else {
        // Both limits are set again because an earlier setFixedSize may have pinned them.
        setMinimumSize(contentMinSize_);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    layoutChildren();
}

void Window::setContentMinSize(QSize size) {
    contentMinSize_ = size;
    if (style_ & Resizable)
        setMinimumSize(size);
}

void Window::setContentView(QWidget* view) {
    if (view == content_)
        return;
    if (content_)
        emit contentViewWillBeRemoved(content_);
    // A view that belongs to the current controller is left alone, since the controller owns it
    // and deletes it.
    if (content_ && (!controller_ || controller_->view() != content_))
        delete content_.data();
    content_ = view;
    if (view) {
        view->setParent(this);
        // Changing the parent hides a widget, so it has to be shown again.
        view->show();
        // Kept at the bottom, so other children of the window stay above the content.
        view->lower();
    }
    layoutChildren();
}

// Replaces controller and content in a fixed order: the old controller is told first, the removal
// is announced while the old view still exists, the new view goes in, and only then are the old
// view and controller deleted.
void Window::setContentViewController(ViewController* controller) {
    ViewController* old = controller_;
    if (old == controller)
        return;
    if (old)
        old->viewWillDisappear();
    controller_ = controller;
    if (controller)
        controller->setParent(this);
    QWidget* oldContent = content_;
    if (oldContent)
        emit contentViewWillBeRemoved(oldContent);
    // Cleared so that setContentView neither announces the old view a second time nor deletes it.
    content_ = nullptr;
    setContentView(controller ? controller->view() : new View);
    // Only a view the old controller does not own is deleted here; its own view goes with it
    // below.
    if (oldContent && (!old || old->view() != oldContent))
        delete oldContent;
    delete old;  // deletes its view with it
    // For a hidden window these calls come from showEvent once it is shown.
    if (controller && isVisible()) {
        controller->viewWillAppear();
        controller->viewDidAppear();
    }
}

void Window::setContentSize(QSize size) {
    if (style_ & Resizable)
        resize(size.expandedTo(contentMinSize_));
    else
        setFixedSize(size);
}

void Window::center() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // On a 1920 by 1080 area at the origin the centre is (959, 539), so an 800 by 600 window moves
    // to (559, 239).
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void Window::fadeIn() {
    // Made transparent before it is shown, so it does not flash up at full opacity.
    setWindowOpacity(0);
    show();
    raise();
    activateWindow();
    Animator::run(this, 0.25, TimingFunction::Default, [this](double t) { setWindowOpacity(t); });
}

void Window::fadeOut(std::function<void()> completion) {
    // Starting from the present opacity avoids a jump when the window is already partly
    // transparent.
    const double from = windowOpacity();
    QPointer<Window> self(this);
    Animator::run(this, 0.25, TimingFunction::Default, [this, from](double t) { setWindowOpacity(lerp(from, 0, t)); },
                  [self, from, completion = std::move(completion)] {
                      // The window may be gone by the time the fade ends; the completion does not
                      // depend on it.
                      if (self) {
                          self->hide();
                          self->setWindowOpacity(from);
                      }
                      if (completion)
                          completion();
                  });
}

void Window::layoutChildren() {
    if (content_)
        content_->setGeometry(rect());
}

void Window::resizeEvent(QResizeEvent*) { layoutChildren(); }

bool Window::isWithdrawn() const {
    return exposedSinceShown_ && isVisible() && !isMinimized() && windowHandle() && !windowHandle()->isExposed();
}

void Window::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, not from a call to show(), so they keep
    // the exposure record.
    if (!event->spontaneous() && windowHandle()) {
        exposedSinceShown_ = false;
        setNativeBackground(this);  // before the map that follows this event
        windowHandle()->installEventFilter(this);  // once: a filter installed again is not added twice
    }
    if (controller_) {
        controller_->viewWillAppear();
        controller_->viewDidAppear();
    }
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
    // Qt also sends an expose event when a window stops being exposed, so the type alone is not
    // enough.
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
        exposedSinceShown_ = true;
    return QWidget::eventFilter(watched, event);
}

void Window::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange)
        emit isActiveWindow() ? didBecomeKey() : didResignKey();
    QWidget::changeEvent(event);
}

void Window::mousePressEvent(QMouseEvent* event) {
    // The window system carries out the move from here, which lets a window without a title bar be
    // dragged.
    if (movableByBackground_ && event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}
