#pragma once

#include "cloud/renderer.h"
#include "util/word_weights.h"
#include "sql_sqlite.h"
#include "word_cloud_source.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

class KeywordExtractor;

// The user has none of the rows a cloud is drawn from: the cloud has no
// source, whatever the shape and the font.
class NoCloudRows : public std::runtime_error {
public:
    enum class Rows { Lyrics, Artists };
    NoCloudRows(const std::string &what, Rows rows) : std::runtime_error(what), m_rows(rows) {}
    Rows rows() const { return m_rows; }

private:
    Rows m_rows;
};

// What sets the lyric cloud and the artist cloud apart.
struct CloudVariant {
    QList<RowRecord> (*rows)(const QString &user_id); // the store operation
    QString column;                                   // of each row, and the keyword that must be dropped
    QChar removed;                                    // taken out of every value
    QString middleMessage;
    bool middleTimestamp;       // the middle message carries the time
    QString optionalDrop;       // dropped when present; empty for none
    QString suffix;             // of the cloud image's file name
    NoCloudRows::Rows rowsKind; // what a user without rows lacks
};

extern const CloudVariant lyricCloudVariant;  // suffix "_lyricCloud.png"
extern const CloudVariant artistCloudVariant; // suffix "_artistCloud.png"

// The cloud file layout, relative to the working directory: the cloud images,
// the shapes and fonts offered to choose from, the segmenter's dictionaries.
inline const QString cloudImageFolder = QStringLiteral("./data/wordcloud/");
inline const QString cloudShapeFolder = QStringLiteral("./data/wordcloud/shape/");
inline const QString cloudFontFolder = QStringLiteral("./data/wordcloud/font/");
inline const QString segmenterFolder = QStringLiteral("./data/jieba/");

// The heaviest keywords a cloud is drawn from.
constexpr int cloudKeywordCount = 1000;
// The canvas a shape is fitted into, keeping its aspect.
constexpr QSize cloudCanvas(1920, 1080);
// Shapes declaring more pixels than this a side are refused unread.
constexpr int maxShapeSide = 30000;

// The process's extractor over segmenterFolder, loaded on first use. A
// failed load throws and is tried again by the next call.
const KeywordExtractor &cloudKeywordExtractor();

// The rows' values with the variant's character removed.
QStringList cloudValues(const CloudVariant &variant, const QList<RowRecord> &rows);
// The words the renderer draws: the keywords of the rows' cleaned values,
// without the keywords the source text's own framing contributes. The
// column name is among those unless there are no rows (then this throws
// NoCloudRows) or so many words that it fell out of the heaviest.
WordWeights cloudFrequencies(const CloudVariant &variant, const QList<RowRecord> &rows);
// The shape image at `path` for a cloud's canvas (cloud::readShape with
// cloudCanvas and maxShapeSide).
QImage readShape(const QString &path);
// What a cloud is drawn from: the variant's rows of a user and the shape.
struct CloudInputs {
    QList<RowRecord> rows;
    QImage mask;
};
// Reads the rows and the shape at `shapePath` at once, the shape on a
// thread of its own. Throws what either read throws, the rows' failure
// first, as if they were read in turn.
CloudInputs readCloudInputs(const CloudVariant &variant, const QString &user_id, const QString &shapePath);
// A renderer with the cloud of `inputs` laid out and drawn, ready for
// toFile(). The keywords are found on a thread of their own while the
// renderer loads the font and the shape; their failure is thrown first, as
// if the steps ran in turn.
std::unique_ptr<CloudRenderer> laidOutCloud(const CloudVariant &variant, const CloudInputs &inputs,
                                            const QString &fontPath);
// The renderer settings of every cloud.
CloudSettings cloudSettings(const QImage &mask, const QString &fontPath);

// A written cloud as the window shows it, without reading the file back.
struct CloudPreview {
    QImage image;         // the laid-out words drawn at the size asked for, as the file shows them
    QString path;         // the file written
    QSize pixels;         // its pixel size
    CloudDrawing drawing; // the laid-out words, for a copy as SVG (cloud::writeSvg)
};

// One whole run: reads the rows, draws them and writes
// "./data/wordcloud/" + user_id + suffix, reporting on the console (and how
// many words were skipped for want of glyphs, when any were). Every failure
// throws and leaves any earlier image in place. `written`, when given, gets
// the preview (drawn at `previewSize`, none when that is empty) as soon as
// the file is in place, before the closing messages.
void buildCloud(const CloudVariant &variant, const QString &user_id, const QString &shape, const QString &font_choice,
                QSize previewSize = QSize(), const std::function<void(const CloudPreview &)> &written = {});
