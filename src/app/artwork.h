#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn at start so that they stay sharp on any screen and need
// no image files beside the program.

namespace sorvane {

enum class HomePicture { Lyrics, Songs, Online };

QPixmap DrawHomePicture(HomePicture which, QSize size = QSize(121, 81));
QIcon ProgramIcon();
QPixmap DrawPlayerBar(QSize size);
QPixmap DrawPlayerOverlay(QSize size);

} // namespace sorvane
