#pragma once
// A controller that creates its view on first access: `loadView()` makes it, then
// `viewDidLoad()` runs once. The controller owns its view.

#include "View.h"

#include <QObject>
#include <QPointer>

class ViewController : public QObject {
    Q_OBJECT
public:
    explicit ViewController(QObject* parent = nullptr) : QObject(parent) {}
    ~ViewController() override { delete view_.data(); }

    QWidget* view();
    bool isViewLoaded() const { return view_ != nullptr; }

    // Called by the window that shows the controller.
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}

protected:
    // Makes the view; the base makes a plain View. Subclasses set it with setView().
    virtual void loadView() { setView(new View); }
    virtual void viewDidLoad() {}
    void setView(QWidget* view) { view_ = view; }

private:
    QPointer<QWidget> view_;
    bool loading_ = false;
};
