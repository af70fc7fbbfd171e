#pragma once

#include "lyric_request.h"

#include <QString>

// The returning fetcher: fetches and cleans one song's lyric for the Search tab.
class Lyric {
public:
    QString saveLyric(const QString &music_id);

    // Shared by every returning fetcher of the process; each request writes
    // its User-Agent here first. The window runs one lookup at a time.
    static inline HeaderSet headers = lyricHeaders();
};

QString searchLyr(const QString &music_id);
