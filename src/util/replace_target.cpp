#include "util/replace_target.h"

#include <QFileInfo>

namespace util {

ReplaceTarget replaceTarget(const QString &path, const QString &root)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (target.isEmpty())
            return {QString(), QStringLiteral("refusing to replace %1: a symbolic link to nothing").arg(path)};
        const QString inside = QFileInfo(root).canonicalFilePath() + QLatin1Char('/');
        if (!target.startsWith(inside))
            return {QString(),
                    QStringLiteral("refusing to replace %1: a symbolic link out of %2, to %3")
                        .arg(path, QDir::toNativeSeparators(root), target)};
        if (!QFileInfo(target).isFile())
            return {
                QString(),
                QStringLiteral("refusing to replace %1: a symbolic link to %2, not a regular file").arg(path, target)};
        return {target, QString()};
    }
    if (info.exists() && !info.isFile())
        return {QString(), QStringLiteral("refusing to replace %1: not a regular file").arg(path)};
    return {path, QString()};
}

} // namespace util
