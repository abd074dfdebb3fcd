/*
 * Paints all of the program's pictures in code with QPainter: home-page cards, the program icon at
 * several sizes, the player bar, a translucent overlay and the list state icons. Each public
 * function creates a transparent pixmap, paints on it with antialiasing and returns it or wraps it
 * in a QIcon. DrawHomePicture lays out an art box and a text box, draws the shared card background
 * with paintCard, then calls the one art helper the picture needs. StateIcon keeps the icons it
 * builds in a function-local cache, so each index is painted once.
 */
#include "gui/widgets/artwork.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace sorvane {

namespace {

// Shared colours: kInk for outlines, text and the icon gradient's foot, kAccent for the headphone
// cups and the icon gradient's head.
const QColor kInk(0x1f, 0x4e, 0x79);
const QColor kAccent(0x2a, 0x9d, 0x8f);

// The half-pixel inset puts the 1-pixel pen on pixel centres, so the rounded border is crisp and
// stays wholly inside the pixmap.
void paintCard(QPainter &p, const QRect &r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xfd, 0xfe, 0xff));
    g.setColorAt(1, QColor(0xdd, 0xe8, 0xf3));
    p.setPen(QPen(QColor(0x9f, 0xb7, 0xcf), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// The book fills the left 80 percent of the box and its middle 60 percent in height. The left page
// is drawn as a path and then mirrored to make the right page.
void paintBookAndLens(QPainter &p, const QRectF &r)
{
    // An open book with a magnifier resting over its right page.
    const QRectF book(r.left(), r.top() + r.height() * 0.2, r.width() * 0.8, r.height() * 0.6);
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(0xff, 0xf7, 0xe0));
    QPainterPath left;
    left.moveTo(book.center().x(), book.top() + 3);
    // The quad curves make the top and bottom edges sag from the outer edge toward the spine.
    left.quadTo(book.left() + book.width() * 0.25, book.top() - 2, book.left(), book.top() + 2);
    left.lineTo(book.left(), book.bottom());
    left.quadTo(book.left() + book.width() * 0.25, book.bottom() - 4, book.center().x(), book.bottom());
    left.closeSubpath();
    p.drawPath(left);
    // The transform maps x to 2 times the spine x minus x, reflecting the page about the spine.
    // With the spine at x = 30, a point at x = 10 lands at x = 50.
    p.drawPath(QTransform().translate(2 * book.center().x(), 0).scale(-1, 1).map(left));
    p.setPen(QPen(kInk.lighter(160), 1));
    for (int i = 1; i <= 3; ++i) {
        // Dividing by 4.5 puts the three text lines at about 22, 44 and 67 percent of the page
        // height.
        const qreal y = book.top() + book.height() * i / 4.5;
        p.drawLine(QPointF(book.left() + 3, y), QPointF(book.center().x() - 3, y));
    }
    // The lens sits 72 percent across and 45 percent down, with a radius of 22 percent of the
    // height. The handle runs diagonally from 0.7 to 1.6 radii and is drawn first, so the lens
    // covers its inner end.
    const QPointF lens(r.left() + r.width() * 0.72, r.top() + r.height() * 0.45);
    const qreal radius = r.height() * 0.22;
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(lens + QPointF(radius * 0.7, radius * 0.7), lens + QPointF(radius * 1.6, radius * 1.6));
    p.setPen(QPen(kInk, 2));
    // Alpha 170 lets the page lines show through the glass.
    p.setBrush(QColor(0xcf, 0xe9, 0xff, 170));
    p.drawEllipse(lens, radius, radius);
}

// The radius is half the shorter side, so the disc fits the tall art box. With the default 121 x
// 81 size, the box is about 54.45 x 65 and the radius about 27.2.
void paintDisc(QPainter &p, const QRectF &r)
{
    const QPointF c = r.center();
    const qreal radius = qMin(r.width(), r.height()) / 2;
    QRadialGradient g(c, radius);
    g.setColorAt(0, QColor(0xf4, 0xf4, 0xf4));
    g.setColorAt(0.5, QColor(0xc9, 0xd6, 0xe8));
    g.setColorAt(0.8, QColor(0xe9, 0xd6, 0xf2));
    g.setColorAt(1, QColor(0xb8, 0xc8, 0xdc));
    p.setPen(QPen(QColor(0x80, 0x90, 0xa8), 1));
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
    p.setBrush(Qt::white);
    // The white hub is 28 percent of the radius and the centre hole 8 percent.
    p.drawEllipse(c, radius * 0.28, radius * 0.28);
    p.setBrush(QColor(0x80, 0x90, 0xa8));
    p.drawEllipse(c, radius * 0.08, radius * 0.08);
}

void paintHeadphones(QPainter &p, const QRectF &r)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    // The band's ellipse is 1.1 times the box height, and drawArc takes sixteenths of a degree, so
    // only the arc from 20 to 160 degrees, the top of the headband, appears.
    const QRectF band(r.left() + 4, r.top() + 4, r.width() - 8, r.height() * 1.1);
    p.drawArc(band, 20 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // Each cup is 22 percent of the width by 42 percent of the height and starts 2 pixels above
    // the vertical centre, one at each side.
    const qreal w = r.width() * 0.22;
    const qreal h = r.height() * 0.42;
    p.drawRoundedRect(QRectF(r.left() + 2, r.center().y() - 2, w, h), 4, 4);
    p.drawRoundedRect(QRectF(r.right() - 2 - w, r.center().y() - 2, w, h), 4, 4);
}

// Pixel size fixes the text in pixels, so it keeps fitting the fixed-size card.
QFont pictureFont(int pixelSize, bool bold)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace

QPixmap DrawHomePicture(HomePicture which, QSize size)
{
    QPixmap pix(size);
    // The transparent fill leaves the rounded corners of the card see-through.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r(QPoint(0, 0), size);
    paintCard(p, r);
    const QRectF art(6, 8, size.width() * 0.45, size.height() - 16);
    const QRectF text(art.right() + 4, 6, size.width() - art.right() - 10, size.height() - 12);
    switch (which) {
    case HomePicture::Lyrics:
        paintBookAndLens(p, art);
        p.setPen(kInk);
        p.setFont(pictureFont(18, true));
        // Two-line pictures split the text box into halves: the first caption is centred in the
        // top half and the second in the bottom half, each about 34.5 pixels high at the default
        // size.
        p.drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignCenter, QStringLiteral("LRC"));
        p.setFont(pictureFont(13, false));
        p.drawText(text.adjusted(0, text.height() / 2, 0, 0), Qt::AlignCenter, QStringLiteral("歌词下载"));
        break;
    case HomePicture::Songs:
        paintDisc(p, art);
        p.setPen(kInk);
        p.setFont(pictureFont(13, true));
        // A single caption is centred in the whole text box.
        p.drawText(text, Qt::AlignCenter, QStringLiteral("歌曲下载"));
        break;
    case HomePicture::Online:
        paintHeadphones(p, art);
        p.setPen(kInk);
        p.setFont(pictureFont(16, true));
        p.drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignCenter, QStringLiteral("Music"));
        p.setFont(pictureFont(13, false));
        p.drawText(text.adjusted(0, text.height() / 2, 0, 0), Qt::AlignCenter, QStringLiteral("在线"));
        break;
    }
    return pix;
}

