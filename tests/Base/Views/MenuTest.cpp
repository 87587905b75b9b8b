/*
 * Tests the pop-up menu from its item list to its window: selection by id, placement and height
 * under different configurations, row appearance, and what opens or closes it. Most tests attach a
 * menu to a target button, then reach its rows through the content controller. A click on a row
 * passes through a delayed control action, then selection and the closing closure, then a fade, so
 * the tests advance the shared scheduler and check the state between those stages.
 */
#include "support/KitWindow.h"

#include "Button.h"
#include "ContentViewController.h"
#include "Menu.h"
#include "MenuElement.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace {
// Caps the list's height so that a few rows are enough to make it scroll.
struct FixedHeight : MenuSpeakerConfig {
    std::optional<double> maxHeight() const override { return 50; }
};
// Turns off placement below the target, so the list opens over it, level with its top.
struct OverTarget : MenuConfiguration {
    bool placesBelowTarget() const override { return false; }
};
struct ImageRight : MenuSpeakerConfig {
    Alignment imageAlignment() const override { return Alignment::right; }
};

QList<MenuItem> threeItems(QStringList* log = nullptr) {
    QList<MenuItem> list;
    for (const char* name : {"One", "Two", "Three"}) {
        const QString title = QString::fromLatin1(name);
        // The closure captures the pointer, so a log passed in must outlive the items. Without one
        // the action does nothing.
        list.append(MenuItem(title, Image(), nullptr, true, [log, title] { if (log) log->append(title); }));
    }
    return list;
}

}  // namespace

class MenuTest : public KitWindowTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the target is created inside content(), which then
        // owns it.
        KitWindowTest::SetUp();
        target = new Button(QStringLiteral("Pick"), content());
        target->setGeometry(50, 40, 120, 30);
        target->show();
    }
    MenuElement* row(Menu& menu, int index) {
        // Gives null when the element at that index is not a MenuElement. The index itself is not
        // checked, so it must lie within the list.
        return qobject_cast<MenuElement*>(menu.contentViewController()->menuElements()[size_t(index)]);
    }
    void clickRow(Menu& menu, int index) {
        // The click goes to the row's control, which runs the action only after a delay. Callers
        // must advance the scheduler to see any effect.
        Control* control = row(menu, index)->hoverControl();
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, 5));
    }
    Button* target = nullptr;
};

TEST(MenuItemsTest, ListOperationsCompareById) {
    Menu menu;
    QStringList log;
    menu.addItems(threeItems(&log));
    // A copy keeps the id of its original, so it can stand for "Two" after the list changes. Newly
    // built items get different ids even when their titles match.
    const MenuItem copy = *menu.item(1);
    EXPECT_EQ(menu.numberOfItems(), 3);
    EXPECT_FALSE(menu.item(3));
    EXPECT_FALSE(menu.item(-1));
    EXPECT_NE(MenuItem(QStringLiteral("Same")).id, MenuItem(QStringLiteral("Same")).id);

    menu.selectItem(1, true);
    EXPECT_EQ(menu.selectedItem()->id, copy.id);
    EXPECT_EQ(log, QStringList{"Two"});
    EXPECT_EQ(menu.window(), nullptr) << "selecting neither opens nor closes";
    // An index outside the list leaves the current selection alone.
    menu.selectItem(7, true);
    EXPECT_EQ(menu.selectedId, copy.id);

    menu.removeItemAt(0);
    EXPECT_EQ(menu.selectedId, copy.id) << "removing another item keeps the selection";
    menu.insertItem(copy, 99);
    // Removal goes by id, so it takes out every item sharing the copy's id. The selected item is
    // among them, which clears the selection.
    menu.removeItem(copy);
    EXPECT_EQ(menu.numberOfItems(), 1) << "both copies gone";
    EXPECT_FALSE(menu.selectedId);

    menu.addItem(MenuItem::separator());
    // A separator has an empty title, so a search for an empty title finds it.
    EXPECT_EQ(menu.itemWithTitle(QString())->isSeparator, true);
    EXPECT_EQ(menu.itemWithTitle(QStringLiteral("Three"))->title, QStringLiteral("Three"));
    EXPECT_EQ(menu.item(1)->debugDescription(), QStringLiteral("separator"));
    EXPECT_EQ(menu.item(0)->debugDescription(),
              QStringLiteral("title: Three, id: ") + menu.item(0)->id.toString(QUuid::WithoutBraces).toUpper());
    menu.disableAllItems();
    EXPECT_FALSE(menu.item(0)->isEnabled);
    menu.selectItem(0, false);
    menu.removeAllItems();
    EXPECT_EQ(menu.numberOfItems(), 0);
    EXPECT_FALSE(menu.selectedId);
}

