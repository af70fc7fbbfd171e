#pragma once

#include <QtGlobal>

#include <random>

namespace cloud {

// std::mt19937's raw output is fixed by the standard; the standard library's
// distributions are not, so the mapping to ranges is our own.
class Random {
public:
    explicit Random(quint32 seed) : m_gen(seed) {}

    double uniform() // [0, 1), 53 bits
    {
        const quint64 high = m_gen() >> 5, low = m_gen() >> 6;
        return double(high * 67108864 + low) / 9007199254740992.0;
    }

    quint32 below(quint64 n) // [0, n), unbiased; n <= 2^32
    {
        const quint64 bucket = (quint64(1) << 32) / n;
        for (;;) {
            const quint64 value = m_gen() / bucket;
            if (value < n)
                return quint32(value);
        }
    }

private:
    std::mt19937 m_gen;
};

} // namespace cloud
