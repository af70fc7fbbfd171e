#include "word_cloud_by_artist.h"

#include "word_cloud.h"

void cloudArtist(const QString &user_id, const QString &shape, const QString &font_choice)
{
    buildCloud(artistCloudVariant, user_id, shape, font_choice);
}
