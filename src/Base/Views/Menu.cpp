/*
 * Opens a list of items over the target's window and closes it again. show() builds the controller
 * and the overlay, places the overlay and then starts two watchers, one for mouse presses and one
 * for the window losing activation; both end in dismiss(). That calls close() at once or when the
 * fade-out has finished, and close() resets the state. window_ doubles as the "open" flag: while
 * it is set, another show() does nothing.
 */
#include "Menu.h"

#include "ContentViewController.h"
#include "Window.h"

#include <QEvent>

namespace {
// Dismisses the menu when its window stops being the active one.
class FocusWatcher : public QObject {
public:
    // As a child of the window the watcher cannot outlive it, and the menu's guarded pointer turns
    // null if the window goes first.
    FocusWatcher(QWidget* window, std::function<void()> lost) : QObject(window), lost_(std::move(lost)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowDeactivate)
            lost_();
        return false;
    }

private:
    std::function<void()> lost_;
};

// Where the overlay goes: the top-level window, above its content.
QWidget* overlayHost(QWidget* target) {
    // A target that is itself a top-level window has no host, and show() then opens nothing.
    QWidget* top = target->window();
    return top && top != target ? top : nullptr;
}
}  // namespace

Menu::Menu(std::optional<QString> title, QList<MenuItem> items, ConfigurationRef configuration, QObject* parent)
    : QObject(parent), items(std::move(items)), configuration(std::move(configuration)), title(std::move(title)) {}

Menu::Menu(QObject* parent) : Menu(std::nullopt, {}, std::make_shared<MenuConfiguration>(), parent) {}

// The overlay is deleted later rather than at once, because the menu may be destroyed from code
// that is running inside it.
Menu::~Menu() {
    removeMonitors();
    if (window_)
        window_->deleteLater();
}

void Menu::show(QWidget* target, bool animated) {
    if (window_ || !target)
        return;
    QWidget* host = overlayHost(target);
    if (!host)
        return;
    auto* controller = new ContentViewController(title, items, selectedId, configuration);
    controller->delegate = this;
    auto* window = new MenuWindow(configuration, host);
    // Ties the controller's lifetime to the overlay, so deleting the window deletes both.
    controller->setParent(window);
    window->resize(target->width(), controller->preferredHeight());
    window->setContentView(controller->view());
    window->raise();
    window->QWidget::show();
    placeWindow(window, target);
    window_ = window;
    controller_ = controller;
    parentWindow_ = host;
    installMonitors(host);
    if (animated)
        fadeIn(window);
    else
        window->setAlphaValue(1.0);
}

void Menu::placeWindow(MenuWindow* window, QWidget* target) {
    QWidget* host = window->parentWidget();
    if (!host)
        return;
    const QPoint origin = target->mapTo(host, QPoint(0, 0));
    // For a target 30 high at y 100 and a vertical offset of 4, a list placed below opens at 134
    // and one placed over it at 104.
    const double offset = (configuration->placesBelowTarget() ? target->height() : 0) + configuration->verticalOffset();
    window->setGeometry(origin.x(), int(origin.y() + offset), target->width(), window->height());
}

void Menu::installMonitors(QWidget* parentWindow) {
    // Both callbacks hold a guarded pointer: once the menu is gone, the focus callback does
    // nothing and the mouse callback lets the event go on.
    QPointer<Menu> self(this);
    lostFocusObserver_ = new FocusWatcher(parentWindow, [self] {
        if (self)
            self->dismiss(false);
    });
    localMonitor_ = std::make_unique<EventMonitor>(EventMonitor::MonitorType::local, EventMonitor::mouseDownMask(),
        nullptr, [self](QWidget* target, QEvent*) { return self ? self->handleMouseDown(target) : true; });
    localMonitor_->start();
}

bool Menu::handleMouseDown(QWidget* target) {
    if (!target || !window_)
        return true;
    if (target == window_ || window_->isAncestorOf(target))
        return true;  // rows handle their own clicks
    // A press in another top-level window does not close the list here; that is left to the focus
    // watcher, which closes without a fade.
    if (target->window() == parentWindow_)
        dismiss(true);
    return true;  // the click still reaches what lies under it
}

