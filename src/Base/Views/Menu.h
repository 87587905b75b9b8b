#pragma once
// The application's drop-down: owners fill `items`, set `selectedId` and
// `clickTouchClosure`, and call show() with the button that covers their field. The list
// opens as an overlay in the target's window, exactly as wide as the target, below (or
// over) it as the configuration says, and closes when a row is chosen, on a click elsewhere
// in that window (the click still goes through) or when the window loses focus.
//
//   auto* menu = new Menu(std::nullopt, {}, std::make_shared<MenuSpeakerConfig>(), this);
//   menu->items.append(MenuItem(tr("Male"), Image(), nullptr, true, [this] { … }));
//   menu->clickTouchClosure = [this] { arrow->rotateHalfTurn(false); };
//   menu->show(button, true);

#include "Configuration.h"
#include "ContentViewController.h"
#include "EventMonitor.h"
#include "MenuItem.h"
#include "MenuWindow.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class Menu : public QObject {
    Q_OBJECT
public:
    Menu(std::optional<QString> title, QList<MenuItem> items, ConfigurationRef configuration, QObject* parent = nullptr);
    explicit Menu(QObject* parent = nullptr);
    ~Menu() override;

    // Runs after every dismissal, at once (while a fade-out still runs).
    std::function<void()> clickTouchClosure;
    QList<MenuItem> items;
    ConfigurationRef configuration;
    std::optional<QUuid> selectedId;
    std::optional<QString> title;

    // Set from show() until the list has closed, fade-out included.
    MenuWindow* window() const { return window_; }
    ContentViewController* contentViewController() const { return controller_; }

    void show(QWidget* target, bool animated = true);
    void dismiss(bool animated);

    int numberOfItems() const { return int(items.size()); }
    std::optional<MenuItem> item(int index) const;
    void addItem(const MenuItem& item) { items.append(item); }
    void addItems(const QList<MenuItem>& more) { items.append(more); }
    // Indices outside 0...count are clamped into it.
    void insertItem(const MenuItem& item, int index);
    void removeAllItems();
    void removeItemAt(int index);
    void removeItem(const MenuItem& item);
    std::optional<MenuItem> itemWithTitle(const QString& title) const;
    std::optional<MenuItem> selectedItem() const;
    void selectItem(int index, bool performAction);
    void setAllItemsEnabled(bool enabled);
    void enableAllItems() { setAllItemsEnabled(true); }
    void disableAllItems() { setAllItemsEnabled(false); }

private:
    void placeWindow(MenuWindow* window, QWidget* target);
    void installMonitors(QWidget* parentWindow);
    bool handleMouseDown(QWidget* target);
    void close(MenuWindow* window);
    void removeMonitors();
    void fadeIn(MenuWindow* window);
    void fadeOut(MenuWindow* window, std::function<void()> completion);

    QPointer<MenuWindow> window_;
    QPointer<ContentViewController> controller_;
    QPointer<QWidget> parentWindow_;
    QPointer<QObject> lostFocusObserver_;
    std::unique_ptr<EventMonitor> localMonitor_;
};
