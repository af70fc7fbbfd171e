#include "word_cloud_by_lyric.h"

#include "word_cloud.h"

void cloudLyric(const QString &user_id, const QString &shape, const QString &font_choice)
{
    buildCloud(lyricCloudVariant, user_id, shape, font_choice);
}
