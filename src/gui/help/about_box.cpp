/*
 * Builds the fixed-size about dialog by hand with absolute geometry and wires its OK button and
 * two link labels. The frame's children use dialog coordinates minus the frame's 8-pixel offset.
 * The links open a web address built from the current hosts and a mailto address through Shell.
 * Each time the box is shown, showEvent centres it on the primary screen and gives OK the focus,
 * and keyPressEvent swallows Esc.
 */
#include "gui/help/about_box.h"

#include "gui/platform/shell.h"
#include "gui/widgets/artwork.h"
#include "gui/widgets/widgets.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

namespace sorvane {

namespace {

// Sets the object name and geometry, then returns the same pointer with its own type W, so callers
// keep the concrete widget type.
template <typename W> W *place(W *w, const char *name, int left, int top, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(left, top, width, height);
    return w;
}

// A pointing-hand cursor and blue text make a ClickLabel look like a link.
void linkLook(QLabel *label)
{
    label->setCursor(Qt::PointingHandCursor);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x54, 0xe3)); // the active caption's blue
    label->setPalette(pal);
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent, Shell &shell, std::function<TSiteHosts()> hosts)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_shell(shell), m_hosts(std::move(hosts))
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(298, 205);

    auto *frame = place(new QFrame(this), "Panel1", 8, 8, 281, 153);
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    frame->setLineWidth(1);
    frame->setMidLineWidth(1);
    Panel1 = frame;

    // The frame sits at (8,8), so subtracting 8 turns dialog coordinates into frame coordinates:
    // the icon at (24,16) on the dialog is at (16,8) in the frame.
    ProgramIcon = place(new QLabel(frame), "ProgramIcon", 24 - 8, 16 - 8, 32, 32);
    ProgramIcon->setPixmap(sorvane::ProgramIcon().pixmap(32, 32));
    ProgramIcon->setScaledContents(true);

    ProductName =
        place(new QLabel(QStringLiteral("Sorvane2005"), frame), "ProductName", 88 - 8, 16 - 8, 121, 15);
    QFont nameFont = ProductName->font();
    nameFont.setPointSize(9);
    ProductName->setFont(nameFont);

    Version = place(new QLabel(QStringLiteral("Beta 11.20"), frame), "Version", 88 - 8, 40 - 8, 89, 15);

    Copyright =
        place(new ClickLabel(QStringLiteral("Sorvane 官方网站"), frame), "Copyright", 8 - 8, 80 - 8, 157, 15);
    linkLook(Copyright);

    Comments = place(new QLabel(QStringLiteral("本软件完全免费,如有见意就联系:"), frame), "Comments", 48 - 8,
                     104 - 8, 209, 17);
    QFont small = Comments->font();
    small.setPointSize(7);
    Comments->setFont(small);
    Comments->setWordWrap(true);

    Label1 = place(new ClickLabel(kContactAddress, frame), "Label1", 51 - 8, 125 - 8, 129, 15);
    Label1->setWordWrap(true);
    linkLook(Label1);

    OKButton = place(new QPushButton(QStringLiteral("OK"), this), "OKButton", 111, 172, 75, 25);
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Copyright, &ClickLabel::clicked, this, &TAboutBox::CopyrightClick);
    connect(Label1, &ClickLabel::clicked, this, &TAboutBox::Label1Click);
}

void TAboutBox::CopyrightClick()
{
    m_shell.open(QStringLiteral("http://") + m_hosts().Host_Maker + QLatin1Char('/'));
}

void TAboutBox::Label1Click()
{
    m_shell.open(QStringLiteral("mailto:") + kContactAddress);
}

void TAboutBox::showEvent(QShowEvent *event)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        // Centres the box on the primary screen. On a 1920-wide screen the 298-wide box goes to
        // left (1920−298)/2 = 811. If there is no primary screen, the box keeps its position.
        move(r.left() + (r.width() - width()) / 2, r.top() + (r.height() - height()) / 2);
    }
    OKButton->setFocus();
    QDialog::showEvent(event);
}

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    // The only button is no cancel button, so Esc leaves the box open.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event stops it from reaching QDialog::keyPressEvent, which would reject
        // the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace sorvane
