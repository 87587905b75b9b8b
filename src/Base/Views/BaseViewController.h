#pragma once
// The base of the application's view controllers. Its view is a plain view as large as the
// application's window; once loaded it gets a white background and the hooks setupUI,
// setupLayout and setupData run in that order.

#include "ViewController.h"

class BaseViewController : public ViewController {
    Q_OBJECT
public:
    explicit BaseViewController(QObject* parent = nullptr) : ViewController(parent) {}

protected:
    void loadView() override;
    void viewDidLoad() override;
    virtual void setupUI() {}
    virtual void setupLayout() {}
    virtual void setupData() {}
    View* baseView() const { return qobject_cast<View*>(const_cast<BaseViewController*>(this)->view()); }
};

// The application's window controller: holds the one window and nothing more.
class Window;
class BaseWindowController : public QObject {
    Q_OBJECT
public:
    explicit BaseWindowController(Window* window, QObject* parent = nullptr);
    Window* window() const;

private:
    QObject* window_;
};
