#pragma once

#include <QLabel>
#include <QWidget>

// Small widgets standing in for the controls the main window is drawn with.

namespace sorvane {

// A label (or picture) that reports clicks and double-clicks, as the home pictures,
// the folder label and the player's click areas need.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

Q_SIGNALS:
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// A bottom panel whose height the user drags on a 7-pixel bar along its top edge; the
// short grip in the bar's middle collapses the panel and restores it.
class SizePanel : public QWidget
{
    Q_OBJECT
public:
    explicit SizePanel(QWidget *parent = nullptr);

    void setContent(QWidget *content);
    // The panel's height as set, whatever room its parent gives it at the moment.
    int panelHeight() const { return m_height; }
    void setPanelHeight(int height);
    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);

    static constexpr int kBarHeight = 7;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void panelHeightChanged(int height);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect gripRect() const;
    void applyHeight();

    QWidget *m_content = nullptr;
    int m_height = 134;
    bool m_collapsed = false;
    bool m_dragging = false;
    int m_dragStartY = 0;
    int m_dragStartHeight = 0;
};

} // namespace sorvane