// Paints the same proportional drawing at five sizes, so QIcon can choose the nearest one for each
// use.
QIcon ProgramIcon()
{
    QIcon icon;
    for (const int side : {16, 32, 48, 64, 128}) {
        QPixmap pix(side, side);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = side;
        QLinearGradient g(0, 0, 0, s);
        g.setColorAt(0, kAccent.lighter(120));
        g.setColorAt(1, kInk);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
        // A note with a lyric line beside it.
        p.setBrush(Qt::white);
        // The note head, stem and flag are placed as fractions of the side. At 16 pixels the head
        // is an ellipse about 3.5 x 2.7 at (3.5, 9.3).
        p.drawEllipse(QRectF(s * 0.22, s * 0.58, s * 0.22, s * 0.17));
        p.drawRect(QRectF(s * 0.40, s * 0.22, s * 0.05, s * 0.46));
        p.drawRect(QRectF(s * 0.40, s * 0.22, s * 0.20, s * 0.07));
        // The pen is one sixteenth of the side but at least 1: 1 pixel at 16, 2 at 32 and 8 at
        // 128.
        p.setPen(QPen(Qt::white, qMax(1.0, s / 16), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.62, s * 0.45), QPointF(s * 0.80, s * 0.45));
        p.drawLine(QPointF(s * 0.56, s * 0.60), QPointF(s * 0.80, s * 0.60));
        // Painting is ended before the pixmap is given to the icon.
        p.end();
        icon.addPixmap(pix);
    }
    return icon;
}

