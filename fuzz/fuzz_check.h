#pragma once

// What the fuzz targets share: a failed check aborts with its reason, which
// libFuzzer reports as a crash with the input that caused it.

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FUZZ_CHECK(condition, what)                                                                                    \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, __FILE__, __LINE__);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

// Any bytes as text, both ways outside text reaches the program: as UTF-8
// (invalid sequences become U+FFFD) or as raw UTF-16 units (lone surrogates
// stay). The first byte picks the way.
inline QString fuzzText(const unsigned char *data, size_t size)
{
    if (size == 0)
        return QString();
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const int rest = int(size - 1);
    if (data[0] & 1) {
        QString units(rest / 2, Qt::Uninitialized);
        std::memcpy(units.data(), bytes, size_t(units.size()) * sizeof(QChar));
        return units;
    }
    return QString::fromUtf8(bytes, rest);
}
