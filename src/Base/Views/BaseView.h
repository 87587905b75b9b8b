#pragma once
// The base of the application's custom views. Made with make<T>(…), which runs setupUI()
// once. `disposeBag()` is the context object for the view's connections: they end when
// the view is destroyed.

#include "View.h"

class BaseView : public View {
    Q_OBJECT
public:
    explicit BaseView(QWidget* parent = nullptr) : View(parent) {}
    QObject* disposeBag();

private:
    QObject* disposeBag_ = nullptr;
};