TEST_F(MenuTest, ShowsOnceBelowTheTargetAndAsWideAsIt) {
    Menu menu(std::nullopt, threeItems(), std::make_shared<MenuSpeakerConfig>());
    int closures = 0;
    menu.clickTouchClosure = [&] { ++closures; };
    menu.show(target, true);
    MenuWindow* first = menu.window();
    ASSERT_TRUE(first);
    // Showing an open menu again must keep its window instead of building a second one.
    menu.show(target, true);
    EXPECT_EQ(menu.window(), first);
    // Below the target, 5 further down; 7 + 3 × 32 + 7 high.
    EXPECT_EQ(first->geometry(), QRect(50, 40 + 30 + 5, 120, 7 + 3 * 32 + 7));
    Scheduler::shared().advance(0.2);
    EXPECT_EQ(first->alphaValue(), 1.0);

    menu.dismiss(true);
    EXPECT_EQ(closures, 1) << "runs at once, during the fade";
    // The window lives on until the fade ends, and until then the menu still counts as open for
    // show().
    EXPECT_TRUE(menu.window());
    menu.show(target, true);
    EXPECT_EQ(menu.window(), first) << "no new list while fading out";
    Scheduler::shared().advance(0.2);
    EXPECT_FALSE(menu.window());
    menu.dismiss(true);
    EXPECT_EQ(closures, 2) << "a closed menu still runs the closure";

    // A button without a parent belongs to no window that could hold the list.
    auto* loose = new Button;
    menu.show(loose, true);
    EXPECT_FALSE(menu.window()) << "a target outside any window";
    delete loose;
}

TEST_F(MenuTest, PlacementFollowsTheConfiguration) {
    struct Case { ConfigurationRef config; int top; };
    // The target spans 40 to 70 vertically. The tops are therefore directly below it, level with
    // its top, 5 below it, and 10 down from its top.
    const Case cases[] = {
        {std::make_shared<MenuConfiguration>(), 70},
        {std::make_shared<OverTarget>(), 40},
        {std::make_shared<MenuConfig>(), 75},
        {std::make_shared<MenuPopoverConfig>(), 50},
    };
    for (const Case& c : cases) {
        Menu menu(std::nullopt, threeItems(), c.config);
        menu.show(target, false);
        ASSERT_TRUE(menu.window());
        EXPECT_EQ(menu.window()->y(), c.top);
        // Without animation the list is opaque at once, and dismissal removes the window before
        // the call returns.
        EXPECT_EQ(menu.window()->alphaValue(), 1.0);
        menu.dismiss(false);
        EXPECT_FALSE(menu.window());
    }
}

TEST_F(MenuTest, HeightFromRowsTitleSeparatorsAndInsets) {
    auto config = std::make_shared<MenuConfig>();
    QList<MenuItem> items = threeItems();
    items.append(MenuItem::separator());
    Menu plain(std::nullopt, items, config);
    plain.show(target, false);
    // Rows of this configuration are 40 high and the separator takes 9, so the total is 7 + 120 +
    // 9 + 7 = 143.
    EXPECT_EQ(plain.window()->height(), 7 + 3 * 40 + 9 + 7);
    plain.dismiss(false);

    // An empty string is still a value, unlike std::nullopt, so the title label is created and the
    // rows start 8 below it.
    Menu titled(QString(), threeItems(), config);  // an empty title still takes its place
    titled.show(target, false);
    VerticallyCenteredTextFieldCell* label = titled.contentViewController()->titleLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(titled.window()->height(), 7 + label->height() + 8 + 3 * 40 + 7);
    EXPECT_EQ(titled.contentViewController()->scrollView()->y(), 7 + label->height() + 8);
    // With no height limit all rows fit, so scrolling stays off and no scroller is made.
    EXPECT_FALSE(titled.contentViewController()->scrollView()->isScrollingEnabled);
    EXPECT_FALSE(titled.contentViewController()->scroller());
    titled.dismiss(false);
}

