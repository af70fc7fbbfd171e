#pragma once

#include <QString>

// Builds "./data/wordcloud/<user_id>_artistCloud.png" from the user's artists.
void cloudArtist(const QString &user_id, const QString &shape, const QString &font_choice);
