// songloom_compile_image FOLDER: makes FOLDER/segmenter.image from the
// segmenter's text files in FOLDER, unless a valid image is there already.
// Fails when the image cannot be written or does not read back afterwards.

#include "keywords/segmenter_image.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: songloom_compile_image FOLDER\n");
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    try {
        SegmenterImage::open(folder); // compiles and writes a missing or stale image
        // A second open reads the file back: it proves the image written is the one
        // every later run takes as valid.
        if (!SegmenterImage::open(folder)->readFromFile()) {
            std::fprintf(stderr, "songloom_compile_image: %s was not written\n",
                         QFile::encodeName(SegmenterImage::imagePath(folder)).constData());
            return EXIT_FAILURE;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "songloom_compile_image: %s\n", e.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
