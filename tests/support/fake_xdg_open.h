#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// An xdg-open of the test's own, first on PATH while it lives: it notes each
// folder it is asked to open and exits with `status`, saying on its standard
// error, as the real one does, that it found no way to open it. With a
// negative `status` PATH holds no xdg-open at all.
class FakeXdgOpen {
public:
    explicit FakeXdgOpen(int status) : m_path(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(m_dir.path()));
        if (status >= 0)
            install(status);
    }
    ~FakeXdgOpen() { qputenv("PATH", m_path); }

    QStringList opened() const
    {
        QFile log(m_dir.filePath(QStringLiteral("opened")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    void install(int status)
    {
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "printf '%s\\n' \"$1\" >> '%1/opened'\n"
                                    "[ %2 = 0 ] || echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                                    "exit %2\n")
                         .arg(m_dir.path())
                         .arg(status)
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_path);
    }

    QTemporaryDir m_dir;
    QByteArray m_path;
};
