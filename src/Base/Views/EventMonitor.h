#pragma once
// Watches events of some types across the application before they reach their widgets.
// A local monitor's handler sees each event once (not again as it bubbles to the parents)
// and answers whether the event goes on. Global monitors (other applications' events) do
// not exist here: starting one installs nothing.

#include <QEvent>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>

class QWidget;

class EventMonitor {
public:
    enum class MonitorType { global, local };
    using GlobalHandler = std::function<void(QWidget* target, QEvent* event)>;
    using LocalHandler = std::function<bool(QWidget* target, QEvent* event)>;

    EventMonitor(MonitorType type, QSet<QEvent::Type> mask, GlobalHandler globalHandler, LocalHandler localHandler);
    ~EventMonitor();

    void start();
    void stop();
    bool isRunning() const { return monitor_ != nullptr; }

    // Mouse-down of any button.
    static QSet<QEvent::Type> mouseDownMask() { return {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick}; }

private:
    class Filter;
    MonitorType type_;
    QSet<QEvent::Type> mask_;
    GlobalHandler globalHandler_;
    LocalHandler localHandler_;
    Filter* monitor_ = nullptr;  // deleted later: stop() may run inside its own handler
};
