#pragma once

#include <QByteArray>
#include <QList>

// One process as /proc shows it.
struct ProcessEntry {
    qint64 pid = 0;
    qint64 parent = 0;
    QByteArray name;  // the kernel's short name of the program
    char state = '?'; // 'Z' for a zombie
    QList<QByteArray> arguments;
};

// The processes that exist now. One that ends while it is read is left out.
QList<ProcessEntry> processes();
// The living processes (no zombies) below `ancestor`, at any depth. A test
// that is the subreaper of all it starts counts its orphans this way too.
QList<ProcessEntry> livingBelow(qint64 ancestor);
// Pids of the living Chromium and ChromeDriver processes below this one.
QList<qint64> ownBrowserPids();
