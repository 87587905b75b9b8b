// The RealtimeKit client against a stand-in RealtimeKit on a private bus: the calls it makes
// (method, process, thread, priority), the CPU-time limit it sets first, its fallback when
// RealtimeKit refuses, and a machine without any bus.
#include "RealtimeKit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QProcess>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>
#include <sys/resource.h>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// Answers on the bus under RealtimeKit's interface name, with its properties and slots exported by
// Qt. QDBusContext lets a slot reply with an error. The slots run on the test's own thread while
// it processes events, so calls needs no lock.
class FakeRealtimeKit : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
    Q_PROPERTY(int MaxRealtimePriority READ maxRealtimePriority)
    Q_PROPERTY(qlonglong RTTimeUSecMax READ rtTimeUSecMax)
    Q_PROPERTY(int MinNiceLevel READ minNiceLevel)

public:
    // In microseconds, the unit RLIMIT_RTTIME uses as well, so the two can be compared directly:
    // 200,000 is a fifth of a second.
    static constexpr qlonglong kRtTimeMax = 200'000;
    // One recorded request. The signed 64-bit priority holds both the unsigned real-time priority
    // and a nice value, which may be negative.
    struct Call {
        QString method;
        qulonglong process = 0, thread = 0;
        qlonglong priority = 0;
    };
    QList<Call> calls;
    bool refuseRealtime = false;

    int maxRealtimePriority() const { return 20; }
    qlonglong rtTimeUSecMax() const { return kRtTimeMax; }
    int minNiceLevel() const { return -15; }

public slots:
    // The slot's name and parameter types make up the D-Bus signature, so changing either would
    // stop the client's call from matching. The request is recorded before the decision, so a
    // refused one counts too.
    void MakeThreadRealtimeWithPID(qulonglong process, qulonglong thread, uint priority) {
        calls.append({"MakeThreadRealtimeWithPID", process, thread, priority});
        // As RealtimeKit does: only for a process whose real-time CPU time is limited.
        rlimit limit{};
        getrlimit(RLIMIT_RTTIME, &limit);
        if (refuseRealtime || limit.rlim_max == RLIM_INFINITY || limit.rlim_max > rlim_t(kRtTimeMax))
            sendErrorReply(QDBusError::AccessDenied, "refused");
    }
    // Takes a signed priority because raised nice values are negative. It never refuses.
    void MakeThreadHighPriorityWithPID(qulonglong process, qulonglong thread, int priority) {
        calls.append({"MakeThreadHighPriorityWithPID", process, thread, priority});
    }
};

class RealtimeKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        // A skip in SetUp leaves out the test body, but TearDown still runs. It then finds a
        // process that was never started, for which kill does nothing.
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        // With --nofork the daemon stays the direct child of bus_, so kill reaches it. It prints
        // its address on standard output, and that line also tells that it is ready.
        bus_.start(daemon, {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(bus_.waitForReadyRead(10'000));
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        QDBusConnection service = QDBusConnection::connectToBus(address_, "fake-realtimekit");
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerService("org.freedesktop.RealtimeKit1"));
        ASSERT_TRUE(service.registerObject("/org/freedesktop/RealtimeKit1", &kit_,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    }
    void TearDown() override {
        // Qt keeps connections by name. Unless both names are dropped, connectToBus in the next
        // test would hand back the connection to the old daemon.
        QDBusConnection::disconnectFromBus("fake-realtimekit");
        QDBusConnection::disconnectFromBus("realtimekit-client");
        bus_.kill();
        bus_.waitForFinished();
    }

    // The client's chain for a thread of its own (so that a nice value taken on the way is that
    // thread's), while this thread serves the stand-in.
    ThreadPriority::Grant grantOnAThread(const QString& address, pid_t* tid,
                                         ThreadPriority::Role role = ThreadPriority::Role::Audio) {
        // Written by the client thread and read after join, so it needs no lock; done is atomic
        // because the loop below polls it meanwhile.
        ThreadPriority::Grant grant;
        std::atomic<bool> done{false};
        std::thread client([&] {
            *tid = ThreadPriority::currentThreadId();
            grant = RealtimeKit::grant(*tid, role,
                                       QDBusConnection::connectToBus(address, "realtimekit-client"));
            done = true;
        });
        for (QDeadlineTimer deadline(10'000); !done && !deadline.hasExpired(); QThread::msleep(1))
            QCoreApplication::processEvents();
        client.join();
        return grant;
    }

    QProcess bus_;
    QString address_;
    FakeRealtimeKit kit_;
};

TEST_F(RealtimeKitTest, AsksForRealTimeWithTheCpuTimeLimitItRequires) {
    pid_t tid = 0;
    const auto grant = grantOnAThread(address_, &tid);
    EXPECT_EQ(grant.level, ThreadPriority::Level::Realtime);
    EXPECT_EQ(grant.value, ThreadPriority::kAudioPriority);
    EXPECT_EQ(grant.by, "by RealtimeKit");
    // Stops the test here if the count is wrong, since the lines below index into the list.
    ASSERT_EQ(kit_.calls.size(), 1);
    EXPECT_EQ(kit_.calls[0].method, "MakeThreadRealtimeWithPID");
    EXPECT_EQ(kit_.calls[0].process, qulonglong(getpid()));
    // The kernel's thread id, not the process id: the request has to name the client thread that
    // asked.
    EXPECT_EQ(kit_.calls[0].thread, qulonglong(tid));
    EXPECT_EQ(kit_.calls[0].priority, ThreadPriority::kAudioPriority);
    rlimit limit{};
    getrlimit(RLIMIT_RTTIME, &limit);
    // The client thread has ended, but the limit belongs to the whole process and can still be
    // read here.
    EXPECT_LE(limit.rlim_max, rlim_t(FakeRealtimeKit::kRtTimeMax));
}

// A refused audio thread, and an engine thread (never real time), get a raised nice value.
TEST_F(RealtimeKitTest, RefusedRealTimeFallsBackToARaisedNiceValue) {
    kit_.refuseRealtime = true;
    for (const auto role : {ThreadPriority::Role::Audio, ThreadPriority::Role::Engine}) {
        SCOPED_TRACE(role == ThreadPriority::Role::Audio ? "audio" : "engine");
        // The audio role asks for real time once and is refused; the engine role does not ask.
        // With the nice request added, that makes two calls or one.
        const qsizetype realtimeAsked = role == ThreadPriority::Role::Audio ? 1 : 0;
        kit_.calls.clear();
        pid_t tid = 0;
        const auto grant = grantOnAThread(address_, &tid, role);
        EXPECT_EQ(grant.level, ThreadPriority::Level::RaisedNice);
        // Where the process may lower its nice value itself, it does; else RealtimeKit is asked.
        if (grant.by == "directly") {
            EXPECT_EQ(grant.value, ThreadPriority::kRaisedNice);
            EXPECT_EQ(kit_.calls.size(), realtimeAsked);
        } else {
            EXPECT_EQ(grant.by, "by RealtimeKit");
            // For audio the refused real-time request comes first and the nice request second,
            // which is why the last entry is examined.
            ASSERT_EQ(kit_.calls.size(), realtimeAsked + 1);
            EXPECT_EQ(kit_.calls.back().method, "MakeThreadHighPriorityWithPID");
            EXPECT_EQ(kit_.calls.back().thread, qulonglong(tid));
            EXPECT_EQ(kit_.calls.back().priority, ThreadPriority::kRaisedNice);
        }
    }
}

TEST_F(RealtimeKitTest, WithoutABusTheRoadRunsOnWhatever) {
    pid_t tid = 0;
    // No socket exists at this address, so the client gets a connection that is not connected.
    const auto grant = grantOnAThread("unix:path=/nonexistent/bus", &tid);
    EXPECT_NE(grant.level, ThreadPriority::Level::Realtime);
    // Without the bus, a raised nice value can come only from the process itself; failing that,
    // the thread keeps its normal level.
    EXPECT_TRUE(grant.level == ThreadPriority::Level::Normal || grant.by == "directly");
    EXPECT_TRUE(kit_.calls.isEmpty());
}

}  // namespace

#include "RealtimeKitTest.moc"
