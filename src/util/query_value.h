#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// An id as a query value: unreserved characters and these signs stand as they
// are, everything else ("#", "&", "=", "+", "%", blanks, line breaks,
// non-ASCII) is percent-encoded, so no id can change the request around it.
inline QByteArray queryValue(const QString &id)
{
    return QUrl::toPercentEncoding(id, "!$'()*,;:@/?");
}
