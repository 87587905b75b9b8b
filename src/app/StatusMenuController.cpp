#include "StatusMenuController.h"

#include <QApplication>
#include <QPalette>

StatusMenuController::StatusMenuController(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
    if (QSystemTrayIcon::isSystemTrayAvailable())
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
    statusItem_->show();
}

QIcon StatusMenuController::templateIcon(const Image& image, const QColor& tint) {
    QIcon icon;
    for (int side : {16, 22, 32, 44})
        icon.addPixmap(QPixmap::fromImage(image.toImage(QSize(side, side), tint)));
    return icon;
}
