#pragma once
// One entry of a popup menu: an ordinary row (title, optional image, action), a row that
// shows a view of the owner's, or a separator line. Items are values: a copy is the same
// item (same id) for selection and removal.

#include "Image.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>

struct MenuItem {
    MenuItem(const QString& title, const Image& image = Image(), QWidget* customView = nullptr,
             bool isSelectable = true, std::function<void()> action = {});
    static MenuItem initCustomView(QWidget* view);
    static MenuItem separator();

    // "separator", or "title: <title>, id: <UUID in upper case>".
    QString debugDescription() const;

    bool isEnabled = true;
    QUuid id = QUuid::createUuid();
    std::function<void()> action;
    QString title;
    Image image;  // null: none
    bool isSelectable = true;
    QPointer<QWidget> customView;
    bool isSeparator = false;
};
