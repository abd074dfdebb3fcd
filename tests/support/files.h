#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace sorvane::test {

// Whole-file helpers for fixtures: what a file holds, byte for byte.
inline bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace sorvane::test
