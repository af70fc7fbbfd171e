#include "keywords/segmenter_image.h"

#include "keywords/image_builder.h"
#include "keywords/image_check.h"
#include "keywords/keyword_error.h"
#include "keywords/source_files.h"
#include "util/replace_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QLatin1String missing("missing");

// Writes `bytes` to `path` by temporary file and rename; returns what went
// wrong, or nothing.
QString writeImage(const QString &path, const QByteArray &bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return out.errorString();
    return QString();
}

} // namespace

QString SegmenterImage::imagePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("segmenter.image"));
}

void SegmenterImage::compileToFile(const QString &folder, const QString &path)
{
    const QString problem = writeImage(path, compileImage(folder));
    if (!problem.isEmpty())
        throw KeywordError(QStringLiteral("cannot write segmenter image ") + path + QStringLiteral(": ") + problem);
}

// Reads the image at `path` into memory, looking first: a FIFO or a device
// would block the reader or never end.
QString SegmenterImage::read(const QString &path, const Stamp *sources, const QString *paths)
{
    const QFileInfo info(path);
    if (!info.exists())
        return missing;
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    m_bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    if (m_bytes.isEmpty())
        return QStringLiteral("empty");
    return checkImage(m_bytes.constData(), size_t(m_bytes.size()), sources, paths, m_tables);
}

std::unique_ptr<SegmenterImage> SegmenterImage::open(const QString &folder)
{
    const QDir dir(folder);
    Stamp sources[imageSourceCount];
    QString paths[imageSourceCount];
    for (int i = 0; i < imageSourceCount; ++i) {
        paths[i] = checkedSourcePath(dir, QString::fromLatin1(imageSourceNames[i]));
        sources[i] = stampOf(paths[i]);
    }

    const QString path = imagePath(folder);
    std::unique_ptr<SegmenterImage> image(new SegmenterImage);
    const QString problem = image->read(path, sources, paths);
    if (problem.isEmpty()) {
        image->m_readFromFile = true;
        return image;
    }
    const util::ReplaceTarget target = util::replaceTarget(path);
    if (!target.refusal.isEmpty())
        throw KeywordError(target.refusal);
    // A missing or stale image is the normal case after set-up or an update
    // of the text files or the program; anything else is worth a word.
    if (problem != missing && problem != imageStale && problem != imageOfOtherVersion)
        qWarning("segmenter image %s is %s: compiling it again", qPrintable(path), qPrintable(problem));

    image.reset(new SegmenterImage);
    image->m_bytes = compileImage(folder);
    const QString unwritten = writeImage(target.path, image->m_bytes);
    if (!unwritten.isEmpty())
        qWarning("cannot write segmenter image %s: %s", qPrintable(path), qPrintable(unwritten));
    const QString own =
        checkImage(image->m_bytes.constData(), size_t(image->m_bytes.size()), nullptr, nullptr, image->m_tables);
    Q_ASSERT(own.isEmpty());
    return image;
}
