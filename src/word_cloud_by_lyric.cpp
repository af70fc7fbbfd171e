#include "word_cloud_by_lyric.h"

#include <stdexcept>

void cloudLyric(const QString &, const QString &, const QString &) { throw std::runtime_error("not built yet"); }
