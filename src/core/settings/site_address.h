#pragma once

#include "core/settings/settings.h"

namespace sorvane {

// An address on the maker's web site (start page, help, new version).
inline QString MakerAddress(const TSiteHosts &hosts, const QString &path)
{
    return QStringLiteral("http://") + hosts.Host_Maker + path;
}

} // namespace sorvane
