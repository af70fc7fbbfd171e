#include "word_cloud_by_artist.h"

#include <stdexcept>

void cloudArtist(const QString &, const QString &, const QString &) { throw std::runtime_error("not built yet"); }
