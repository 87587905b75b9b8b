#pragma once
// Element-wise work over rows, split into contiguous row ranges over the pool of the calling
// thread's scope when there is enough of it to repay the hand-off. Each row is computed the same
// way whichever part holds it, so the result does not depend on the thread count.

#include "WorkerPool.h"

#include <algorithm>
#include <cstdint>

namespace nn {

// Below this much work (about a float copied per unit, some 10 us on one core when the floats
// come from memory) a hand-off to the pool, a microsecond or two, costs more than it saves: the
// work stays on the calling thread.
constexpr int64_t kSplitWorkMin = 16 * 1024;
// A sine or exponential weighed against copying a float.
constexpr int64_t kTranscendentalWork = 32;

// Calls fn(begin, end) on ranges that together cover rows [0, rows) once.
template <class Fn>
void forRowRanges(int32_t rows, int64_t workPerRow, Fn&& fn) {
    WorkerPool* pool = WorkerPool::current();
    if (!pool || rows * workPerRow < kSplitWorkMin) {
        fn(0, rows);
        return;
    }
    // A range of rows handed out is worth a few claims of the ticket at least.
    const int grain = static_cast<int>(std::max<int64_t>(1, kSplitWorkMin / 8 / workPerRow));
    pool->runRanges(rows, grain, [&](int begin, int end) { fn(static_cast<int32_t>(begin), static_cast<int32_t>(end)); });
}

}  // namespace nn
