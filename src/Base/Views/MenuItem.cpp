/*
 * Builds the kinds of entry through one constructor and describes them for debugging. Each item
 * built this way draws a fresh id, so two with the same title stay distinct.
 */
#include "MenuItem.h"

MenuItem::MenuItem(const QString& title, const Image& image, QWidget* customView, bool isSelectable,
                   std::function<void()> action)
    : action(std::move(action)), title(title), image(image), isSelectable(isSelectable), customView(customView) {}

MenuItem MenuItem::initCustomView(QWidget* view) {
    return MenuItem(QString(), Image(), view, false, {});
}

MenuItem MenuItem::separator() {
    MenuItem item(QString(), Image(), nullptr, false, {});
    // This flag alone marks a separator; its other values equal those of an untitled row that
    // cannot be selected.
    item.isSeparator = true;
    return item;
}

QString MenuItem::debugDescription() const {
    if (isSeparator)
        return QStringLiteral("separator");
    return QStringLiteral("title: ") + title + QStringLiteral(", id: ") + id.toString(QUuid::WithoutBraces).toUpper();
}
