#pragma once

#include <functional>
#include <memory>

namespace cloud {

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
    // Hands the crew a job: part(first, last) for consecutive, nearly equal
    // pieces of [0, rows), and `aside`, when given, once on some thread.
    // The calling thread may do other work until finish(), which must follow
    // every start() before the next one or the crew's end.
    void start(int rows, std::function<void(int first, int last)> part, std::function<void()> aside = {});
    // Joins in with the job until it is done. The first exception a part or
    // `aside` threw is rethrown here, after all of them have ended.
    void finish();
    void forRows(int rows, std::function<void(int first, int last)> part)
    {
        start(rows, std::move(part));
        finish();
    }

private:
    struct Shared;
    std::unique_ptr<Shared> d;
};

} // namespace cloud
