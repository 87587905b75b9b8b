// The callers of one reply: those who join while it is handed out get it once, after those who
// were waiting, and the closure that runs while they join stays intact.
#include "ReplyCallers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
struct Waiting {
    ReplyCallers<int> callers;
    std::vector<int> got;  // the callers served, by number, each with the reply's value
};
}  // namespace

// The first closure captures one pointer, small enough to be stored inside its std::function, and
// reads that capture after forty callers have joined: were it called where it stands in a list
// that grows, the read would be of freed memory.
TEST(ReplyCallersTest, CallersWhoJoinDuringTheHandOutGetTheReplyOnce) {
    Waiting w;
    w.callers.add([at = &w](int reply) {
        for (int i = 0; i < 40; ++i)
            at->callers.add([at, i](int value) { at->got.push_back(100 * value + i); });
        at->got.push_back(100 * reply + 98);
    });
    w.callers.add({});  // an absent callback is skipped
    w.callers.add([at = &w](int reply) { at->got.push_back(100 * reply + 99); });
    w.callers.handOut(7);

    std::vector<int> expected{798, 799};
    for (int i = 0; i < 40; ++i)
        expected.push_back(700 + i);
    EXPECT_EQ(w.got, expected);
    w.callers.handOut(8);
    EXPECT_EQ(w.got.size(), expected.size()) << "each caller is served once";
}
