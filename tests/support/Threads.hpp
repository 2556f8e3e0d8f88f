// Running test code on several threads released at the same moment, so that
// first uses really race.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace vdtest {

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

}  // namespace vdtest