// The button shapes sit at fixed pixel x positions; only their vertical centre follows the size.
QPixmap DrawPlayerBar(QSize size)
{
    QPixmap pix(size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0x3a, 0x4a, 0x5c));
    g.setColorAt(1, QColor(0x1d, 0x26, 0x31));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 5, 5);
    // Previous, play, stop and next at the click areas' places (25 x 21 from x = 8).
    p.setBrush(QColor(0xe0, 0xee, 0xf5));
    const qreal cy = size.height() / 2.0;
    // Draws a 10-pixel-tall triangle of width w starting at x and centred on cy, pointing right
    // when right is true and left otherwise.
    auto tri = [&](qreal x, qreal w, bool right) {
        QPolygonF t;
        if (right)
            t << QPointF(x, cy - 5) << QPointF(x + w, cy) << QPointF(x, cy + 5);
        else
            t << QPointF(x + w, cy - 5) << QPointF(x, cy) << QPointF(x + w, cy + 5);
        p.drawPolygon(t);
    };
    // Previous is two back-to-back triangles over x 13 to 27, play covers 41 to 50, stop 63 to 72,
    // and next 85 to 99. Each shape lies inside its own 25-pixel area starting at x = 8.
    tri(13, 7, false);
    tri(20, 7, false);
    tri(41, 9, true);
    p.drawRect(QRectF(63, cy - 4.5, 9, 9));
    tri(85, 7, true);
    tri(92, 7, true);
    return pix;
}

QPixmap DrawPlayerOverlay(QSize size)
{
    QPixmap pix(size);
    // A uniform grey at alpha 150 dims whatever lies beneath it.
    pix.fill(QColor(0x80, 0x80, 0x80, 150));
    return pix;
}

