#pragma once

#include "keywords/segmenter_tables.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct Stamp;

// The segmenter's dictionary, HMM tables and idf table compiled into one
// binary image, "segmenter.image" beside the text files they come from
// (keywords/image_format.h). The image is read into memory whole: loading
// costs milliseconds where parsing the text files costs most of a second,
// and the file may change or vanish afterwards without harm.
class SegmenterImage {
public:
    // The image in `folder`, compiled first when it is missing, older than
    // the text files (by their sizes and modification times) or damaged.
    // Only a regular file is read. A compiled image is written by temporary
    // file and rename; when that fails the compiled tables serve from memory
    // and a warning says why. Throws KeywordError when a text file is
    // missing or malformed, or when what is in the image's place may not be
    // replaced (util::replaceTarget: a directory, a FIFO, a link out of the
    // working folder...): then nothing is written.
    static std::unique_ptr<SegmenterImage> open(const QString &folder);

    // Compiles the text files of `folder` into the image file `path`,
    // written by temporary file and rename. Throws KeywordError when a text
    // file is missing or malformed or the file cannot be written.
    static void compileToFile(const QString &folder, const QString &path);

    const SegmenterTables &tables() const { return m_tables; }
    // Whether the tables come from the image file rather than a compilation.
    bool readFromFile() const { return m_readFromFile; }
    static QString imagePath(const QString &folder);

private:
    SegmenterImage() = default;
    QString read(const QString &path, const Stamp *sources, const QString *paths);

    QByteArray m_bytes;
    SegmenterTables m_tables;
    bool m_readFromFile = false;
};
