/*
 * Builds a controller's root view at window size and, once it is loaded, colours it and runs the
 * setup hooks.
 */
#include "BaseViewController.h"

#include "Colors.h"
#include "Window.h"

#include <QApplication>

void BaseViewController::loadView() {
    // The first top-level window gives the size; without one there is no view.
    QWidget* first = Window::applicationWindow();
    if (!first) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<Window*>(w)) { first = w; break; }
    }
    if (!first)
        return;
    auto* view = new View;
    view->resize(first->size());
    setView(view);
}

void BaseViewController::viewDidLoad() {
    if (auto* view = qobject_cast<View*>(this->view()))
        view->setLayerBackgroundColor(hexColor(QStringLiteral("#ffffff")));
    setupUI();
    setupLayout();
    setupData();
}

BaseWindowController::BaseWindowController(Window* window, QObject* parent) : QObject(parent), window_(window) {}
// The header only forward-declares Window, so the pointer is stored as a QObject; the cast is
// valid because the constructor takes nothing but a Window.
Window* BaseWindowController::window() const { return static_cast<Window*>(window_); }
