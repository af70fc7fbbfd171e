#pragma once

#include <png.h>

// libpng reports an error by calling the error function it was given, which
// must not return: the structs made here keep the error's text and jump back
// to the caller's setjmp(png_jmpbuf(png)). Between that setjmp and the
// failing call no C++ object that needs a destructor may live on the stack.
// Warnings (an odd colour profile, a bad ancillary chunk) leave the pixels
// usable and are dropped.
namespace util {

// The text of the last libpng error, for the error pointer.
struct PngErrorText {
    char message[512] = {};
};

// A read struct that reports into `errors`; null when memory runs out.
png_structp createPngReader(PngErrorText *errors);
// A write struct that reports into `errors`; null when memory runs out.
png_structp createPngWriter(PngErrorText *errors);

} // namespace util
