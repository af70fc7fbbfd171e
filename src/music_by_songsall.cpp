#include "music_by_songsall.h"

#include <stdexcept>

void musicSpider(const QString &user_id) { get_record(user_id); }

void get_record(const QString &) { throw std::runtime_error("not built yet"); }
