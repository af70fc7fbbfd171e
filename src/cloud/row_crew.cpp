#include "cloud/row_crew.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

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

int availableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return qMax(1, CPU_COUNT(&set));
    return qMax(1, int(std::thread::hardware_concurrency()));
}

// Each job is cut into more pieces than threads, and the threads claim them
// one at a time: a thread that wakes late or loses its core to another
// process leaves its share to the others instead of holding the job up.
// `claim` packs the job's number, its piece count and the next unclaimed
// piece, so that a thread still looking at an earlier job can never claim a
// piece of the next one.
struct RowCrew::Shared {
    static constexpr int kPiecesPerThread = 4;
    static constexpr int kMinPieceRows = 16;

    std::mutex mutex;
    std::condition_variable wake, done;
    std::atomic<quint64> claim{0}; // job << 32 | pieces << 16 | next piece
    std::atomic<int> finished{0};  // pieces of the current job done
    std::atomic<bool> stop{false};
    // The current job, written before its number is published.
    int rows = 0;
    const std::function<void(int, int)> *part = nullptr;
    std::exception_ptr failure; // under mutex
    std::vector<std::thread> workers;

    static quint32 job(quint64 state) { return quint32(state >> 32); }

    // Runs unclaimed pieces of job `current` until none is left.
    void runPieces(quint32 current)
    {
        quint64 state = claim.load(std::memory_order_acquire);
        for (;;) {
            const int pieces = int((state >> 16) & 0xffff), next = int(state & 0xffff);
            if (job(state) != current || next == pieces)
                return;
            if (!claim.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel))
                continue;
            try {
                (*part)(int(qint64(rows) * next / pieces), int(qint64(rows) * (next + 1) / pieces));
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure)
                    failure = std::current_exception();
            }
            if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces) {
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
            runPieces(seen);
        }
    }

    // Publishes a job of `pieces` pieces (0 for none) as the next number.
    quint32 publish(int pieces)
    {
        const quint32 next = job(claim.load(std::memory_order_relaxed)) + 1;
        {
            std::lock_guard<std::mutex> lock(mutex);
            claim.store(quint64(next) << 32 | quint64(pieces) << 16, std::memory_order_release);
        }
        wake.notify_all();
        return next;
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

void RowCrew::forRows(int rows, const std::function<void(int first, int last)> &part)
{
    const int pieces = qBound(1, qMin(threads() * Shared::kPiecesPerThread, rows / Shared::kMinPieceRows), 0xffff);
    d->rows = rows;
    d->part = &part;
    d->finished.store(0, std::memory_order_relaxed);
    d->runPieces(d->publish(pieces));
    auto finished = [&] { return d->finished.load(std::memory_order_acquire) == pieces; };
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
