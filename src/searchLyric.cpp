#include "searchLyric.h"

#include <stdexcept>

QString Lyric::saveLyric(const QString &) { throw std::runtime_error("not built yet"); }

QString searchLyr(const QString &music_id) { return Lyric().saveLyric(music_id); }
