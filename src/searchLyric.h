#pragma once

#include <QString>

// The returning fetcher: fetches and cleans one song's lyric for the Search tab.
class Lyric {
public:
    QString saveLyric(const QString &music_id);
};

QString searchLyr(const QString &music_id);
