#include "core/util/paths.h"

#include "core/util/text_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sorvane {

namespace {

bool usableDir(const QString &dir)
{
    if (!QDir().mkpath(dir))
        return false;
    // Permission bits lie for root and on some file systems; a real file says it best.
    QFile probe(dir + QStringLiteral("/.sorvane-write-test"));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

} // namespace

QString UserDataDir()
{
    QString base = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/sorvane"));
}

QString ResolveDataDir(const QString &programDir)
{
    const QString primary = QDir::cleanPath(programDir + QStringLiteral("/data"));
    if (usableDir(primary))
        return WithTrailingSeparator(QDir::toNativeSeparators(primary));
    const QString fallback = UserDataDir() + QStringLiteral("/data");
    QDir().mkpath(fallback);
    return WithTrailingSeparator(QDir::toNativeSeparators(fallback));
}

} // namespace sorvane
