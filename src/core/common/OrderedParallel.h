#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pelmar
{

// Runs aWork(i) for every i in [0, aCount) on up to aThreads worker threads and hands each
// result to aDeliver(i, result) on the calling thread, in index order, as if the items were
// done one after the other.
// - The workers run at most aWindow items ahead of the delivery, so the results held stay
//   few whatever aCount is.
// - An exception thrown by aWork(i) is rethrown on the calling thread when item i's turn comes
//   (every item before it has been delivered); one thrown by aDeliver propagates as well. The
//   workers are stopped and joined before anything propagates.
// - While the calling thread waits, aKeepAlive (when given) is called about every 50 ms, so a
//   window can repaint.
// With aThreads <= 1 or fewer than two items everything runs on the calling thread.
template <typename TResult>
void OrderedParallelFor(int aCount, int aThreads, int aWindow, const std::function<TResult(int)> &aWork,
                        const std::function<void(int, TResult &)> &aDeliver,
                        const std::function<void()> &aKeepAlive = {})
{
    if (aThreads <= 1 || aCount < 2) {
        for (int i = 0; i < aCount; ++i) {
            TResult r = aWork(i);
            aDeliver(i, r);
        }
        return;
    }
    struct TSlot {
        std::optional<TResult> Result;
        std::exception_ptr Error;
        bool Done = false;
    };
    const int window = std::max(aWindow, 1);
    std::vector<TSlot> cells(static_cast<size_t>(aCount));
    std::mutex m;
    std::condition_variable ready;   // a result arrived
    std::condition_variable advance; // the delivery moved on
    int next = 0;                    // the item delivered next
    int claimed = 0;
    bool stop = false;
    // Who sleeps: a wake-up is a system call, so nobody is woken who does not wait.
    int idleWorkers = 0;
    bool delivering = false; // the calling thread waits for item `next`

    const auto worker = [&] {
        for (;;) {
            int i = 0;
            {
                std::unique_lock lock(m);
                ++idleWorkers;
                advance.wait(lock, [&] { return stop || claimed >= aCount || claimed < next + window; });
                --idleWorkers;
                if (stop || claimed >= aCount)
                    return;
                i = claimed++;
            }
            std::optional<TResult> r;
            std::exception_ptr error;
            try {
                r.emplace(aWork(i));
            } catch (...) {
                error = std::current_exception();
            }
            bool wake = false;
            {
                std::lock_guard lock(m);
                TSlot &slot = cells[static_cast<size_t>(i)];
                slot.Result = std::move(r);
                slot.Error = error;
                slot.Done = true;
                wake = delivering && i == next;
            }
            if (wake)
                ready.notify_all();
        }
    };
    std::vector<std::thread> pool;
    const auto finish = [&] {
        {
            std::lock_guard lock(m);
            stop = true;
        }
        advance.notify_all();
        for (std::thread &t : pool)
            t.join();
        pool.clear();
    };
    for (int t = 0; t < std::min(aThreads, aCount); ++t)
        pool.emplace_back(worker);
    try {
        for (int i = 0; i < aCount; ++i) {
            TSlot slot;
            bool wake = false;
            {
                std::unique_lock lock(m);
                TSlot &held = cells[static_cast<size_t>(i)];
                while (!held.Done) {
                    delivering = true;
                    ready.wait_for(lock, std::chrono::milliseconds(50));
                    delivering = false;
                    if (!held.Done && aKeepAlive) {
                        // The lock is not held meanwhile, so the workers go on.
                        lock.unlock();
                        aKeepAlive();
                        lock.lock();
                    }
                }
                slot = std::move(held);
                held = TSlot();
                next = i + 1;
                wake = idleWorkers > 0;
            }
            if (wake)
                advance.notify_all();
            if (slot.Error)
                std::rethrow_exception(slot.Error);
            aDeliver(i, *slot.Result);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

} // namespace pelmar
