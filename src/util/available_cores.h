#pragma once

// The cores this process may run on. An affinity mask (taskset, a container's
// cpuset) can grant fewer than the machine has, and threads beyond them only
// take turns: each costs its buffers and evicts the others' caches.
int availableCores();
