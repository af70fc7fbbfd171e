#include "util/file_stamp.h"

#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#endif

namespace util {

#ifdef _WIN32

FileStamp fileStamp(const QString &path)
{
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(reinterpret_cast<const wchar_t *>(path.utf16()), GetFileExInfoStandard, &data)) {
        stamp.error = qt_error_string(int(GetLastError()));
        return stamp;
    }
    stamp.size = qint64((quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    // 100-nanosecond steps since 1601.
    const qint64 ticks =
        qint64((quint64(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime)
        - 116444736000000000LL;
    stamp.seconds = ticks / 10000000;
    stamp.nanoseconds = ticks % 10000000 * 100;
    return stamp;
}

#else

FileStamp fileStamp(const QString &path)
{
    FileStamp stamp;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        stamp.error = QString::fromLocal8Bit(std::strerror(errno));
        return stamp;
    }
    stamp.size = qint64(st.st_size);
#ifdef __APPLE__
    stamp.seconds = qint64(st.st_mtimespec.tv_sec);
    stamp.nanoseconds = qint64(st.st_mtimespec.tv_nsec);
#else
    stamp.seconds = qint64(st.st_mtim.tv_sec);
    stamp.nanoseconds = qint64(st.st_mtim.tv_nsec);
#endif
    return stamp;
}

#endif

} // namespace util
