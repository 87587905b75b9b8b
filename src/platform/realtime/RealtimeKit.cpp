/*
 * Asks the RealtimeKit service over D-Bus to raise a thread's scheduling, falling back step by
 * step to what the process can do itself. broker() puts each request on one serial queue; there
 * grant() walks the chain on blocking calls and its result goes to ThreadPriority::report(). A
 * step that fails is not an error: the next one is tried, and an empty Grant is returned when none
 * succeeds.
 */
#include "RealtimeKit.h"

#include "SerialQueue.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <algorithm>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace RealtimeKit {

namespace {
const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
const QString kInterface = QStringLiteral("org.freedesktop.RealtimeKit1");
constexpr int kTimeoutMs = 1000;

// Blocks the calling thread for up to kTimeoutMs. Failures and timeouts come back as a message of
// another type than ReplyMessage, which is what succeeded() tests.
QDBusMessage call(const QDBusConnection& bus, const QString& interface, const QString& method,
                  const QList<QVariant>& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, kTimeoutMs);
}

bool succeeded(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }

// Properties.Get wraps its result in a D-Bus variant, so it is unwrapped before the conversion. A
// failed call, an empty reply and a value that is not a number all give nullopt.
std::optional<qlonglong> property(const QDBusConnection& bus, const QString& name) {
    const QDBusMessage reply = call(bus, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {kInterface, name});
    if (!succeeded(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = reply.arguments().first().value<QDBusVariant>().variant().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// RealtimeKit serves only processes whose real-time threads cannot compute longer than its
// limit without sleeping (the kernel ends them otherwise).
void limitRealtimeCpu(qlonglong maxUs) {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return;
    const auto allowed = static_cast<rlim_t>(maxUs);
    // Limits are only lowered, and the soft one is kept at or below the hard one because setrlimit
    // rejects the pair otherwise. With maxUs 200000, two infinite limits both become 200000, while
    // a soft limit of 50000 stays.
    limit.rlim_max = limit.rlim_max == RLIM_INFINITY ? allowed : std::min(limit.rlim_max, allowed);
    limit.rlim_cur = limit.rlim_cur == RLIM_INFINITY ? limit.rlim_max : std::min(limit.rlim_cur, limit.rlim_max);
    setrlimit(RLIMIT_RTTIME, &limit);
}
}  // namespace

ThreadPriority::Grant grant(pid_t tid, ThreadPriority::Role role, const QDBusConnection& bus) {
    using ThreadPriority::Grant;
    using ThreadPriority::Level;
    const auto pid = static_cast<qulonglong>(getpid());
    const auto thread = static_cast<qulonglong>(tid);
    const QString by = QStringLiteral("by RealtimeKit");
    if (role == ThreadPriority::Role::Audio && bus.isConnected()) {
        const auto highest = property(bus, QStringLiteral("MaxRealtimePriority"));
        const auto rtTime = property(bus, QStringLiteral("RTTimeUSecMax"));
        // Both properties are needed: the CPU limit must be in place before real time is
        // requested. It covers the whole process and stays lowered even if the request is then
        // refused.
        if (highest && rtTime && *highest >= 1) {
            const int priority = std::min<int>(ThreadPriority::kAudioPriority, static_cast<int>(*highest));
            limitRealtimeCpu(*rtTime);
            if (succeeded(call(bus, kInterface, QStringLiteral("MakeThreadRealtimeWithPID"),
                               {pid, thread, static_cast<quint32>(priority)})))
                return {Level::Realtime, priority, by.toStdString()};
        }
    }
    int nice = 0;
    if (ThreadPriority::raiseNice(tid, ThreadPriority::kRaisedNice, &nice))
        return {Level::RaisedNice, nice, "directly"};
    if (bus.isConnected()) {
        // An unreadable property counts as 0, so nice cannot come out negative and no request is
        // sent. With a minimum of -5, a wish for -10 would become -5.
        const int lowest = static_cast<int>(property(bus, QStringLiteral("MinNiceLevel")).value_or(0));
        nice = std::max(ThreadPriority::kRaisedNice, lowest);
        if (nice < 0 && succeeded(call(bus, kInterface, QStringLiteral("MakeThreadHighPriorityWithPID"),
                                       {pid, thread, static_cast<qint32>(nice)})))
            return {Level::RaisedNice, nice, by.toStdString()};
    }
    return {};
}

ThreadPriority::Broker broker(const QString& busAddress) {
    // Lives for the whole process: a request may still be on its way at exit.
    static SerialQueue* const queue = new SerialQueue("realtime.kit");
    return [busAddress](pid_t tid, ThreadPriority::Role role) {
        queue->async([busAddress, tid, role] {
            // Connecting happens on the queue too, so the asking thread does not wait for it
            // either.
            const QDBusConnection bus =
                busAddress.isEmpty() ? QDBusConnection::systemBus()
                                     : QDBusConnection::connectToBus(busAddress, QStringLiteral("realtime-kit"));
            ThreadPriority::report(role, grant(tid, role, bus));
        });
    };
}

}  // namespace RealtimeKit
