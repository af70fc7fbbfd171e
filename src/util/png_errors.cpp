#include "util/png_errors.h"

#include <cstdio>

namespace util {

namespace {

void keepPngError(png_structp png, png_const_charp text)
{
    auto *errors = static_cast<PngErrorText *>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", text);
    png_longjmp(png, 1);
}

void dropPngWarning(png_structp, png_const_charp) {}

} // namespace

png_structp createPngReader(PngErrorText *errors)
{
    return png_create_read_struct(PNG_LIBPNG_VER_STRING, errors, keepPngError, dropPngWarning);
}

png_structp createPngWriter(PngErrorText *errors)
{
    return png_create_write_struct(PNG_LIBPNG_VER_STRING, errors, keepPngError, dropPngWarning);
}

} // namespace util