void Menu::dismiss(bool animated) {
    if (MenuWindow* window = window_) {
        if (animated) {
            QPointer<Menu> self(this);
            // Guarded because the window can be destroyed while it fades; close() then receives
            // null.
            QPointer<MenuWindow> closing(window);
            fadeOut(window, [self, closing] {
                if (self)
                    self->close(closing);
            });
        } else {
            close(window);
        }
    }
    // Stands outside the check above, so it runs even when no list is open.
    if (clickTouchClosure)
        clickTouchClosure();
}

// Can run again for a list that is already closed: window_ is null by then, so only the resets
// below are repeated, and they do no harm twice.
void Menu::close(MenuWindow* window) {
    if (window_) {
        window_->hide();
        window_->deleteLater();
        if (window && window != window_) {
            window->hide();
            window->deleteLater();
        }
    }
    // deleteLater() leaves the guarded pointer set until the event loop deletes the window, so it
    // is cleared by hand; otherwise show() would still take the list for open.
    window_ = nullptr;
    controller_ = nullptr;
    removeMonitors();
}

void Menu::removeMonitors() {
    if (localMonitor_) {
        localMonitor_->stop();
        localMonitor_.reset();
    }
    if (lostFocusObserver_) {
        // The watcher's parent is the window it filters. The filter is removed at once because
        // deleteLater() alone would let it hear further deactivations until it is deleted.
        if (QObject* watched = lostFocusObserver_->parent())
            watched->removeEventFilter(lostFocusObserver_);
        lostFocusObserver_->deleteLater();
        lostFocusObserver_ = nullptr;
    }
}

void Menu::fadeIn(MenuWindow* window) {
    window->setAlphaValue(0);
    window->animateAlpha(1.0, configuration->animationDuration(), TimingFunction::EaseIn);
}

void Menu::fadeOut(MenuWindow* window, std::function<void()> completion) {
    window->animateAlpha(0.0, configuration->animationDuration(), TimingFunction::EaseOut, std::move(completion));
}

std::optional<MenuItem> Menu::item(int index) const {
    if (index < 0 || index >= items.size())
        return std::nullopt;
    return items[index];
}

void Menu::insertItem(const MenuItem& item, int index) {
    // In a list of 3, index 9 appends at 3 and index -1 inserts at 0.
    items.insert(std::clamp<qsizetype>(index, 0, items.size()), item);
}

void Menu::removeAllItems() {
    items.clear();
    selectedId.reset();
}

void Menu::removeItemAt(int index) {
    if (index < 0 || index >= items.size())
        return;
    // Compared before the removal, while the index still names this item, so that no selection is
    // left pointing at an item that has gone.
    if (selectedId && items[index].id == *selectedId)
        selectedId.reset();
    items.removeAt(index);
}

void Menu::removeItem(const MenuItem& item) {
    // Copied first because `item` may refer to an element of `items`, which the removal moves or
    // destroys.
    const QUuid id = item.id;
    items.removeIf([id](const MenuItem& m) { return m.id == id; });
    if (selectedId && *selectedId == id)
        selectedId.reset();
}

// With duplicate titles the first one in list order is returned.
std::optional<MenuItem> Menu::itemWithTitle(const QString& text) const {
    for (const MenuItem& m : items)
        if (m.title == text)
            return m;
    return std::nullopt;
}

std::optional<MenuItem> Menu::selectedItem() const {
    if (!selectedId)
        return std::nullopt;
    for (const MenuItem& m : items)
        if (m.id == *selectedId)
            return m;
    return std::nullopt;
}

void Menu::selectItem(int index, bool performAction) {
    if (index < 0 || index >= items.size())
        return;
    // Stored before the action runs, so the action already sees the new selection.
    selectedId = items[index].id;
    if (performAction && items[index].action)
        items[index].action();
}

void Menu::setAllItemsEnabled(bool enabled) {
    for (MenuItem& m : items)
        m.isEnabled = enabled;
}
