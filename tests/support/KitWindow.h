#pragma once
// A shown application window on the virtual clock, for view tests.

#include "EventLoop.h"
#include "Paths.h"
#include "Scheduler.h"
#include "Window.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

class KitWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        static QTemporaryDir root;  // caches and settings of the kit stay out of the user's folders
        Paths::setTestRoot(root.path());
        Scheduler::shared().setVirtual(true);
        window = new Window(Window::Titled | Window::Closable | Window::Resizable);
        window->setContentSize(QSize(400, 300));
        Window::setApplicationWindow(window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        drainEvents();
    }
    void TearDown() override {
        Window::setApplicationWindow(nullptr);
        delete window;
        drainEvents();
        Scheduler::shared().setVirtual(false);
    }
    QWidget* content() const { return window->contentView(); }
    QColor pixel(QWidget* widget, QPoint at) const { return widget->grab().toImage().pixelColor(at); }
    // The widget that a click at `at` (content coordinates) reaches.
    QWidget* hit(QPoint at) const { return content()->childAt(at); }
    // A left click where the user would make it: on the widget there, passed up as the toolkit
    // passes a click that widget does not take.
    void clickAt(QPoint at) const {
        QWidget* target = hit(at);
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(content(), at));
    }

    Window* window = nullptr;
};

// Counts a widget's paint events.
class Paints : public QObject {
public:
    explicit Paints(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

inline bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}
