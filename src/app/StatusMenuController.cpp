/*
 * Puts the glyph into the system tray, if there is one, and turns clicks on it into a signal. The
 * constructor settles once whether a tray item exists; without one the image is still loaded, but
 * statusItem() stays null, which a caller can test.
 */
#include "StatusMenuController.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace {
std::optional<bool> trayAvailableOverride;
}  // namespace

void StatusMenuController::setTrayAvailableOverride(std::optional<bool> available) {
    trayAvailableOverride = available;
}

StatusMenuController::StatusMenuController(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
    if (trayAvailableOverride.value_or(QSystemTrayIcon::isSystemTrayAvailable()))
        statusItem_ = new QSystemTrayIcon(this);
    awakeFromNib();
}

void StatusMenuController::awakeFromNib() {
    image_ = Image::named("statusIcon");
    if (!image_.isNull())
        image_.setTemplate(true);
    if (!statusItem_)
        return;
    statusItem_->setIcon(templateIcon(image_, QApplication::palette().color(QPalette::WindowText)));
    statusItem_->setContextMenu(menu_);
    connect(statusItem_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit windowRequested();
    });
    statusItem_->show();
}

// The glyph in the tint over a one-pixel rim of the opposite lightness, on a transparent ground:
// the panel may be light or dark whatever the application's palette says.
QIcon StatusMenuController::templateIcon(const Image& image, const QColor& tint) {
    // Lightness runs from 0 to 255: a black tint (0) gets a white rim, a white one (255) a black
    // rim.
    const QColor rim = tint.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
    QIcon icon;
    for (int side : {16, 22, 32, 44}) {
        // Leaves a pixel on each side for the rim: at side 16 the glyph is 14 wide, and stamped at
        // offsets 0 to 2 it just fills the canvas.
        const QSize size(side - 2, side - 2);
        QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        const QImage outline = image.toImage(size, rim);
        for (int dx = 0; dx <= 2; ++dx)
            for (int dy = 0; dy <= 2; ++dy)
                painter.drawImage(dx, dy, outline);
        painter.drawImage(1, 1, image.toImage(size, tint));
        // Painting has to end before the canvas is converted.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(canvas));
    }
    return icon;
}
