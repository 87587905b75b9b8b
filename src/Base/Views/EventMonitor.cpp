/*
 * Watches chosen event types across the application through a filter on the application object.
 * start() installs it for local monitors that have a handler, and stop() or destruction takes it
 * away. For each matching widget event the handler decides: true lets the event go on, false
 * consumes it.
 */
#include "EventMonitor.h"

#include <QCoreApplication>
#include <QInputEvent>
#include <QWidget>

class EventMonitor::Filter : public QObject {
public:
    Filter(QSet<QEvent::Type> mask, LocalHandler handler) : mask_(std::move(mask)), handler_(std::move(handler)) {}

    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!mask_.contains(event->type()))
            return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget)
            return false;  // window-level copies reach the widget next
        // A mouse event bubbling to the parents is seen again with the same time and place.
        if (auto* input = dynamic_cast<QSinglePointEvent*>(event)) {
            const auto key = std::make_pair(input->timestamp(), input->globalPosition());
            // The type is compared as well, so a different kind of event at the same time and
            // place still reaches the handler.
            if (seen_ && key == last_ && event->type() == lastType_)
                return false;
            seen_ = true;
            last_ = key;
            lastType_ = event->type();
        }
        // Inverted because Qt reads true from an event filter as "stop here".
        return !handler_(widget, event);
    }

private:
    QSet<QEvent::Type> mask_;
    LocalHandler handler_;
    bool seen_ = false;
    std::pair<quint64, QPointF> last_;
    QEvent::Type lastType_ = QEvent::None;
};

EventMonitor::EventMonitor(MonitorType type, QSet<QEvent::Type> mask, GlobalHandler globalHandler,
                           LocalHandler localHandler)
    : type_(type), mask_(std::move(mask)), globalHandler_(std::move(globalHandler)), localHandler_(std::move(localHandler)) {}

EventMonitor::~EventMonitor() { stop(); }

void EventMonitor::start() {
    if (type_ != MonitorType::local || !localHandler_ || !QCoreApplication::instance())
        return;
    // Removes the filter of an earlier start(), so the handler is not called twice per event.
    stop();
    monitor_ = new Filter(mask_, localHandler_);
    QCoreApplication::instance()->installEventFilter(monitor_);
}

void EventMonitor::stop() {
    if (!monitor_)
        return;
    // The monitor may outlive the application object, in which case there is nothing to remove the
    // filter from.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(monitor_);
    // stop() can be called from inside the handler, while the filter's own eventFilter() is still
    // running, so deletion waits for the event loop.
    monitor_->deleteLater();
    monitor_ = nullptr;
}
