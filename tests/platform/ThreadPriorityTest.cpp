// Scheduling of the road's threads on what the process is allowed. Audio threads: real time
// directly where RLIMIT_RTPRIO (or the capability) allows it, else the broker, else the nearest
// nice value RLIMIT_NICE allows, else nothing; never a failure. Engine threads the same without
// real time. Every case runs against a kernel that answers by the process's limits; one runs
// against the machine's own.
#include "ThreadPriority.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace {

using ThreadPriority::Role;

// What the process is allowed: everything (CAP_SYS_NICE), or only its limits.
struct Limits {
    bool privileged;
    rlim_t rtprio, nice;
};

// Answers as the kernel does a process with those limits, for one thread at nice 0: SCHED_RR up
// to RLIMIT_RTPRIO, a nice value down to 20 - RLIMIT_NICE; with the capability, anything.
class LimitedKernel : public ThreadPriority::Kernel {
public:
    LimitedKernel(Limits limits, pid_t tid) : limits_(limits), tid_(tid) {}

    bool schedSetScheduler(pid_t tid, int priority) override {
        if (tid != tid_ || (!limits_.privileged && rlim_t(priority) > limits_.rtprio))
            return false;
        realtime_ = priority;
        return true;
    }
    std::optional<int> getPriority(pid_t tid) override { return tid == tid_ ? std::optional(nice_) : std::nullopt; }
    bool setPriority(pid_t tid, int nice) override {
        if (tid != tid_ || (!limits_.privileged && nice < nice_ && nice < 20 - int(limits_.nice)))
            return false;
        nice_ = nice;
        return true;
    }
    std::optional<rlim_t> realtimeLimit() override { return limits_.rtprio; }
    std::optional<rlim_t> niceLimit() override { return limits_.nice; }

    // "SCHED_RR 2", "normal, nice -5": the thread's scheduling.
    std::string scheduling() const {
        return realtime_ ? "SCHED_RR " + std::to_string(realtime_) : "normal, nice " + std::to_string(nice_);
    }

private:
    Limits limits_;
    pid_t tid_;
    int realtime_ = 0;
    int nice_ = 0;
};

// The calling thread's scheduling on this machine, in the same words.
std::string scheduling() {
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    sched_param param{};
    sched_getparam(0, &param);
    if (policy == SCHED_RR)
        return "SCHED_RR " + std::to_string(param.sched_priority);
    return "normal, nice " + std::to_string(getpriority(PRIO_PROCESS, 0));
}

bool hasCapability(int bit) {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    unsigned long long effective = 0;
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "CapEff: %llx", &effective) == 1)
            break;
    if (status)
        std::fclose(status);
    return (effective >> bit) & 1;
}
constexpr int kCapSysNice = 23;

class ThreadPriorityTest : public ::testing::Test {
protected:
    void TearDown() override {
        ThreadPriority::disable();
        ThreadPriority::useKernel(nullptr);
    }
};

TEST_F(ThreadPriorityTest, TakesWhatTheLimitsAllowInOrder) {
    struct Case {
        const char* name;
        Limits limits;
        bool broker;
        Role role;
        const char* expected;
        bool brokerAsked;
    };
    const Case cases[] = {
        {"privileged", {true, 0, 0}, false, Role::Audio, "SCHED_RR 2", false},
        {"privileged: real time taken before asking the broker", {true, 0, 0}, true, Role::Audio, "SCHED_RR 2", false},
        {"privileged: the engine takes a nice value, not real time", {true, 0, 0}, false, Role::Engine,
         "normal, nice -11", false},
        {"the engine never takes real time itself: the broker is asked", {false, 5, 0}, true, Role::Engine,
         "normal, nice 0", true},
        {"RLIMIT_RTPRIO allows real time", {false, 5, 0}, false, Role::Audio, "SCHED_RR 2", false},
        {"RLIMIT_RTPRIO allows real time up to 1", {false, 1, 0}, false, Role::Audio, "SCHED_RR 1", false},
        {"no real time: the broker is asked", {false, 0, 0}, true, Role::Audio, "normal, nice 0", true},
        {"no real time, no broker: nice as low as allowed", {false, 0, 25}, false, Role::Engine, "normal, nice -5", false},
        {"no real time, no broker: the full raised nice", {false, 0, 40}, false, Role::Engine, "normal, nice -11", false},
        {"nothing allowed: normal, and no failure", {false, 0, 0}, false, Role::Audio, "normal, nice 0", false},
    };
    constexpr pid_t tid = 4242;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LimitedKernel kernel(c.limits, tid);
        ThreadPriority::useKernel(&kernel);
        std::optional<std::pair<pid_t, Role>> asked;
        if (c.broker)
            ThreadPriority::enable([&asked](pid_t t, Role r) { asked = {t, r}; });
        else
            ThreadPriority::enable();
        ThreadPriority::promote(tid, c.role);
        EXPECT_EQ(kernel.scheduling(), c.expected);
        EXPECT_EQ(asked.has_value(), c.brokerAsked);
        if (asked) {
            EXPECT_EQ(*asked, std::make_pair(tid, c.role));
        }
    }
}

TEST_F(ThreadPriorityTest, NothingIsRaisedUntilEnabled) {
    LimitedKernel kernel({true, 0, 0}, 4242);
    ThreadPriority::useKernel(&kernel);
    ThreadPriority::promote(4242, Role::Audio);
    EXPECT_EQ(kernel.scheduling(), "normal, nice 0");
}

// The machine's own kernel, in a child process (the thread keeps what it got).
TEST_F(ThreadPriorityTest, AnAudioThreadRunsAtRealTimeWhereTheMachineAllowsIt) {
    rlimit rtprio{};
    getrlimit(RLIMIT_RTPRIO, &rtprio);
    if (!hasCapability(kCapSysNice) && rtprio.rlim_cur < rlim_t(ThreadPriority::kAudioPriority))
        GTEST_SKIP() << "this process may not take real time (no CAP_SYS_NICE, RLIMIT_RTPRIO " << rtprio.rlim_cur << ")";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ThreadPriority::enable();
            ThreadPriority::promote(ThreadPriority::currentThreadId(), Role::Audio);
            const std::string now = scheduling();
            std::fprintf(stderr, "scheduling: %s\n", now.c_str());
            _exit(now == "SCHED_RR 2" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Grants no other test reaches (the cases above print theirs in this process too).
TEST(ThreadPriorityReport, EachGrantIsPrintedOnce) {
    testing::internal::CaptureStdout();
    const ThreadPriority::Grant granted{ThreadPriority::Level::Realtime, 7, "by the test"};
    ThreadPriority::report(Role::Audio, granted);
    ThreadPriority::report(Role::Audio, granted);
    ThreadPriority::report(Role::Engine, {ThreadPriority::Level::RaisedNice, -3, "by the test"});
    ThreadPriority::report(Role::Engine, {ThreadPriority::Level::Normal, 0, "by the test"});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Scheduling of the audio threads: real time (SCHED_RR, priority 7), granted by the test.\n"
              "Scheduling of the engine's threads: no real time; nice -3, granted by the test.\n"
              "Scheduling of the engine's threads: normal; neither real time nor a raised nice value was granted.\n");
}

}  // namespace
