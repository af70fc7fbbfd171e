#pragma once

#include <stdexcept>
#include <string>

// A failure of the cloud engine. Kind says which of its inputs failed, where
// it is one of them.
class CloudError : public std::runtime_error {
public:
    enum class Kind { Other, Shape, Font, Output };
    explicit CloudError(const std::string &what, Kind kind = Kind::Other) : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};
