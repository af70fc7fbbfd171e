#pragma once

#include <QString>

// Builds "./data/wordcloud/<user_id>_lyricCloud.png" from the user's lyrics.
void cloudLyric(const QString &user_id, const QString &shape, const QString &font_choice);
