#pragma once

#include "keywords/segmenter_tables.h"

#include <QString>

#include <string>
#include <vector>

// The three text files of the segmenter's dictionaries, read as cppjieba
// reads them. Each throws KeywordError naming the file (and the line) when
// it cannot be read or is malformed.

struct DictWord {
    std::u32string runes;
    double weight;
};

// jieba.dict.utf8: the words sorted by their runes, each once, with the
// log of its share of all frequencies; `minWeight` the least of them.
std::vector<DictWord> readDictionary(const QString &path, double &minWeight);

struct HmmModel {
    double start[HmmStates];
    double trans[HmmStates][HmmStates];
    std::vector<EmitRow> emits; // sorted by rune
};

// hmm_model.utf8.
HmmModel readModel(const QString &path);

struct IdfTable {
    std::vector<std::string> words;
    std::vector<double> values;
    double median = 0;
};

// idf.utf8.
IdfTable readIdf(const QString &path);
