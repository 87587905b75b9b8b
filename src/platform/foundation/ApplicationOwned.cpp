#include "ApplicationOwned.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>

namespace {
QList<QPointer<QObject>>& owned() {
    static QList<QPointer<QObject>> objects;
    return objects;
}

// Deletes those still alive. The list is left empty, so the next object owned (a later
// application object's) registers the routine again.
void deleteOwned() {
    QList<QPointer<QObject>> objects;
    objects.swap(owned());
    for (const QPointer<QObject>& object : objects)
        delete object.data();
}
}  // namespace

void ownForTheApplication(QObject* object) {
    object->setParent(QCoreApplication::instance());
    if (owned().isEmpty())
        qAddPostRoutine(deleteOwned);
    owned().append(object);
}
