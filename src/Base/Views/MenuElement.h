#pragma once
// One row of a popup menu: a custom view, or image, title and check mark over a hover
// control. A click runs the item's action and then tells the list, which selects the item
// and closes the menu.

#include "CheckmarkView.h"
#include "Control.h"
#include "ImageView.h"
#include "MenuItem.h"
#include "VerticallyCenteredTextFieldCell.h"

#include <QPointer>

class ContentViewController;

class MenuElement : public View {
    Q_OBJECT
public:
    MenuElement(const MenuItem& item, bool isSelected, ConfigurationRef configuration, QWidget* parent = nullptr);
    ~MenuElement() override;

    QPointer<ContentViewController> delegate;
    CheckmarkView* checkmark() const { return checkmark_; }
    VerticallyCenteredTextFieldCell* titleLabel() const { return label_; }
    ImageView* leadingImageView() const { return leadingImage_; }
    ImageView* trailingImageView() const { return trailingImage_; }
    Control* hoverControl() const { return control_; }

    void applyHover(bool hovered);
    void menuElementClicked();

protected:
    virtual void setupCustomView(QWidget* view);
    virtual void setupRow(const MenuItem& item, bool isSelected);
    virtual VerticallyCenteredTextFieldCell* makeTitleLabel(const QString& title);
    virtual ImageView* makeTrailingImageView(const Image& image);
    virtual ImageView* makeLeadingImageView(const Image& image);
    virtual Control* makeHoverControl(bool isEnabled);
    void resizeEvent(QResizeEvent*) override;

private:
    ImageView* makeImageView(const Image& image);
    std::function<void()> handler_;
    ConfigurationRef configuration_;
    bool isSelected_ = false;
    CheckmarkView* checkmark_ = nullptr;
    VerticallyCenteredTextFieldCell* label_ = nullptr;
    ImageView* leadingImage_ = nullptr;
    ImageView* trailingImage_ = nullptr;
    Control* control_ = nullptr;
    View* stack_ = nullptr;
    QPointer<QWidget> customView_;
};
