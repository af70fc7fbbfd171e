#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Words with their weights, heaviest first: what the keyword extractor gives
// and the renderer draws.
using WordWeights = QList<QPair<QString, double>>;