QIcon StateIcon(int index)
{
    // Indexes without a drawing are cached too, as empty icons.
    static QHash<int, QIcon> cache;
    if (const auto it = cache.constFind(index); it != cache.cend())
        return *it;
    QIcon icon;
    for (const int side : {16, 32}) {
        QPixmap pix(side, side);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        // Scaling lets every shape be written in a 16-unit grid; at 32 pixels everything is
        // doubled.
        p.scale(side / 16.0, side / 16.0);
        const QColor green(0x2e, 0x9b, 0x4f);
        // For an index without a drawing, no pixmap is added, so the returned icon is null.
        bool drawn = true;
        switch (index) {
        case 0: { // an orange lightning bolt
            p.setPen(QPen(QColor(0xb3, 0x5a, 0x00), 0.8));
            p.setBrush(QColor(0xf5, 0x8f, 0x1f));
            QPolygonF bolt;
            bolt << QPointF(9.5, 1) << QPointF(3.5, 9) << QPointF(7.5, 9) << QPointF(5.5, 15)
                 << QPointF(12.5, 6.5) << QPointF(8.5, 6.5) << QPointF(10.5, 1);
            p.drawPolygon(bolt);
            break;
        }
        case 1: { // a document with a coloured media disc
            p.setPen(QPen(QColor(0x80, 0x8c, 0x99), 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(2.5, 1.5, 10, 13));
            // The conical gradient turns around the disc's own centre (9, 10) and starts and ends
            // on the same blue, so no seam shows.
            QConicalGradient disc(QPointF(9, 10), 0);
            disc.setColorAt(0, QColor(0x2f, 0x6f, 0xc8));
            disc.setColorAt(0.33, QColor(0x2e, 0x9b, 0x4f));
            disc.setColorAt(0.66, QColor(0xf5, 0x8f, 0x1f));
            disc.setColorAt(1, QColor(0x2f, 0x6f, 0xc8));
            p.setPen(Qt::NoPen);
            p.setBrush(disc);
            p.drawEllipse(QRectF(5, 6, 8, 8));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(8, 9, 2, 2));
            break;
        }
        case 2: { // a blue speech bubble
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x2f, 0x6f, 0xc8));
            p.drawRoundedRect(QRectF(1, 2, 14, 9.5), 3, 3);
            p.drawPolygon(QPolygonF({QPointF(4, 10), QPointF(4, 14.5), QPointF(8.5, 10)}));
            p.setBrush(Qt::white);
            for (const double x : {4.5, 7.5, 10.5})
                p.drawEllipse(QRectF(x, 6, 1.6, 1.6));
            break;
        }
        case 3: // a document with two blue pause bars
            p.setPen(QPen(QColor(0x80, 0x8c, 0x99), 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(2.5, 1.5, 10, 13));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x2f, 0x6f, 0xc8));
            p.drawRect(QRectF(5, 5, 2, 7));
            p.drawRect(QRectF(9, 5, 2, 7));
            break;
        case 6: { // a green arrow pointing down
            p.setPen(Qt::NoPen);
            p.setBrush(green);
            QPolygonF arrow;
            arrow << QPointF(6, 1) << QPointF(10, 1) << QPointF(10, 8) << QPointF(13.5, 8) << QPointF(8, 15)
                  << QPointF(2.5, 8) << QPointF(6, 8);
            p.drawPolygon(arrow);
            break;
        }
        case 9: { // a red stop sign
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(QColor(0xd3, 0x2f, 0x2f));
            QPolygonF oct;
            for (int i = 0; i < 8; ++i) {
                // Starting at 22.5 degrees puts flat edges at the top, bottom and sides. A radius
                // of 7.2 around (8, 8) keeps the vertices between 0.8 and 15.2, inside the grid.
                const double a = (22.5 + 45.0 * i) * M_PI / 180.0;
                oct << QPointF(8 + 7.2 * std::cos(a), 8 + 7.2 * std::sin(a));
            }
            p.drawPolygon(oct);
            // The white bar across the middle is drawn with the white outline pen.
            p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
            break;
        }
        case 10: // a green check mark
            p.setPen(QPen(green, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
            break;
        case 12: { // a yellow disc with a blue arrow up
            p.setPen(QPen(QColor(0xb8, 0x8a, 0x00), 1));
            p.setBrush(QColor(0xf6, 0xc9, 0x2b));
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x2f, 0x6f, 0xc8));
            QPolygonF up;
            up << QPointF(8, 3.5) << QPointF(12, 8) << QPointF(9.5, 8) << QPointF(9.5, 12.5)
               << QPointF(6.5, 12.5) << QPointF(6.5, 8) << QPointF(4, 8);
            p.drawPolygon(up);
            break;
        }
        case 13: { // a green disc with a white play triangle
            p.setPen(Qt::NoPen);
            p.setBrush(green);
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygonF({QPointF(6, 4.5), QPointF(12, 8), QPointF(6, 11.5)}));
            break;
        }
        default:
            drawn = false;
            break;
        }
        p.end();
        if (drawn)
            icon.addPixmap(pix);
    }
    cache.insert(index, icon);
    return icon;
}

} // namespace sorvane
