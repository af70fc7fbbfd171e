#pragma once

#include "sql_sqlite.h"

#include <QStringList>

// The user's stored songs as "id|title|artist", in insertion order.
inline QStringList storedRows(const QString &user)
{
    QStringList rows;
    for (const RowRecord &row : get_music_table(user))
        rows << QStringList{row.value(QStringLiteral("music_id")).toString(),
                            row.value(QStringLiteral("music_name")).toString(),
                            row.value(QStringLiteral("nickname")).toString()}
                    .join(u'|');
    return rows;
}
