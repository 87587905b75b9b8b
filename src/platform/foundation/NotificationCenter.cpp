/*
 * Keeps a single list of observers and calls those whose name matches a post. The list has no
 * lock, so adding and removing belong on the main thread, where post moves itself.
 */
#include "NotificationCenter.h"

#include "MainQueue.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject* owner, const QString& name, Handler handler) {
    auto observer = std::make_shared<Observer>(Observer{owner, name, std::move(handler)});
    // One destroyed connection serves all names of an owner, since the call it makes passes no
    // name.
    const bool firstForOwner = std::none_of(observers_.begin(), observers_.end(),
                                            [&](const auto& o) { return o->owner == owner; });
    observers_.push_back(observer);
    if (firstForOwner)
        QObject::connect(owner, &QObject::destroyed, [this, owner] { removeObserver(owner); });
}

void NotificationCenter::removeObserver(QObject* owner, const QString& name) {
    std::erase_if(observers_, [&](const auto& o) {
        // The QPointer already reads null when destroyed is emitted, so the null test finds a
        // dying owner's entries.
        const bool match = (o->owner == owner || o->owner.isNull()) && (name.isEmpty() || o->name == name);
        if (match)
            o->removed = true;
        return match;
    });
}

void NotificationCenter::post(const QString& name, const QVariant& object) {
    if (!MainQueue::isMainThread()) {
        MainQueue::async([this, name, object] { post(name, object); });
        return;
    }
    // Handlers may add or remove observers, so the loop runs over a copy; the removed flag stops
    // entries dropped meanwhile.
    std::vector<std::shared_ptr<Observer>> matching;
    for (const auto& o : observers_)
        if (o->name == name)
            matching.push_back(o);
    for (const auto& o : matching)
        if (!o->removed && o->owner)
            o->handler(object);
}
