// Running test code on several threads released at the same moment, so that
// first uses really race.
#pragma once

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace vdtest {

/// The threads a race test releases together: enough for first uses to
/// collide, few enough to stay quick under ThreadSanitizer.
inline constexpr int kThreads = 8;

/// Runs `work(i)` for i in [0, n) on n threads that start together.
template <class F>
void together(int n, F work) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    threads.reserve(n);
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < n) std::this_thread::yield();
            work(i);
        });
    for (std::thread& t : threads) t.join();
}

/// Runs `work(i)` for i in [0, kThreads) on kThreads threads that start together.
template <class F>
void together(F work) {
    together(kThreads, std::move(work));
}

}  // namespace vdtest