TEST_F(MenuTest, MaxHeightScrollsWithTheScroller) {
    QList<MenuItem> many;
    for (int i = 0; i < 10; ++i)
        many.append(MenuItem(QString::number(i)));
    Menu menu(std::nullopt, many, std::make_shared<FixedHeight>());
    menu.show(target, false);
    // Ten rows of 32 would need 320. The cap of 50 applies to the rows alone, and the insets are
    // added outside it, giving 64.
    EXPECT_EQ(menu.window()->height(), 7 + 50 + 7);
    ScrollView* scroll = menu.contentViewController()->scrollView();
    ASSERT_TRUE(menu.contentViewController()->scroller());
    EXPECT_TRUE(scroll->isScrollingEnabled);
    // An angle delta of -120 is one wheel notch downwards. The event goes to the viewport, which
    // is where a Qt scroll area receives wheel input.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    // The drawn scroller has to follow the scroll view's own bar.
    EXPECT_EQ(menu.contentViewController()->scroller()->value(), scroll->verticalScrollBar()->value());
    menu.dismiss(false);
}

TEST_F(MenuTest, SelectedAndDisabledRows) {
    auto config = std::make_shared<MenuSpeakerConfig>();
    QList<MenuItem> items = threeItems();
    items[2].isEnabled = false;
    Menu menu(std::nullopt, items, config);
    // Set before showing, so the rows are built with the selection in place and the checkmark
    // needs no animation.
    menu.selectedId = items[1].id;
    menu.show(target, false);
    MenuElement* selected = row(menu, 1);
    EXPECT_EQ(selected->checkmark()->strokeEnd(), 1.0) << "shown without animation";
    EXPECT_EQ(row(menu, 0)->checkmark()->strokeEnd(), 0.0);
    // The selected row starts in the hover text colour and takes the selected colour only once a
    // hover has ended, so this check must precede the hover calls.
    EXPECT_EQ(selected->titleLabel()->textColor(), config->hoverTextColor());
    selected->applyHover(true);
    selected->applyHover(false);
    EXPECT_EQ(selected->titleLabel()->textColor(), config->selectedColor());
    row(menu, 0)->applyHover(false);
    EXPECT_EQ(row(menu, 0)->titleLabel()->textColor(), config->textColor());
    EXPECT_FALSE(row(menu, 0)->leadingImageView()->isVisible()) << "no image, no place";
    EXPECT_EQ(row(menu, 2)->alphaValue(), 0.5);
    EXPECT_FALSE(row(menu, 2)->hoverControl()->isEnabled());
    // Content and hover fill lie 4 in from the sides.
    EXPECT_EQ(row(menu, 0)->hoverControl()->geometry(), QRect(4, 0, 120 - 8, 32));

    int closures = 0;
    menu.clickTouchClosure = [&] { ++closures; };
    clickRow(menu, 2);
    // Well past the delay of a row's action, so a late reaction would be caught.
    Scheduler::shared().advance(0.3);
    EXPECT_TRUE(menu.window()) << "a disabled row does nothing";
    EXPECT_EQ(menu.selectedId, items[1].id);
    EXPECT_EQ(closures, 0);
    menu.dismiss(false);
}

