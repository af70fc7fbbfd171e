#include "cloud/band_crew.h"

#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace cloud {

bool runBandCrew(int bands, int threads, const std::function<png::Piece(int band, int thread)> &make,
                 const std::function<bool(const png::Piece &)> &take)
{
    threads = qBound(1, threads, qMax(1, bands));
    const int window = 2 * threads;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, png::Piece> finished;
    int next = 0, taken = 0;
    bool stop = false;
    std::exception_ptr failure;

    auto work = [&](int thread) {
        try {
            for (;;) {
                int band;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return stop || next >= bands || next < taken + window; });
                    if (stop || next >= bands)
                        return;
                    band = next++;
                }
                png::Piece piece = make(band, thread);
                std::lock_guard<std::mutex> lock(mutex);
                finished.emplace(band, std::move(piece));
                changed.notify_all();
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure)
                failure = std::current_exception();
            stop = true;
            changed.notify_all();
        }
    };

    std::vector<std::thread> crew;
    for (int i = 0; i < threads; ++i)
        crew.emplace_back(work, i);
    bool ok = true;
    for (int band = 0; band < bands && ok; ++band) {
        png::Piece piece;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return stop || finished.count(band); });
            if (stop)
                break;
            piece = std::move(finished[band]);
            finished.erase(band);
        }
        ok = take(piece);
        std::lock_guard<std::mutex> lock(mutex);
        ++taken;
        stop = stop || !ok;
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        changed.notify_all();
    }
    for (std::thread &thread : crew)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
    return ok;
}

} // namespace cloud
