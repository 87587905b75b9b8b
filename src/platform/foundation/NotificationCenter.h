#pragma once
// Process-wide notifications by plain name with an optional object as payload.
// Posts run synchronously on the main thread, observers in registration order.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class NotificationCenter {
public:
    using Handler = std::function<void(const QVariant& object)>;

    static NotificationCenter& defaultCenter();

    // The observer lives until removed or until `owner` is destroyed.
    void addObserver(QObject* owner, const QString& name, Handler handler);
    // Removes the owner's observers of `name`, or all of them when name is empty.
    void removeObserver(QObject* owner, const QString& name = QString());
    // Synchronous on the main thread; from any other thread the post is queued to it.
    void post(const QString& name, const QVariant& object = QVariant());

private:
    struct Observer {
        QPointer<QObject> owner;
        QString name;
        Handler handler;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Observer>> observers_;
};
