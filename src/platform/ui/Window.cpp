#include "Window.h"

#include "ViewController.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace {
QPointer<Window>& applicationWindowRef() {
    static QPointer<Window> window;
    return window;
}

// Close, minimise and zoom as three coloured discs; dragging the strip moves the window.
class CaptionStrip : public QWidget {
public:
    explicit CaptionStrip(Window* window) : QWidget(window), window_(window) {}
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colours[3] = {QColor(0xFF5F57), QColor(0xFEBC2E), QColor(0x28C840)};
        for (int i = 0; i < 3; ++i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(enabled(i) ? colours[i] : QColor(0xD0D0D0));
            painter.drawEllipse(button(i));
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        for (int i = 0; i < 3; ++i) {
            if (!button(i).contains(event->position()) || !enabled(i))
                continue;
            if (i == 0) window_->close();
            else if (i == 1) window_->showMinimized();
            else window_->isMaximized() ? window_->showNormal() : window_->showMaximized();
            return;
        }
        if (QWindow* handle = window_->windowHandle())
            handle->startSystemMove();
    }

private:
    QRectF button(int i) const { return QRectF(12 + i * 20, (height() - 12) / 2.0, 12, 12); }
    bool enabled(int i) const {
        const auto style = window_->styleMask();
        return i == 0 ? bool(style & Window::Closable)
                      : i == 1 ? bool(style & Window::Miniaturizable) : bool(style & Window::Resizable);
    }
    Window* window_;
};
}  // namespace

Window::Window(StyleMask style, QWidget* parent) : QWidget(parent, Qt::Window) {
    setContentView(new View);
    setStyleMask(style);
}

Window::~Window() {
    delete controller_.data();
}

Window* Window::applicationWindow() { return applicationWindowRef(); }
void Window::setApplicationWindow(Window* window) { applicationWindowRef() = window; }

void Window::setStyleMask(StyleMask style) {
    style_ = style;
    const bool frameless = !(style & Titled) || (style & FullSizeContentView);
    Qt::WindowFlags flags = Qt::Window;
    if (frameless)
        flags |= Qt::FramelessWindowHint;
    else {
        flags |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
        if (style & Closable) flags |= Qt::WindowCloseButtonHint;
        if (style & Miniaturizable) flags |= Qt::WindowMinimizeButtonHint;
        if (style & Resizable) flags |= Qt::WindowMaximizeButtonHint;
    }
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    if (!(style & Resizable) && !size().isEmpty())
        setFixedSize(size());
    else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    delete caption_.data();
    if ((style & Titled) && (style & FullSizeContentView)) {
        caption_ = new CaptionStrip(this);
        caption_->show();
    }
    layoutChildren();
    if (wasVisible)
        show();
}

void Window::setContentView(QWidget* view) {
    if (view == content_)
        return;
    if (content_ && (!controller_ || controller_->view() != content_))
        delete content_.data();
    content_ = view;
    if (view) {
        view->setParent(this);
        view->show();
        view->lower();
    }
    layoutChildren();
}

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
    content_ = nullptr;
    setContentView(controller ? controller->view() : new View);
    if (oldContent && (!old || old->view() != oldContent))
        delete oldContent;
    delete old;  // deletes its view with it
    if (controller && isVisible()) {
        controller->viewWillAppear();
        controller->viewDidAppear();
    }
}

void Window::setContentSize(QSize size) {
    if (style_ & Resizable)
        resize(size);
    else
        setFixedSize(size);
}

void Window::center() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void Window::fadeIn() {
    setWindowOpacity(0);
    show();
    raise();
    activateWindow();
    Animator::run(this, 0.25, TimingFunction::Default, [this](double t) { setWindowOpacity(t); });
}

void Window::fadeOut(std::function<void()> completion) {
    const double from = windowOpacity();
    QPointer<Window> self(this);
    Animator::run(this, 0.25, TimingFunction::Default, [this, from](double t) { setWindowOpacity(lerp(from, 0, t)); },
                  [self, from, completion = std::move(completion)] {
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
    if (caption_) {
        caption_->setGeometry(0, 0, 72, captionHeight);
        caption_->raise();
    }
}

void Window::resizeEvent(QResizeEvent*) { layoutChildren(); }

void Window::showEvent(QShowEvent*) {
    if (controller_) {
        controller_->viewWillAppear();
        controller_->viewDidAppear();
    }
}

void Window::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange)
        emit isActiveWindow() ? didBecomeKey() : didResignKey();
    QWidget::changeEvent(event);
}

void Window::mousePressEvent(QMouseEvent* event) {
    const bool onCaption = caption_ && event->position().y() < captionHeight;
    if ((movableByBackground_ || onCaption) && event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}