TEST_F(MenuTest, ImageAlignmentOrdersTheRow) {
    QList<MenuItem> items{MenuItem(QStringLiteral("Mic"), Image::fromImage(QImage(24, 24, QImage::Format_ARGB32), "mic"))};
    Menu menu(std::nullopt, items, std::make_shared<ImageRight>());
    menu.show(target, false);
    MenuElement* element = row(menu, 0);
    // With the image on the right the order is checkmark, title, image. The leading image view is
    // not created at all, whereas a left-aligned row without an image has one that is hidden.
    EXPECT_LT(element->checkmark()->x(), element->titleLabel()->x());
    EXPECT_LT(element->titleLabel()->x(), element->trailingImageView()->x());
    EXPECT_EQ(element->leadingImageView(), nullptr);
    menu.dismiss(false);
}

TEST_F(MenuTest, ClickRunsActionThenSelectsThenDismisses) {
    QStringList log;
    Menu menu(std::nullopt, threeItems(&log), std::make_shared<MenuSpeakerConfig>());
    menu.clickTouchClosure = [&] {
        // Reading the selection inside the closure shows that it is already set when the menu
        // begins to close.
        log.append(QStringLiteral("closed with ") + (menu.selectedItem() ? menu.selectedItem()->title : QString()));
    };
    menu.show(target, false);
    clickRow(menu, 2);
    EXPECT_TRUE(log.isEmpty());
    // The row's action waits about 0.15 s. By 0.16 the action and the closure have both run, and
    // only the fade remains.
    Scheduler::shared().advance(0.16);
    EXPECT_EQ(log, (QStringList{"Three", "closed with Three"}));
    EXPECT_TRUE(menu.window()) << "fading out";
    Scheduler::shared().advance(0.2);
    EXPECT_FALSE(menu.window());
}

// Rows act on the primary button only; any button pressed elsewhere still closes the menu.
TEST_F(MenuTest, RowsIgnoreOtherButtonsWhichStillCloseTheMenuOutside) {
    // The log and the counter are declared before the menu so that they outlive it; its closures
    // refer to both.
    QStringList log;
    int closures = 0;
    Menu menu(std::nullopt, threeItems(&log), std::make_shared<MenuSpeakerConfig>());
    menu.clickTouchClosure = [&] { ++closures; };
    menu.show(target, false);
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton})
        QTest::mouseClick(row(menu, 1)->hoverControl(), button, {}, QPoint(5, 5));
    // Gives a delayed action time to run before its absence is checked.
    Scheduler::shared().advance(0.5);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(closures, 0);
    auto* other = new View;
    other->setParent(content());
    // The list covers x 50 to 170 and y 75 to 185, so this view lies wholly outside it.
    other->setGeometry(250, 200, 100, 40);
    other->show();
    QTest::mouseClick(other, Qt::RightButton);
    EXPECT_EQ(closures, 1);
}

TEST_F(MenuTest, OutsideClickAndFocusLossDismiss) {
    int taps = 0, closures = 0;
    auto* other = new Button(QStringLiteral("Other"), content());
    other->setGeometry(250, 200, 100, 40);
    other->show();
    other->onTap(nullptr, [&] { ++taps; });
    Menu menu(std::nullopt, threeItems(), std::make_shared<MenuSpeakerConfig>());
    menu.clickTouchClosure = [&] { ++closures; };
    menu.show(target, false);
    QTest::mouseClick(row(menu, 0)->titleLabel()->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(closures, 0) << "a click inside the list leaves it open";

    // The menu notices the click without consuming it, so the button beneath reacts as well.
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(taps, 1) << "the click still goes through";
    EXPECT_EQ(closures, 1);
    Scheduler::shared().advance(0.2);
    EXPECT_FALSE(menu.window());

    menu.show(target, true);
    QEvent deactivate(QEvent::WindowDeactivate);
    // Sending the event directly imitates losing focus without depending on the desktop's window
    // manager.
    QCoreApplication::sendEvent(window, &deactivate);
    EXPECT_FALSE(menu.window()) << "closed at once, no fade";
    EXPECT_EQ(closures, 2);
    // If the menu still listened for outside clicks after closing, this one would run the closure
    // a third time.
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(closures, 2) << "monitors gone with the menu";
}
