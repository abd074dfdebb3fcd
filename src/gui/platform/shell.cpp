#include "gui/platform/shell.h"

#include "core/util/log_categories.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace sorvane {

void DesktopShell::open(const QString &target)
{
    if (target.isEmpty())
        return;
    // A path that exists is a file or folder; anything else is taken as an address.
    const QString local = QDir::fromNativeSeparators(target);
    const QUrl url = QFileInfo::exists(local) ? QUrl::fromLocalFile(local) : QUrl(target, QUrl::TolerantMode);
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        qCWarning(lcFiles) << "the desktop could not open" << target;
}

} // namespace sorvane
