#include "processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>

QList<ProcessEntry> processes()
{
    QList<ProcessEntry> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and
        // parentheses, so the fields after it are counted from its last ")".
        const QByteArray fields = stat.readAll();
        const int open = fields.indexOf('('), close = fields.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = fields.mid(close + 2).split(' ');
        if (rest.size() < 2)
            continue;
        ProcessEntry process;
        process.pid = pid;
        process.name = fields.mid(open + 1, close - open - 1);
        process.state = rest.at(0).isEmpty() ? '?' : rest.at(0).at(0);
        process.parent = rest.at(1).toLongLong();
        process.arguments = cmdline.readAll().split('\0');
        found.append(process);
    }
    return found;
}

QList<ProcessEntry> livingBelow(qint64 ancestor)
{
    const QList<ProcessEntry> all = processes();
    QMap<qint64, qint64> parent;
    for (const ProcessEntry &process : all)
        parent[process.pid] = process.parent;
    QList<ProcessEntry> found;
    for (const ProcessEntry &process : all) {
        if (process.state == 'Z')
            continue;
        for (qint64 p = process.parent; p > 1; p = parent.value(p)) {
            if (p == ancestor) {
                found.append(process);
                break;
            }
        }
    }
    return found;
}

QList<qint64> ownBrowserPids()
{
    QList<qint64> pids;
    for (const ProcessEntry &process : livingBelow(QCoreApplication::applicationPid()))
        if (process.name.startsWith("chrom"))
            pids.append(process.pid);
    return pids;
}
