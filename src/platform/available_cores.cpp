#include "util/available_cores.h"

#include <QThread>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

int availableCores()
{
#ifdef Q_OS_LINUX
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    // Elsewhere the count of the machine's cores stands for the granted ones.
    return std::max(1, QThread::idealThreadCount());
}
