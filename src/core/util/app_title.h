#pragma once

#include <QString>

namespace sorvane {

// The window caption and the caption of every information box.
inline const QString kAppTitle = QStringLiteral("Mp3Sorvane2005.beta2");

} // namespace sorvane
