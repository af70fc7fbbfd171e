#pragma once

#include <functional>
#include <memory>

namespace cloud {

// The cores this process may run on (its affinity mask, as `taskset` sets
// it), at least 1. QThread::idealThreadCount counts the machine's cores.
int availableCores();

// Threads that split a range of rows between them, over and over: they are
// started once and wait between jobs, so a job costs a hand-over of a few
// microseconds rather than thread starts. For jobs too short for a sleeping
// thread's wake-up, a waiting thread first spins for a moment.
class RowCrew {
public:
    explicit RowCrew(int threads); // the calling thread is one of them
    ~RowCrew();
    RowCrew(const RowCrew &) = delete;
    RowCrew &operator=(const RowCrew &) = delete;

    int threads() const;
    // Calls part(first, last) for consecutive, nearly equal pieces of
    // [0, rows), each on a thread of its own, the first piece on the calling
    // thread, and returns when all are done. The first exception a part
    // throws is rethrown here after every part has ended.
    void forRows(int rows, const std::function<void(int first, int last)> &part);

private:
    struct Shared;
    std::unique_ptr<Shared> d;
};

} // namespace cloud
