#include "lyric_by_music.h"

#include <stdexcept>

QString cleanLyric(const QString &timedLyric) { return timedLyric; }
QString clearInf(const QString &lyr) { return lyr; }
void LyricComment::saveLyric(const QVariant &) { throw std::runtime_error("not built yet"); }
void saveLyricBatch(const QString &, int) {}
void lyricSpider(const QString &) { throw std::runtime_error("not built yet"); }
bool isLyricWorkerProcess(int, char **) { return false; }
int runLyricWorker(int, char **) { return 1; }
void waitForLyricJobs() {}
