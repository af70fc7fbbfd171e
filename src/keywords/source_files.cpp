#include "keywords/source_files.h"

#include "keywords/keyword_error.h"
#include "util/file_stamp.h"

#include <QFile>
#include <QFileInfo>

QString checkedSourcePath(const QDir &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    const QFileInfo info(path);
    if (!info.exists())
        throw KeywordError(QStringLiteral("segmenter dictionary ") + path + QStringLiteral(" is missing"));
    const auto unreadable = [&](const QString &why) {
        return KeywordError(QStringLiteral("cannot read segmenter dictionary ") + path + QStringLiteral(": ") + why);
    };
    if (info.isDir())
        throw unreadable(QStringLiteral("is a directory"));
    if (!info.isFile())
        throw unreadable(QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable(file.errorString());
    return path;
}

Stamp stampOf(const QString &path)
{
    const util::FileStamp stamp = util::fileStamp(path);
    if (!stamp.error.isEmpty())
        throw KeywordError(QStringLiteral("cannot read segmenter dictionary ") + path + QStringLiteral(": ")
                           + stamp.error);
    return {stamp.size, stamp.seconds, stamp.nanoseconds, 0};
}

uint64_t fileChecksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray all = file.readAll();
    return imageChecksum(all.constData(), size_t(all.size()));
}

bool unchanged(const Stamp &kept, const Stamp &now, const QString &path)
{
    if (kept.size != now.size)
        return false;
    if (kept.seconds == now.seconds && kept.nanoseconds == now.nanoseconds)
        return true;
    return kept.checksum == fileChecksum(path);
}
