#pragma once
// The list inside an open popup menu: an optional title and one row per item, scrolling
// inside a fixed height when the configuration has a `maxHeight`.

#include "Configuration.h"
#include "MenuItem.h"
#include "MenuScroller.h"
#include "ScrollView.h"
#include "VerticallyCenteredTextFieldCell.h"
#include "ViewController.h"

#include <QPointer>
#include <optional>
#include <vector>

class Menu;
class MenuElement;

class ContentViewController : public ViewController {
    Q_OBJECT
public:
    ContentViewController(std::optional<QString> title, QList<MenuItem> menuItems, std::optional<QUuid> selectedId,
                          ConfigurationRef configuration);

    QPointer<Menu> delegate;
    const std::vector<QWidget*>& menuElements() { view(); return menuElements_; }
    const QList<MenuItem>& menuItems() const { return menuItems_; }
    ScrollView* scrollView() const { return scrollView_; }
    MenuScroller* scroller() const { return scroller_; }
    VerticallyCenteredTextFieldCell* titleLabel() const { return titleLabel_; }
    // The height the list asks for: title, rows (or the fixed height) and the insets.
    int preferredHeight();

    void menuElementDidClick(MenuElement* element);

protected:
    void viewDidLoad() override;
    virtual void addSeparator();
    virtual void addMenuElement(const MenuItem& item, bool isSelected);
    virtual VerticallyCenteredTextFieldCell* makeTitleLabel(const QString& text);

private:
    void layOut();
    std::optional<QString> titleString_;
    QList<MenuItem> menuItems_;
    ConfigurationRef configuration_;
    std::vector<QWidget*> menuElements_;
    std::optional<QUuid> selectedId_;
    View* stackView_ = nullptr;
    ScrollView* scrollView_ = nullptr;
    MenuScroller* scroller_ = nullptr;
    VerticallyCenteredTextFieldCell* titleLabel_ = nullptr;
    friend class ContentLayout;
};
