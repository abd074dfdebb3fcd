#pragma once

#include <QFrame>

class QLabel;

namespace sorvane {

class ClickLabel;

// The player strip (Panel6) at the right end of the search view's top bar: a drawn
// bar with four click areas (previous, play, stop, next), the play-mode text and the
// name of the song that plays.
class PlayerStrip : public QFrame
{
    Q_OBJECT
public:
    explicit PlayerStrip(QWidget *parent);

private:
    QLabel *Image1, *PP_vimage, *pp_mod, *pp_song;
    ClickLabel *pp_prev, *pp_play, *pp_stop, *pp_next;
};

} // namespace sorvane
