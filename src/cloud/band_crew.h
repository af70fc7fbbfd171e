#pragma once

#include "cloud/png_stream.h"

#include <functional>

namespace cloud {

// Makes the pieces of a picture's bands on `threads` threads and hands them to
// `take` in band order on the calling thread. At most two finished pieces a
// thread wait for `take`, which bounds the memory. `make` gets the band and
// the index of the thread making it, so each thread can keep its own buffers.
// Returns false as soon as `take` does; the first exception `make` throws is
// rethrown once every thread has stopped.
bool runBandCrew(int bands, int threads, const std::function<png::Piece(int band, int thread)> &make,
                 const std::function<bool(const png::Piece &)> &take);

} // namespace cloud
