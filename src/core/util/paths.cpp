#include "core/util/paths.h"

#include "core/util/log_categories.h"
#include "core/util/text_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sorvane {

namespace {

// Empty when the program can keep its files in dir; otherwise why it cannot.
QString unusableReason(const QString &dir)
{
    if (!QDir().mkpath(dir))
        return QStringLiteral("the folder cannot be created");
    // Permission bits lie for root and on some file systems; a real file says it best.
    QFile probe(dir + QStringLiteral("/.sorvane-write-test"));
    if (!probe.open(QIODevice::WriteOnly))
        return probe.errorString();
    probe.close();
    probe.remove();
    return {};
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
    const QString reason = unusableReason(primary);
    if (reason.isEmpty())
        return WithTrailingSeparator(QDir::toNativeSeparators(primary));
    const QString fallback = UserDataDir() + QStringLiteral("/data");
    qCWarning(lcFiles).noquote() << "cannot keep data in" << primary << "-" << reason << "- using"
                                 << fallback;
    if (!QDir().mkpath(fallback))
        qCWarning(lcFiles).noquote() << "cannot create the data folder" << fallback;
    return WithTrailingSeparator(QDir::toNativeSeparators(fallback));
}

} // namespace sorvane
