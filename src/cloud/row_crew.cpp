#include "cloud/row_crew.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace cloud {

namespace {

// Long enough to bridge the caller's work between two jobs of a search,
// short enough that a crew left waiting soon stops taking a core.
constexpr auto kSpin = std::chrono::microseconds(100);

// Spins until `ready` holds or kSpin has passed; says whether it holds.
template <typename Ready>
bool spinUntil(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until)
            return ready();
    }
}

} // namespace

// Each job is cut into more pieces than threads, and the threads claim them
// one at a time: a thread that wakes late or loses its core to another
// process leaves its share to the others instead of holding the job up.
// `claim` packs the job's number, its item count (the aside task first, if
// any, then the pieces) and the next unclaimed item, so that a thread still
// looking at an earlier job can never claim an item of the next one.
struct RowCrew::Shared {
    static constexpr int kPiecesPerThread = 4;
    // A piece of a search ORs the h-1 rows past its end again.
    static constexpr int kMinPieceRows = 16;

    std::mutex mutex;
    std::condition_variable wake, done;
    std::atomic<quint64> claim{0}; // job << 32 | items << 16 | next item
    std::atomic<int> finished{0};  // items of the current job done
    std::atomic<bool> stop{false};
    // The current job, written before its number is published.
    int rows = 0, pieces = 0;
    std::function<void(int, int)> part;
    std::function<void()> aside;
    std::exception_ptr failure; // under mutex
    std::vector<std::thread> workers;

    static quint32 job(quint64 state) { return quint32(state >> 32); }
    static int items(quint64 state) { return int((state >> 16) & 0xffff); }

    void runItem(int item)
    {
        if (aside && item-- == 0)
            aside();
        else
            part(int(qint64(rows) * item / pieces), int(qint64(rows) * (item + 1) / pieces));
    }

    // Runs unclaimed items of job `current` until none is left.
    void runItems(quint32 current)
    {
        quint64 state = claim.load(std::memory_order_acquire);
        for (;;) {
            const int count = items(state), next = int(state & 0xffff);
            if (job(state) != current || next == count)
                return;
            if (!claim.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel))
                continue;
            try {
                runItem(next);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure)
                    failure = std::current_exception();
            }
            if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
                std::lock_guard<std::mutex> lock(mutex);
                done.notify_one();
            }
            state = claim.load(std::memory_order_acquire);
        }
    }

    void work()
    {
        quint32 seen = 0;
        for (;;) {
            auto published = [&] { return job(claim.load(std::memory_order_acquire)) != seen; };
            if (!spinUntil(published)) {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, published);
            }
            seen = job(claim.load(std::memory_order_acquire));
            if (stop.load(std::memory_order_acquire))
                return;
            runItems(seen);
        }
    }

    // Publishes a job of `count` items (0 for none) under the next number.
    void publish(int count)
    {
        const quint32 next = job(claim.load(std::memory_order_relaxed)) + 1;
        {
            std::lock_guard<std::mutex> lock(mutex);
            claim.store(quint64(next) << 32 | quint64(count) << 16, std::memory_order_release);
        }
        wake.notify_all();
    }
};

RowCrew::RowCrew(int threads) : d(std::make_unique<Shared>())
{
    for (int i = 1; i < threads; ++i)
        d->workers.emplace_back([this] { d->work(); });
}

RowCrew::~RowCrew()
{
    d->stop.store(true, std::memory_order_release);
    d->publish(0);
    for (std::thread &worker : d->workers)
        worker.join();
}

int RowCrew::threads() const
{
    return int(d->workers.size()) + 1;
}

void RowCrew::start(int rows, std::function<void(int first, int last)> part, std::function<void()> aside)
{
    d->rows = rows;
    d->pieces =
        rows > 0 ? qBound(1, qMin(threads() * Shared::kPiecesPerThread, rows / Shared::kMinPieceRows), 0xfffe) : 0;
    d->part = std::move(part);
    d->aside = std::move(aside);
    d->finished.store(0, std::memory_order_relaxed);
    d->publish(d->pieces + (d->aside ? 1 : 0));
}

void RowCrew::finish()
{
    const quint64 state = d->claim.load(std::memory_order_relaxed);
    d->runItems(Shared::job(state));
    const int count = Shared::items(state);
    auto finished = [&] { return d->finished.load(std::memory_order_acquire) == count; };
    if (!spinUntil(finished)) {
        std::unique_lock<std::mutex> lock(d->mutex);
        d->done.wait(lock, finished);
    }
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        std::swap(failure, d->failure);
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace cloud
