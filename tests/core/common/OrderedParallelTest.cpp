/*
 * Tests OrderedParallelFor, which runs a work function for each index on worker threads and hands
 * each result to a delivery function on the calling thread in index order. A window limits how far
 * work may run ahead of delivery. Each parameterised test runs with 1, 2, 4 and 8 threads and
 * checks the order and thread of delivery, the window bound, which exception reaches the caller,
 * and that workers stop after a delivery throws. A last test checks the keep-alive callback called
 * while the caller waits.
 */
#include "core/common/OrderedParallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace pelmar;

namespace
{

// Later items finish first, so that any delivery out of order would show.
void unevenWork(int i, int aCount)
{
    // The sleep is 200 µs times ((aCount - i) mod 7). With aCount 60, item 54 sleeps 1200 µs, item
    // 59 sleeps 200 µs and item 53 does not sleep, so in each run of seven the earlier items
    // finish last.
    std::this_thread::sleep_for(std::chrono::microseconds(200 * ((aCount - i) % 7)));
}

// An empty fixture, there only so TEST_P can read the thread count through GetParam().
class OrderedParallel : public testing::TestWithParam<int>
{
};

} // namespace

TEST_P(OrderedParallel, DeliversEveryResultInIndexOrderOnTheCallingThread)
{
    const int threads = GetParam();
    const int n = 60;
    const auto caller = std::this_thread::get_id();
    std::vector<int> delivered;
    bool allOnCaller = true;
    // The arguments are 60 items, the thread count, a window of 3, the work function and the
    // delivery function, which gets the result by non-const reference.
    OrderedParallelFor<int>(
        n, threads, 3,
        [&](int i) {
            unevenWork(i, n);
            return i * i;
        },
        [&](int i, int &r) {
            EXPECT_EQ(r, i * i);
            delivered.push_back(i);
            // The flag is updated on every delivery, so a single call on another thread leaves it
            // false.
            allOnCaller = allOnCaller && std::this_thread::get_id() == caller;
        });
    std::vector<int> expected(n);
    for (int i = 0; i < n; ++i)
        expected[static_cast<size_t>(i)] = i;
    // The expected list is 0 to 59 once each, so a reordered, missing or repeated delivery fails
    // here.
    EXPECT_EQ(delivered, expected);
    EXPECT_TRUE(allOnCaller);
}

TEST_P(OrderedParallel, WorkersStayWithinTheWindow)
{
    const int threads = GetParam();
    const int window = 4;
    const int n = 80;
    std::atomic<int> deliveredCount{0};
    std::atomic<int> furthestAhead{0};
    OrderedParallelFor<int>(
        n, threads, window,
        [&](int i) {
            // This is how many items this one starts ahead of the delivered count. A stale read of
            // the count can only make it larger, so the check errs on the strict side.
            const int ahead = i - deliveredCount.load();
            int seen = furthestAhead.load();
            // The compare-exchange loop keeps the largest value seen by any thread. On failure it
            // reloads seen and stops once seen is already at least ahead.
            while (ahead > seen && !furthestAhead.compare_exchange_weak(seen, ahead)) {
            }
            return i;
        },
        [&](int, int &) {
            // A slow consumer: the workers would run far ahead without the window.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            ++deliveredCount;
        });
    EXPECT_EQ(deliveredCount.load(), n);
    // With one thread, no item may start before every earlier one is delivered. Otherwise the
    // limit is the window: with a window of 4, item 10 may start once 6 items are delivered.
    EXPECT_LE(furthestAhead.load(), threads <= 1 ? 0 : window);
}

TEST_P(OrderedParallel, AWorkersExceptionArrivesAfterEveryItemBeforeIt)
{
    const int threads = GetParam();
    std::vector<int> delivered;
    try {
        OrderedParallelFor<int>(
            40, threads, 8,
            [&](int i) {
                unevenWork(i, 40);
                if (i == 17 || i == 30) // the first in order wins, whichever ran first
                    throw std::runtime_error("item " + std::to_string(i));
                return i;
            },
            [&](int i, int &) { delivered.push_back(i); });
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "item 17");
    }
    // Items 0 to 16 are delivered, seventeen in all. None after item 17 is delivered, even if its
    // work already ran.
    ASSERT_EQ(delivered.size(), 17u);
    EXPECT_EQ(delivered.back(), 16);
}

TEST_P(OrderedParallel, AnExceptionOfTheDeliveryStopsTheWorkers)
{
    const int threads = GetParam();
    std::atomic<int> worked{0};
    EXPECT_THROW(OrderedParallelFor<int>(
                     1000, threads, 2,
                     [&](int i) {
                         ++worked;
                         return i;
                     },
                     [&](int i, int &) {
                         if (i == 3)
                             throw std::logic_error("stop");
                     }),
                 std::logic_error);
    // The window keeps the workers near the delivery; joined, they do no more.
    const int after = worked.load();
    // The bound adds items 0 to 3, one more, the window of 2, and one item in flight per thread,
    // so 14 with 8 threads.
    EXPECT_LE(after, 3 + 1 + 2 + threads);
    // Once the call has thrown, the workers are joined, so the count cannot grow after a yield.
    std::this_thread::yield();
    EXPECT_EQ(worked.load(), after);
}

// Runs every TEST_P of this suite with 1, 2, 4 and 8 threads.
INSTANTIATE_TEST_SUITE_P(Threads, OrderedParallel, testing::Values(1, 2, 4, 8));

TEST(OrderedParallelKeepAlive, CalledWhileTheCallerWaits)
{
    // Item 0 finishes only once the caller has kept the window alive three times, so the
    // loop ends only if the keep-alive is called while it waits.
    std::atomic<int> keepAlives{0};
    std::vector<int> delivered;
    // Six items on 2 threads with a window of 4. The fifth argument is the keep-alive callback.
    OrderedParallelFor<int>(
        6, 2, 4,
        [&](int i) {
            if (i == 0) {
                while (keepAlives.load() < 3)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return i;
        },
        [&](int i, int &) { delivered.push_back(i); }, [&] { ++keepAlives; });
    EXPECT_GE(keepAlives.load(), 3);
    // Delivery stays in index order even though item 0 holds back until the keep-alives arrive.
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}
