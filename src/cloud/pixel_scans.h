#pragma once

#include <QtAlgorithms>
#include <QtGlobal>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

// The scans of rendered rows the PNG stream's encoder spends most of its
// time in, several pixels a step where the processor allows.
namespace png {

// Pixels from `from` on equal to `p`, up to `end`; four at a time where SSE2 is there.
inline int runOfSse2(const quint32 *from, const quint32 *end, quint32 p)
{
    const quint32 *at = from;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi32(int(p));
    for (; end - at >= 8; at += 8) {
        const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)), wanted);
        const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 4)), wanted);
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(a)) | _mm_movemask_ps(_mm_castsi128_ps(b)) << 4;
        if (mask != 0xff)
            return int(at - from) + qCountTrailingZeroBits(~unsigned(mask));
    }
#endif
    while (at < end && *at == p)
        ++at;
    return int(at - from);
}

#if defined(__GNUC__) && defined(__x86_64__)
// Most of a rendered row is long runs, and the scan for their ends is most of
// the encoder's time: where the processor has AVX2 it takes sixteen pixels a
// step. (Chosen at run time, as the baseline target has no AVX2.)
inline __attribute__((target("avx2"))) int runOfAvx2(const quint32 *from, const quint32 *end, quint32 p)
{
    const quint32 *at = from;
    const __m256i wanted = _mm256_set1_epi32(int(p));
    for (; end - at >= 16; at += 16) {
        const __m256i a = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)), wanted);
        const __m256i b = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 8)), wanted);
        const unsigned mask = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(a)))
            | unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(b))) << 8;
        if (mask != 0xffff)
            return int(at - from) + qCountTrailingZeroBits(~mask);
    }
    return int(at - from) + runOfSse2(at, end, p);
}

inline int runOf(const quint32 *from, const quint32 *end, quint32 p)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? runOfAvx2(from, end, p) : runOfSse2(from, end, p);
}
#else
inline int runOf(const quint32 *from, const quint32 *end, quint32 p)
{
    return runOfSse2(from, end, p);
}
#endif

// Pixels from the start on where `a` and `b` agree, up to `n`.
inline int agreeingSse2(const quint32 *a, const quint32 *b, int n)
{
    int i = 0;
#ifdef __SSE2__
    for (; n - i >= 8; i += 8) {
        const auto load = [](const quint32 *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); };
        const __m128i low = _mm_cmpeq_epi32(load(a + i), load(b + i));
        const __m128i high = _mm_cmpeq_epi32(load(a + i + 4), load(b + i + 4));
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(low)) | _mm_movemask_ps(_mm_castsi128_ps(high)) << 4;
        if (mask != 0xff)
            return i + qCountTrailingZeroBits(~unsigned(mask));
    }
#endif
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

#if defined(__GNUC__) && defined(__x86_64__)
inline __attribute__((target("avx2"))) int agreeingAvx2(const quint32 *a, const quint32 *b, int n)
{
    int i = 0;
    for (; n - i >= 16; i += 16) {
        const auto *x = reinterpret_cast<const __m256i *>(a + i), *y = reinterpret_cast<const __m256i *>(b + i);
        const __m256i low = _mm256_cmpeq_epi32(_mm256_loadu_si256(x), _mm256_loadu_si256(y));
        const __m256i high = _mm256_cmpeq_epi32(_mm256_loadu_si256(x + 1), _mm256_loadu_si256(y + 1));
        const unsigned mask = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(low)))
            | unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(high))) << 8;
        if (mask != 0xffff)
            return i + qCountTrailingZeroBits(~mask);
    }
    return i + agreeingSse2(a + i, b + i, n - i);
}

inline int agreeing(const quint32 *a, const quint32 *b, int n)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? agreeingAvx2(a, b, n) : agreeingSse2(a, b, n);
}
#else
inline int agreeing(const quint32 *a, const quint32 *b, int n)
{
    return agreeingSse2(a, b, n);
}
#endif

} // namespace png
