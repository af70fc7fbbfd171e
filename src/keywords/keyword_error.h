#pragma once

#include <QString>

#include <stdexcept>

// What keeps the keyword engine from its tables: a dictionary text file
// missing, unreadable or malformed, or an image in a place the program may
// not write.
class KeywordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit KeywordError(const QString &what) : std::runtime_error(what.toStdString()) {}
};
