#pragma once

#include <cstdint>

namespace util {

// The character whose UTF-8 starts at text[at], and its length in bytes. The
// lead byte gives the length; a sequence cut short by the end of the text, or
// a byte that leads none, is a character of its own with the byte's value.
inline uint32_t decodeUtf8(const char *text, uint32_t size, uint32_t at, uint32_t &rune)
{
    const uint8_t b = uint8_t(text[at]);
    if (b >= 0xC0 && b < 0xE0 && at + 1 < size) {
        rune = ((b & 0x1Fu) << 6) | (uint8_t(text[at + 1]) & 0x3Fu);
        return 2;
    }
    if (b >= 0xE0 && b < 0xF0 && at + 2 < size) {
        rune = ((b & 0x0Fu) << 12) | ((uint8_t(text[at + 1]) & 0x3Fu) << 6) | (uint8_t(text[at + 2]) & 0x3Fu);
        return 3;
    }
    if (b >= 0xF0 && b < 0xF8 && at + 3 < size) {
        rune = ((b & 0x07u) << 18) | ((uint8_t(text[at + 1]) & 0x3Fu) << 12) | ((uint8_t(text[at + 2]) & 0x3Fu) << 6)
            | (uint8_t(text[at + 3]) & 0x3Fu);
        return 4;
    }
    rune = b;
    return 1;
}

// Writes the UTF-8 of `rune` (at most U+10FFFF) at `out`; returns its length
// in bytes, 1 to 4.
inline uint32_t encodeUtf8(uint32_t rune, char *out)
{
    if (rune < 0x80) {
        out[0] = char(rune);
        return 1;
    }
    if (rune < 0x800) {
        out[0] = char(0xC0 | (rune >> 6));
        out[1] = char(0x80 | (rune & 0x3F));
        return 2;
    }
    if (rune < 0x10000) {
        out[0] = char(0xE0 | (rune >> 12));
        out[1] = char(0x80 | ((rune >> 6) & 0x3F));
        out[2] = char(0x80 | (rune & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (rune >> 18));
    out[1] = char(0x80 | ((rune >> 12) & 0x3F));
    out[2] = char(0x80 | ((rune >> 6) & 0x3F));
    out[3] = char(0x80 | (rune & 0x3F));
    return 4;
}

// Whether the byte begins a character rather than continuing one.
inline bool isUtf8Lead(char byte)
{
    return (uint8_t(byte) & 0xC0) != 0x80;
}

} // namespace util
