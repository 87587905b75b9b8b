#include "ViewController.h"

QWidget* ViewController::view() {
    // While loadView or viewDidLoad runs, loading_ makes a nested call return view_ as it stands
    // instead of loading again.
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        if (view_)
            viewDidLoad();
        loading_ = false;
    }
    return view_;
}
