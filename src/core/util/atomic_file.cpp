#include "core/util/atomic_file.h"

#include <QFile>
#include <QSaveFile>

namespace sorvane {

bool IsReadOnlyFile(const QString &path)
{
    // Owner bits, not the effective user's: root may write anything.
    return QFile::exists(path) && !(QFile::permissions(path) & QFileDevice::WriteOwner);
}

bool OpenForAtomicWrite(QSaveFile &file)
{
    // A read-only target must fail like a direct write would, not be replaced behind
    // the user's back through the folder's write permission.
    if (IsReadOnlyFile(file.fileName()))
        return false;
    file.setDirectWriteFallback(false);
    return file.open(QIODevice::WriteOnly);
}

bool WriteFileAtomically(const QString &path, const QByteArray &content, QString *error)
{
    QSaveFile file(path);
    bool ok = OpenForAtomicWrite(file);
    if (ok)
        ok = file.write(content) == content.size();
    if (ok)
        ok = file.commit();
    else
        file.cancelWriting();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

} // namespace sorvane
