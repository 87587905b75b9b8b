// Scheduling of the road's threads on what the process is allowed: each case runs in a child
// process that sets its limits (and gives up root, unless the case is root's), then promotes its
// own thread. Audio threads: real time directly where RLIMIT_RTPRIO (or root) allows it, else the
// broker, else the nearest nice value RLIMIT_NICE allows, else nothing; never a failure. Engine
// threads the same without real time.
#include "ThreadPriority.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <grp.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using ThreadPriority::Role;

// What the child process is allowed: root with its capabilities kept, or only these limits.
struct Limits {
    bool privileged;
    rlim_t rtprio, nice;
};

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
constexpr int kCapSysNice = 23, kCapSysResource = 24;

// Whether this process can give a child those limits.
bool canConfine(Limits limits) {
    if (limits.privileged)
        return geteuid() == 0 && hasCapability(kCapSysNice);
    rlimit rt{}, nice{};
    getrlimit(RLIMIT_RTPRIO, &rt);
    getrlimit(RLIMIT_NICE, &nice);
    return hasCapability(kCapSysResource) || (rt.rlim_max >= limits.rtprio && nice.rlim_max >= limits.nice);
}

// Sets both limits, then gives up root unless privileged: from here on only the limits allow
// anything.
bool confine(Limits limits) {
    const rlimit rt{limits.rtprio, limits.rtprio}, nice{limits.nice, limits.nice};
    if (setrlimit(RLIMIT_RTPRIO, &rt) != 0 || setrlimit(RLIMIT_NICE, &nice) != 0)
        return false;
    if (!limits.privileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
        return false;
    return true;
}

// "SCHED_RR 2", "normal, nice -5": the calling thread's scheduling.
std::string scheduling() {
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    sched_param param{};
    sched_getparam(0, &param);
    if (policy == SCHED_RR)
        return "SCHED_RR " + std::to_string(param.sched_priority);
    return "normal, nice " + std::to_string(getpriority(PRIO_PROCESS, 0));
}

// Exits 0 when the thread ends as `expected` and the broker was asked (for this thread and role)
// exactly when `brokerAsked`.
[[noreturn]] void promoteAndCheck(Limits limits, bool withBroker, Role role, const std::string& expected,
                                  bool brokerAsked) {
    if (!confine(limits))
        _exit(2);
    static bool asked = false;
    static Role askedFor = Role::Engine;
    if (withBroker)
        ThreadPriority::enable([](pid_t tid, Role r) {
            asked = tid == ThreadPriority::currentThreadId();
            askedFor = r;
        });
    else
        ThreadPriority::enable();
    ThreadPriority::promote(ThreadPriority::currentThreadId(), role);
    const std::string now = scheduling();
    std::fprintf(stderr, "scheduling: %s\n", now.c_str());
    _exit(now == expected && asked == brokerAsked && (!asked || askedFor == role) ? 0 : 1);
}

class ThreadPriorityTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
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
        {"root", {true, 0, 0}, false, Role::Audio, "SCHED_RR 2", false},
        {"root: real time taken before asking the broker", {true, 0, 0}, true, Role::Audio, "SCHED_RR 2", false},
        {"root: the engine takes a nice value, not real time", {true, 0, 0}, false, Role::Engine, "normal, nice -11",
         false},
        {"the engine never takes real time itself: the broker is asked", {false, 5, 0}, true, Role::Engine,
         "normal, nice 0", true},
        {"RLIMIT_RTPRIO allows real time", {false, 5, 0}, false, Role::Audio, "SCHED_RR 2", false},
        {"RLIMIT_RTPRIO allows real time up to 1", {false, 1, 0}, false, Role::Audio, "SCHED_RR 1", false},
        {"no real time: the broker is asked", {false, 0, 0}, true, Role::Audio, "normal, nice 0", true},
        {"no real time, no broker: nice as low as allowed", {false, 0, 25}, false, Role::Engine, "normal, nice -5", false},
        {"no real time, no broker: the full raised nice", {false, 0, 40}, false, Role::Engine, "normal, nice -11", false},
        {"nothing allowed: normal, and no failure", {false, 0, 0}, false, Role::Audio, "normal, nice 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!canConfine(c.limits)) {
            std::printf("skipped \"%s\": not allowed to set that up here\n", c.name);
            continue;
        }
        EXPECT_EXIT(promoteAndCheck(c.limits, c.broker, c.role, c.expected, c.brokerAsked),
                    ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ThreadPriorityTest, NothingIsRaisedUntilEnabled) {
    if (!canConfine({true, 0, 0}))
        GTEST_SKIP() << "needs root";
    EXPECT_EXIT(
        {
            confine({true, 0, 0});
            ThreadPriority::promote(ThreadPriority::currentThreadId(), Role::Audio);
            _exit(scheduling() == "normal, nice 0" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ThreadPriorityReport, EachGrantIsPrintedOnce) {
    testing::internal::CaptureStdout();
    const ThreadPriority::Grant direct{ThreadPriority::Level::Realtime, 2, "directly"};
    ThreadPriority::report(Role::Audio, direct);
    ThreadPriority::report(Role::Audio, direct);
    ThreadPriority::report(Role::Engine, {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Scheduling of the audio threads: real time (SCHED_RR, priority 2), granted directly.\n"
              "Scheduling of the engine's threads: normal; neither real time nor a raised nice value was granted.\n");
}

}  // namespace
