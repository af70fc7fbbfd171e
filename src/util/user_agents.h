#pragma once

#include <array>

// The User-Agent strings a lyric request picks from, each sent exactly as
// written. Plain literals keep the list constant-initialised, so it is ready
// before any static header set is built from it.
extern const std::array<const char *, 26> agents;
