#pragma once
// An image that swaps to `selectImage` while the pointer is over it (the left panel's
// handle), running a callback on enter and on leave.

#include "BaseView.h"
#include "ImageView.h"

#include <functional>

class MainTrackImageView : public BaseView {
    Q_OBJECT
public:
    explicit MainTrackImageView(QWidget* parent = nullptr) : BaseView(parent) {}

    Image stateImage = Image::named(QString());
    Image selectImage = Image::named(QString());
    std::function<void()> clickSelectClosure;
    std::function<void()> clickMoveClosure;
    ImageView* iconImageView();

    void setupUI() override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ImageView* iconImageView_ = nullptr;
};
