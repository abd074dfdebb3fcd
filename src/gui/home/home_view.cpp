/*
 * Builds the home frame around an inner 329×209 panel that holds three clickable 121×81 pictures,
 * and keeps that panel centred on every resize. Two pictures switch the form's view, and the third
 * only shows a notice.
 */
#include "gui/home/home_view.h"

#include "core/util/numbers.h"
#include "gui/platform/dialogs.h"
#include "gui/shell/form_context.h"
#include "gui/widgets/artwork.h"
#include "gui/widgets/form_builder.h"
#include "gui/widgets/widgets.h"

namespace sorvane {

HomeView::HomeView(FormContext &form, QWidget *parent) : QFrame(parent), m_form(form)
{
    setObjectName(QStringLiteral("Panel7"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    Panel8 = panel(this, "Panel8", QFrame::Plain);
    Panel8->setGeometry(0, 0, 329, 209);
    auto picture = [this](const char *name, HomePicture what, QPoint at) {
        auto *image = named(new ClickLabel(Panel8), name);
        image->setPixmap(DrawHomePicture(what));
        image->setGeometry(QRect(at, QSize(121, 81)));
        image->setCursor(Qt::PointingHandCursor);
        return image;
    };
    Image2 = picture("Image2", HomePicture::Lyrics, QPoint(104, 8));
    Image3 = picture("Image3", HomePicture::Songs, QPoint(8, 112));
    Image4 = picture("Image4", HomePicture::Online, QPoint(192, 112));
    connect(Image2, &ClickLabel::clicked, this, &HomeView::Image2Click);
    connect(Image3, &ClickLabel::clicked, this, &HomeView::Image3Click);
    connect(Image4, &ClickLabel::clicked, this, &HomeView::Image4Click);
}

void HomeView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The base handler runs first, so Panel7Resize centres against the new size.
    Panel7Resize();
}

void HomeView::Panel7Resize()
{
    // Example: a frame 600 wide gives (600−329)/2 = 135.5, which rounds to 136. A frame narrower
    // than the panel gives a negative offset, for example 300 gives −14.5, which rounds to −14, so
    // the panel is cut off at both sides.
    Panel8->move(int(RoundHalfEven((width() - Panel8->width()) / 2.0)),
                 int(RoundHalfEven((height() - Panel8->height()) / 2.0)));
}

void HomeView::Image2Click()
{
    m_form.switchView(kLyricsView);
}

void HomeView::Image3Click()
{
    m_form.switchView(kSearchView);
}

void HomeView::Image4Click()
{
    m_form.dialogs().showMessage(m_form.formWindow(), QStringLiteral("下一版本推出,敬请关注."));
}

} // namespace sorvane
