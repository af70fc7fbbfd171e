#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>

// The cores this process may run on. An affinity mask (taskset, a container's
// cpuset) can grant fewer than the machine has, and threads beyond them only
// take turns: each costs its buffers and evicts the others' caches.
inline int availableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}
