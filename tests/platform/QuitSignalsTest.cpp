#include "QuitSignals.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

// SIGTERM and SIGINT end the event loop as the application's quit does; a second signal of the
// same kind, once the first has arrived, ends the process.
TEST(QuitSignals, ASignalQuitsTheEventLoopAndASecondEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        EXPECT_EXIT(
            {
                QuitSignals quitSignals;
                ::raise(signal);
                std::fprintf(stderr, "the event loop ended with %d\n", QCoreApplication::exec());
                ::raise(signal);
                _exit(3);
            },
            ::testing::KilledBySignal(signal), "the event loop ended with 0");
    }
}
