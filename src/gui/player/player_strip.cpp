#include "gui/player/player_strip.h"

#include "gui/widgets/artwork.h"
#include "gui/widgets/form_builder.h"
#include "gui/widgets/widgets.h"

namespace sorvane {

PlayerStrip::PlayerStrip(FormContext &form, QWidget *parent) : QFrame(parent), m_form(form)
{
    setObjectName(QStringLiteral("Panel6"));
    setFrameStyle(QFrame::NoFrame);
    setFixedSize(316, 41);
    Image1 = named(new QLabel(this), "Image1");
    Image1->setGeometry(0, 10, 316, 21);
    Image1->setPixmap(DrawPlayerBar(QSize(316, 21)));
    PP_vimage = named(new QLabel(this), "PP_vimage");
    PP_vimage->setGeometry(0, 10, 108, 21);
    PP_vimage->setPixmap(DrawPlayerOverlay(QSize(108, 21)));
    PP_vimage->hide();
    auto area = [this](const char *name, int left) {
        auto *a = named(new ClickLabel(this), name);
        a->setGeometry(left, 10, 25, 21);
        a->setCursor(Qt::PointingHandCursor);
        return a;
    };
    pp_prev = area("pp_prev", 8);
    pp_play = area("pp_play", 32);
    pp_stop = area("pp_stop", 56);
    pp_next = area("pp_next", 80);
    pp_mod = named(new QLabel(this), "pp_mod");
    pp_mod->setGeometry(112, 12, 50, 17);
    pp_song = named(new QLabel(this), "pp_song");
    pp_song->setGeometry(164, 12, 148, 17);
    for (QLabel *l : {pp_mod, pp_song})
        l->setStyleSheet(QStringLiteral("QLabel { color: #e0eef5; }"));
}

void PlayerStrip::attachTimer(QTimer *timer)
{
    Q_UNUSED(timer);
}

} // namespace sorvane
