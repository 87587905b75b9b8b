/*
 * Builds the popup's list once its view is loaded: an optional title, a scroll view around a stack
 * of rows and, for a fixed height, a separate scroller. A ContentLayout filter on the root view
 * calls layOut() again on each resize. A clicked row comes back through menuElementDidClick(),
 * which finds its item by position and passes the id to the delegate before closing the menu.
 * preferredHeight() and layOut() add up the same insets, title height and spacing, so a change to
 * one needs the same change in the other.
 */
#include "ContentViewController.h"

#include "Menu.h"
#include "MenuElement.h"

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

// Lays the title, list and scroller out whenever the list's view is resized.
class ContentLayout : public QObject {
public:
    explicit ContentLayout(ContentViewController* owner) : QObject(owner), owner_(owner) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            owner_->layOut();
        // The event is only observed; the root view still has to receive its resize.
        return false;
    }

private:
    ContentViewController* owner_;
};

ContentViewController::ContentViewController(std::optional<QString> title, QList<MenuItem> menuItems,
                                             std::optional<QUuid> selectedId, ConfigurationRef configuration)
    : titleString_(std::move(title)), menuItems_(std::move(menuItems)), configuration_(std::move(configuration)),
      selectedId_(selectedId) {}

void ContentViewController::viewDidLoad() {
    QWidget* root = view();
    const EdgeInsets insets = configuration_->contentInsets();
    if (titleString_) {
        titleLabel_ = makeTitleLabel(*titleString_);
        titleLabel_->setParent(root);
        titleLabel_->show();
    }
    stackView_ = new View;
    auto* stack = new QVBoxLayout(stackView_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The layout keeps the stack's minimum size equal to what the rows need, so a smaller viewport
    // scrolls them instead of squeezing them.
    stack->setSizeConstraint(QLayout::SetMinimumSize);
    scrollView_ = new ScrollView(root);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->isScrollingEnabled = configuration_->maxHeight().has_value();
    scrollView_->setDocumentView(stackView_);
    scrollView_->show();
    if (configuration_->maxHeight()) {
        scroller_ = new MenuScroller(scrollView_);
        QScrollBar* bar = scrollView_->verticalScrollBar();
        // The scroller mirrors the hidden scroll bar's range and value, and dragging it drives the
        // bar in return. The two value links do not loop, because QScrollBar emits valueChanged
        // only when the value really changes.
        connect(bar, &QScrollBar::rangeChanged, scroller_, &QScrollBar::setRange);
        connect(bar, &QScrollBar::valueChanged, scroller_, &QScrollBar::setValue);
        connect(scroller_, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
        scroller_->show();
    }
    // Each item adds exactly one widget, separators included, which keeps positions in
    // menuElements_ and menuItems_ equal. That vector is private, so an override of addSeparator()
    // or addMenuElement() must call the base version to keep them in step.
    for (const MenuItem& item : menuItems_) {
        if (item.isSeparator)
            addSeparator();
        else
            addMenuElement(item, selectedId_ && *selectedId_ == item.id);
    }
    (void)insets;
    // The controller owns the filter, and Qt drops a filter when it is destroyed. The direct call
    // below places everything at the present size, as the filter answers later resizes only.
    root->installEventFilter(new ContentLayout(this));
    layOut();
}

VerticallyCenteredTextFieldCell* ContentViewController::makeTitleLabel(const QString& text) {
    auto* label = new VerticallyCenteredTextFieldCell(text);
    label->setFont(configuration_->titleFont());
    label->setTextColor(configuration_->titleColor());
    label->setAlignment(configuration_->textAlignment() == Alignment::right ? Qt::AlignRight : Qt::AlignLeft);
    return label;
}

void ContentViewController::addSeparator() {
    const auto horizontal = configuration_->separatorHorizontalPadding();
    const auto vertical = configuration_->separatorVerticalPadding();
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(int(horizontal.left), int(vertical.top), int(horizontal.right), int(vertical.bottom));
    auto* line = new View;
    line->setLayerBackgroundColor(configuration_->separatorColor());
    line->setFixedHeight(int(configuration_->separatorThickness()));
    rowLayout->addWidget(line);
    row->setFixedHeight(int(vertical.top + configuration_->separatorThickness() + vertical.bottom));
    stackView_->layout()->addWidget(row);
    // Recorded although it cannot be chosen: without this entry, rows after a separator would
    // deliver the id of an earlier item.
    menuElements_.push_back(row);
}

void ContentViewController::addMenuElement(const MenuItem& item, bool isSelected) {
    auto* element = new MenuElement(item, isSelected, configuration_);
    element->delegate = this;
    stackView_->layout()->addWidget(element);
    menuElements_.push_back(element);
}

int ContentViewController::preferredHeight() {
    // Loads the view if needed, so that the stack and title exist before they are measured.
    view();
    const EdgeInsets insets = configuration_->contentInsets();
    double top = insets.top;
    if (titleLabel_)
        top += titleLabel_->sizeHint().height() + configuration_->titleSpacing();
    double list = 0;
    if (auto fixed = configuration_->maxHeight())
        list = std::abs(*fixed);
    else
        list = stackView_->layout()->minimumSize().height();
    // Without a title, insets of 7 and 7 and rows of 120 give 134. Rounding up keeps a fraction
    // from cutting into the last row.
    return int(std::ceil(top + list + insets.bottom));
}

void ContentViewController::layOut() {
    QWidget* root = view();
    const EdgeInsets insets = configuration_->contentInsets();
    double top = insets.top;
    if (titleLabel_) {
        const int h = titleLabel_->sizeHint().height();
        titleLabel_->setGeometry(int(insets.left), int(insets.top), std::max(0, root->width() - int(insets.left + insets.right)), h);
        top += h + configuration_->titleSpacing();
    }
    // At a root height of 134 with insets of 7, the list runs from 7 to 127 and gets its full 120.
    // A root too small for the insets yields height 0, not a negative one.
    const int bottom = root->height() - int(insets.bottom);
    scrollView_->setGeometry(0, int(top), root->width(), std::max(0, bottom - int(top)));
    scrollView_->tile();
    if (scroller_)
        scroller_->setGeometry(scrollView_->width() - 12, 0, 12, scrollView_->height());
}

void ContentViewController::menuElementDidClick(MenuElement* element) {
    // Looking up by widget makes a row that is not in this list a no-op.
    const auto it = std::find(menuElements_.begin(), menuElements_.end(), element);
    if (it == menuElements_.end())
        return;
    const auto index = qsizetype(it - menuElements_.begin());
    if (index >= menuItems_.size() || !delegate)
        return;
    // The id is set first, so it is already in place when the dismissal runs. The delegate is a
    // QPointer, so a click after the menu is destroyed was turned away above.
    delegate->selectedId = menuItems_[index].id;
    delegate->dismiss(true);
}
