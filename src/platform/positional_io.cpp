#include "util/positional_io.h"

#include <algorithm>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace util {

namespace {

// Larger transfers go in pieces of this size, which every system takes.
constexpr qint64 kMaxPiece = qint64(1) << 30;

#ifdef _WIN32

// One piece at `offset`: bytes moved, 0 at the end of the file, -1 on a refusal.
qint64 movePiece(QFileDevice &file, char *data, qint64 bytes, qint64 offset, bool write, PositionalIo *io)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    OVERLAPPED at = {};
    at.Offset = DWORD(quint64(offset) & 0xffffffffu);
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    DWORD moved = 0;
    const BOOL ok =
        write ? WriteFile(handle, data, DWORD(bytes), &moved, &at) : ReadFile(handle, data, DWORD(bytes), &moved, &at);
    if (ok)
        return qint64(moved);
    const DWORD code = GetLastError();
    if (!write && code == ERROR_HANDLE_EOF)
        return 0;
    io->error = qt_error_string(int(code));
    io->diskFull = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
    return -1;
}

#else

qint64 movePiece(QFileDevice &file, char *data, qint64 bytes, qint64 offset, bool write, PositionalIo *io)
{
    for (;;) {
        const ssize_t moved = write ? ::pwrite(file.handle(), data, size_t(bytes), off_t(offset))
                                    : ::pread(file.handle(), data, size_t(bytes), off_t(offset));
        if (moved >= 0)
            return qint64(moved);
        if (errno == EINTR)
            continue;
        io->error = qt_error_string(errno);
        io->diskFull = errno == ENOSPC || errno == EDQUOT;
        return -1;
    }
}

#endif

PositionalIo move(QFileDevice &file, char *data, qint64 bytes, qint64 offset, bool write)
{
    PositionalIo io;
    while (io.done < bytes) {
        const qint64 moved =
            movePiece(file, data + io.done, std::min(bytes - io.done, kMaxPiece), offset + io.done, write, &io);
        if (moved <= 0)
            break;
        io.done += moved;
    }
    return io;
}

} // namespace

PositionalIo readAt(QFileDevice &file, char *data, qint64 bytes, qint64 offset)
{
    return move(file, data, bytes, offset, false);
}

PositionalIo writeAt(QFileDevice &file, const char *data, qint64 bytes, qint64 offset)
{
    return move(file, const_cast<char *>(data), bytes, offset, true);
}

} // namespace util
