#pragma once

#include <QString>

// The song spider job: reads the user's all-time listening ranking through a
// headless browser and stores one musics row per ranked song.
void musicSpider(const QString &user_id);
// The browser steps, the walk and the inserts of one run.
void get_record(const QString &user_id);
