#pragma once
// The kit's plain view: a widget that paints its own layer (see Layer.h). Views are built in
// two phases: `make<T>(args…)` constructs the view and then runs its `setupUI()`, where
// subclasses build their subviews (an override cannot be called from a base constructor).

#include "Layer.h"

#include <QWidget>
#include <utility>

class View : public Layered<QWidget> {
    Q_OBJECT
public:
    explicit View(QWidget* parent = nullptr);

    // The set-up hook run once by make<T>; the base does nothing.
    virtual void setupUI() {}

    // A view that lets clicks through to what lies under it.
    void setPassesMouseEvents(bool passes) { setAttribute(Qt::WA_TransparentForMouseEvents, passes); }
};

template <class T, class... Args>
T* make(Args&&... args) {
    T* view = new T(std::forward<Args>(args)...);
    view->setupUI();
    return view;
}
