#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace util {

// Runs body(i) for every i in [0, count) on up to `threads` threads, the
// caller's among them; each thread takes the next index in turn, so a slow
// index holds up only its own thread. The first failure (of any type) stops
// the handing out of further indexes and is rethrown on the caller once every
// thread has ended.
template <class Body>
void parallelFor(int count, int threads, const Body &body)
{
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < count;) {
            try {
                body(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
                next.store(count);
            }
        }
    };
    std::vector<std::thread> crew;
    const int helpers = std::min(threads, count) - 1;
    crew.reserve(std::max(0, helpers));
    for (int t = 0; t < helpers; ++t)
        crew.emplace_back(work);
    work();
    for (std::thread &thread : crew)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace util
