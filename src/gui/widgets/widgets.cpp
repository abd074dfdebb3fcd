/*
 * ClickLabel is a label that turns left-button releases and double-clicks into signals. SizePanel
 * is a bottom panel whose content hangs below a 7-pixel bar, kept clear by a top margin. Pressing
 * the grip in the bar toggles collapse, and pressing elsewhere on the bar starts a drag. Moving
 * then sets the height, which emits panelHeightChanged, and applyHeight makes the layout re-read
 * sizeHint.
 */
#include "gui/widgets/widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace sorvane {

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the label, so pressing and then dragging out cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

SizePanel::SizePanel(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // The top margin keeps the bar free of content, so it can be painted and dragged.
    layout->setContentsMargins(0, kBarHeight, 0, 0);
    layout->setSpacing(0);
    // A Maximum vertical policy lets the layout shrink the panel but never stretch it past its
    // hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setMouseTracking(true);
    applyHeight();
}

void SizePanel::setContent(QWidget *content)
{
    m_content = content;
    content->setMinimumSize(1, 1);
    layout()->addWidget(content);
}

void SizePanel::setPanelHeight(int height)
{
    // Heights below the bar are raised to the bar height, and an unchanged height emits nothing.
    height = qMax(height, kBarHeight);
    if (height == m_height)
        return;
    m_height = height;
    applyHeight();
    Q_EMIT panelHeightChanged(m_height);
}

void SizePanel::setCollapsed(bool collapsed)
{
    // Collapsing changes neither m_height nor the signal; it only hides the content and shrinks
    // the hint.
    m_collapsed = collapsed;
    applyHeight();
}

void SizePanel::applyHeight()
{
    // updateGeometry makes the parent layout ask sizeHint again.
    if (m_content)
        m_content->setVisible(!m_collapsed);
    updateGeometry();
}

// The panel asks for its set height and never grows past it; when the view is too small
// it yields down to its bar, so it never forces the window to grow.
QSize SizePanel::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), m_collapsed ? kBarHeight : m_height);
}

QSize SizePanel::minimumSizeHint() const
{
    return QSize(0, kBarHeight);
}

QRect SizePanel::gripRect() const
{
    // A 60-pixel grip centred in the bar; for a width of 400 it spans x 170 to 229.
    return QRect(width() / 2 - 30, 0, 60, kBarHeight);
}

void SizePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect bar(0, 0, width(), kBarHeight);
    p.fillRect(bar, palette().button());
    p.setPen(palette().mid().color());
    p.drawLine(bar.bottomLeft(), bar.bottomRight());
    const QRect grip = gripRect();
    p.setPen(palette().dark().color());
    // One dot every 4 pixels across the grip: for a grip from 170 to 229, dots fall at 174 through
    // 226, fourteen in all.
    for (int x = grip.left() + 4; x < grip.right() - 2; x += 4)
        p.drawPoint(x, kBarHeight / 2);
}

void SizePanel::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Presses below the bar, or with another button, go to the base class.
    if (event->button() != Qt::LeftButton || pos.y() >= kBarHeight)
        return QWidget::mousePressEvent(event);
    if (gripRect().contains(pos)) {
        setCollapsed(!m_collapsed);
        return;
    }
    // A collapsed panel cannot be dragged; only the grip restores it.
    if (m_collapsed)
        return;
    m_dragging = true;
    // Global coordinates stay steady while the panel moves under the cursor as it resizes.
    m_dragStartY = event->globalPosition().toPoint().y();
    m_dragStartHeight = m_height;
}

void SizePanel::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragging) {
        // Moving up grows the panel. Starting from height 134 at y 500 and moving to y 470 gives
        // 164.
        int h = m_dragStartHeight - (event->globalPosition().toPoint().y() - m_dragStartY);
        if (parentWidget())
            h = qMin(h, parentWidget()->height() - kBarHeight);
        setPanelHeight(h);
        return;
    }
    // Resize cursor over the bar outside the grip, a hand over the grip, and an arrow elsewhere or
    // while collapsed.
    const bool onBar = pos.y() < kBarHeight && !gripRect().contains(pos) && !m_collapsed;
    setCursor(onBar ? Qt::SizeVerCursor
                    : (gripRect().contains(pos) && pos.y() < kBarHeight ? Qt::PointingHandCursor
                                                                        : Qt::ArrowCursor));
}

void SizePanel::mouseReleaseEvent(QMouseEvent *event)
{
    // Any release ends a drag, whichever button it is.
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace sorvane
