#pragma once

#include <QFrame>

class QLabel;
class QTimer;

namespace sorvane {

class ClickLabel;
class FormContext;

// The player strip (Panel6) at the right end of the search view's top bar: a drawn
// bar with four click areas (previous, play, stop, next), the play-mode text and the
// name of the song that plays.
class PlayerStrip : public QFrame
{
    Q_OBJECT
public:
    PlayerStrip(FormContext &form, QWidget *parent);

    // Timer2 of the window: the state text follows the player every tick.
    void attachTimer(QTimer *timer);

private:
    FormContext &m_form;
    QLabel *Image1, *PP_vimage, *pp_mod, *pp_song;
    ClickLabel *pp_prev, *pp_play, *pp_stop, *pp_next;
};

} // namespace sorvane
