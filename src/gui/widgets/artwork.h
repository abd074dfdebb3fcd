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

// The 16 x 16 state icons of both lists, by their index in the image list: 0 a song,
// 1 a wma song, 2 an rm song, 3 paused, 6 downloading, 9 failed, 10 finished, 12 bad
// address, 13 ready. Other indexes are empty.
QIcon StateIcon(int index);

} // namespace sorvane
