/*
 * Builds one row of the list and passes its clicks on. An item with a custom view shows just that
 * view; otherwise a hover control lies under a stack of image, title and check mark that is set to
 * pass mouse events. The control reports hover to applyHover() and clicks to menuElementClicked().
 * The row has no layout of its own: resizeEvent() places the control, the stack and the custom
 * view, while the height is fixed during construction.
 */
#include "MenuElement.h"

#include "ContentViewController.h"

#include <QHBoxLayout>

MenuElement::MenuElement(const MenuItem& item, bool isSelected, ConfigurationRef configuration, QWidget* parent)
    : View(parent), configuration_(std::move(configuration)), isSelected_(isSelected) {
    // Calling an empty std::function throws, so an item without an action gets one that does
    // nothing.
    handler_ = item.action ? item.action : [] {};
    setAlphaValue(item.isEnabled ? 1.0 : 0.5);
    // Called from the constructor, these virtual methods run in this class's version, not in a
    // subclass's override. An item whose custom view has been deleted reads as null here and
    // becomes an ordinary row.
    if (item.customView)
        setupCustomView(item.customView);
    else
        setupRow(item, isSelected);
}

// Qt deletes a widget's children with it, so the view is detached first, unless it has meanwhile
// moved to another parent.
MenuElement::~MenuElement() {
    // The custom view belongs to the item's owner, not to this row.
    if (customView_ && customView_->parentWidget() == this)
        customView_->setParent(nullptr);
}

void MenuElement::setupCustomView(QWidget* view) {
    customView_ = view;
    view->setParent(this);
    view->show();
    // A plain widget without a layout has no valid size hint; its current size is used instead.
    const QSize natural = view->sizeHint().isValid() ? view->sizeHint() : view->size();
    setFixedHeight(std::max(0, natural.height()));
}

VerticallyCenteredTextFieldCell* MenuElement::makeTitleLabel(const QString& title) {
    auto* label = new VerticallyCenteredTextFieldCell(title);
    label->setFont(configuration_->itemFont());
    label->setTextColor(configuration_->textColor());
    label->setAlignment(configuration_->textAlignment() == Alignment::right ? Qt::AlignRight : Qt::AlignLeft);
    return label;
}

ImageView* MenuElement::makeImageView(const Image& image) {
    auto* view = new ImageView;
    view->setImage(image);
    if (image.isTemplate() && configuration_->imageTintColor())
        view->setContentTintColor(*configuration_->imageTintColor());
    const std::optional<double> side = configuration_->imageSize();
    const QSizeF natural = image.size();
    // Without a configured size the square takes the image's longer side, so a 16 x 12 image gets
    // 16 x 16.
    const int s = side ? int(*side) : int(std::max(natural.width(), natural.height()));
    view->setFixedSize(s, s);
    // A hidden widget takes no room in the layout, so a row without an image does not keep a gap
    // for it.
    view->setVisible(!image.isNull());
    return view;
}

ImageView* MenuElement::makeLeadingImageView(const Image& image) {
    ImageView* view = makeImageView(image);
    view->setScaling(ImageView::Scaling::ProportionallyUpOrDown);
    return view;
}

ImageView* MenuElement::makeTrailingImageView(const Image& image) { return makeImageView(image); }

Control* MenuElement::makeHoverControl(bool isEnabled) {
    auto* control = new Control(configuration_);
    control->setEnabled(isEnabled);
    control->action = [this] { menuElementClicked(); };
    // The guarded pointer makes a hover report that arrives after the row is gone do nothing.
    control->hover = [self = QPointer<MenuElement>(this)](bool hovered) {
        if (self)
            self->applyHover(hovered);
    };
    return control;
}

void MenuElement::setupRow(const MenuItem& item, bool isSelected) {
    stack_ = new View;
    stack_->setPassesMouseEvents(true);
    auto* layout = new QHBoxLayout(stack_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(configuration_->itemSpacing()));

    // Just one of the two image views is created and the other stays null, which is why later code
    // tests both.
    const bool imageLeft = configuration_->imageAlignment() == Alignment::left;
    if (imageLeft)
        leadingImage_ = makeLeadingImageView(item.image);
    else
        trailingImage_ = makeTrailingImageView(item.image);
    label_ = makeTitleLabel(item.title);
    if (leadingImage_)
        layout->addWidget(leadingImage_, 0, Qt::AlignVCenter);
    layout->addWidget(label_, 1);
    if (trailingImage_)
        layout->addWidget(trailingImage_, 0, Qt::AlignVCenter);

    if (configuration_->showsCheckmark()) {
        checkmark_ = new CheckmarkView(configuration_);
        const int side = int(configuration_->checkmarkSize());
        checkmark_->setFixedSize(side, side);
        // The check mark goes on the side opposite the image: last when the image leads, or at
        // index 0, before the title, when it trails.
        if (imageLeft)
            layout->addWidget(checkmark_, 0, Qt::AlignVCenter);
        else
            layout->insertWidget(0, checkmark_, 0, Qt::AlignVCenter);
        if (isSelected) {
            checkmark_->showCheckmark({}, 0);
            if (leadingImage_)
                leadingImage_->setContentTintColor(configuration_->selectedColor());
            label_->setTextColor(configuration_->hoverTextColor());
        }
    }

    control_ = makeHoverControl(item.isEnabled);
    control_->setCornerRadius(7);
    // Later siblings lie on top, so this order keeps the text and images above the control.
    addSubview(control_);
    addSubview(stack_);
    setFixedHeight(int(configuration_->itemHeight()));
}

void MenuElement::resizeEvent(QResizeEvent*) {
    const EdgeInsets insets = configuration_->contentInsets();
    // A row 200 wide with insets of 10 on both sides gives an inner area 180 wide at x 10; max()
    // stops a very narrow row from yielding a negative width.
    const QRect inner(int(insets.left), 0, std::max(0, width() - int(insets.left + insets.right)), height());
    if (control_)
        control_->setGeometry(inner);
    if (stack_)
        stack_->setGeometry(inner);
    if (customView_) {
        const int natural = customView_->sizeHint().isValid() ? customView_->sizeHint().width() : customView_->width();
        const int w = std::min(natural, inner.width());
        // QRect::right() is the last pixel inside, hence the + 1. With that inner area and a view
        // 50 wide, x is 189 + 1 - 50 = 140, and the view ends at 190.
        const int x = configuration_->textAlignment() == Alignment::right ? inner.right() + 1 - w : inner.left();
        customView_->setGeometry(x, 0, w, height());
    }
}

void MenuElement::applyHover(bool hovered) {
    // Hover takes precedence over selection, and the plain colour is used when neither holds.
    if (label_)
        label_->setTextColor(hovered ? configuration_->hoverTextColor()
                                     : isSelected_ ? configuration_->selectedColor() : configuration_->textColor());
    for (ImageView* view : {leadingImage_, trailingImage_}) {
        if (!view)
            continue;
        if (hovered || isSelected_)
            view->setContentTintColor(configuration_->selectedColor());
        else
            view->setContentTintColor(configuration_->imageTintColor().value_or(QColor()));
    }
}

void MenuElement::menuElementClicked() {
    handler_();
    // Tested after the action has run, so a controller the action destroyed is not called.
    if (delegate)
        delegate->menuElementDidClick(this);
}
