#pragma once

#include "cloud/cloud_error.h"

#include <QSaveFile>
#include <QString>

namespace cloud {

// Hands every write on to `file` whole; `file` must be open Unbuffered:
// behind Qt's write buffer a failed write loses the system's description of
// the failure ("Unknown error"), and a short write in the last flush can
// even be committed. A short write carries no reason; the retry of the rest
// fails with one (a full disk says so), which the file then holds for its
// error string.
class WholeWrites : public QIODevice {
public:
    explicit WholeWrites(QSaveFile &file) : m_file(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char *, qint64) override { return -1; }

    qint64 writeData(const char *data, qint64 size) override
    {
        for (qint64 done = 0; done < size;) {
            const qint64 written = m_file.write(data + done, size - done);
            if (written <= 0)
                return -1;
            done += written;
        }
        return size;
    }

private:
    QSaveFile &m_file;
};

// The failure to write the cloud at `path` through `file`, in the system's words.
inline CloudError writeError(const QString &path, const QSaveFile &file)
{
    return CloudError(QStringLiteral("cannot write word cloud \"%1\": %2").arg(path, file.errorString()).toStdString(),
                      CloudError::Kind::Output);
}

} // namespace cloud
