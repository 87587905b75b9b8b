#pragma once
// The tray icon "statusIcon" (a monochrome template image, tinted for the panel) with its
// menu; a click on the icon asks for the application's window. Where the desktop has no tray,
// nothing is shown and nothing fails.

#include "Image.h"

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <optional>

class StatusMenuController : public QObject {
    Q_OBJECT
public:
    explicit StatusMenuController(QMenu* menu, QObject* parent = nullptr);

    QSystemTrayIcon* statusItem() const { return statusItem_; }
    QMenu* menu() const { return menu_; }
    const Image& statusImage() const { return image_; }

    // The template image at the tray's sizes: in the tint, rimmed in the opposite lightness so it
    // reads on light and dark panels; transparent around it.
    static QIcon templateIcon(const Image& image, const QColor& tint);

    // Tests decide whether the desktop has a tray; nullopt asks the desktop.
    static void setTrayAvailableOverride(std::optional<bool> available);

signals:
    // A click or double click on the icon (the right click opens the menu): the window is wanted
    // in front.
    void windowRequested();

private:
    void awakeFromNib();

    QSystemTrayIcon* statusItem_ = nullptr;
    QPointer<QMenu> menu_;
    Image image_;
};
