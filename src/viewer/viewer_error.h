#pragma once

#include <QString>

#include <stdexcept>

// A failure to read, cache or save a picture, with its description.
class ViewerError : public std::runtime_error {
public:
    explicit ViewerError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// Inside a catch block: the description of the failure being handled,
// whatever its type.
inline QString currentFailureText()
{
    try {
        throw;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an unknown failure");
    }
}
