#pragma once
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// Resident memory of a process in MB, as the kernel counts it (VmRSS); this
// process when no id is given, 0 where it cannot be read.
inline double residentMb(qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}
