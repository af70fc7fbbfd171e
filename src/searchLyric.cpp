#include "searchLyric.h"

#include "console.h"
#include "lyric_clean.h"
#include "lyric_request.h"

QString Lyric::saveLyric(const QString &music_id)
{
    const QJsonObject response = requestLyric(headers, music_id);
    if (const std::optional<QString> timed = timedLyricOf(response))
        return cleanLyric(*timed);
    const QStringList message = {music_id, QStringLiteral("has no lyric"), renderResponse(response)};
    console::print(message);
    return message.join(QLatin1Char(' '));
}

QString searchLyr(const QString &music_id)
{
    return Lyric().saveLyric(music_id);
}
