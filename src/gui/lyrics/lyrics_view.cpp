/*
 * Builds the lyrics panel: a fixed-height top bar holding the folder label, a read-only path field
 * and the two command buttons, a grid area whose single cell stacks the browsers and the notice
 * label, and the lyrics menu. The constructor builds the bar, the browsers' area and the menu
 * before it adds them to the layout and wires the controller, then hides the view. Browsers are
 * made lazily. The start-page browser appears on first show, and only while no request has been
 * sent. The answer browser appears on first use. The menu commands act by clicking the buttons, so
 * a disabled button also silences its menu item.
 */
#include "gui/lyrics/lyrics_view.h"

#include "core/util/numbers.h"
#include "gui/platform/shell.h"
#include "gui/platform/web_browser.h"
#include "gui/shell/form_context.h"
#include "gui/widgets/form_builder.h"
#include "gui/widgets/widgets.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvane {

LyricsView::LyricsView(FormContext &form, QWidget *parent) : QFrame(parent), m_form(form)
{
    setObjectName(QStringLiteral("Panel1"));
    setFrameStyle(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildTopBar();
    buildBrowsers();
    buildMenu();
    layout->addWidget(Panel5);
    // Stretch factor 1 gives Panel2 every pixel of height beyond the 34-pixel top bar.
    layout->addWidget(Panel2, 1);
    connectController();
    // Until the view first shows, ShowStartPage only stores the address, and showEvent loads it.
    hide();
}

void LyricsView::buildTopBar()
{
    // The top bar lays out by position, as drawn: a narrow window clips it rather than
    // growing to fit it.
    Panel5 = panel(this, "Panel5");
    Panel5->setFixedHeight(34);
    Label1 = named(new ClickLabel(QStringLiteral("当前目录："), Panel5), "Label1");
    Label1->setGeometry(10, 10, 66, 16);
    Label1->setCursor(Qt::PointingHandCursor);
    Edit1 = named(new QLineEdit(Panel5), "Edit1");
    // Starts at x 76, where the label's 66-pixel span from x 10 ends.
    Edit1->setGeometry(76, 10, 405, 18);
    Edit1->setReadOnly(true);
    Edit1->setFrame(false);
    Edit1->setCursor(Qt::PointingHandCursor);
    // The filter turns a double-click on the path into the same folder-opening as a click on the
    // label.
    Edit1->installEventFilter(this);
    // Placed at x 0 for now: the Resize filter on Panel5 keeps it 2 pixels from the right edge,
    // for example x = 800 - 149 - 2 = 649 for an 800-pixel bar.
    Panel9 = panel(Panel5, "Panel9", QFrame::Plain);
    Panel9->setGeometry(0, 2, 149, 30);
    btn_1 = named(new QToolButton(Panel9), "btn_1");
    btn_1->setText(QStringLiteral("选择文件"));
    btn_1->setGeometry(2, 2, 72, 26);
    btn_2 = named(new QToolButton(Panel9), "btn_2");
    btn_2->setText(QStringLiteral("开始配对"));
    btn_2->setGeometry(75, 2, 72, 26);
    // While btn_2 is disabled, P1 (Ctrl+P) does nothing, because P1Click checks the button first.
    btn_2->setEnabled(false);
    for (QToolButton *b : {btn_1, btn_2})
        b->setAutoRaise(true);
    Panel5->installEventFilter(this);
    connect(Label1, &ClickLabel::clicked, this, &LyricsView::Label1Click);
}

void LyricsView::buildBrowsers()
{
    // The browsers themselves come when they are first needed (ensureStartPage,
    // answerBrowser): each starts the web engine's processes, which the window need not
    // wait for, nor keep while the user stays elsewhere.
    Panel2 = panel(this, "Panel2");
    auto *browsers = new QGridLayout(Panel2);
    browsers->setContentsMargins(1, 1, 1, 1);
    PanelView = named(new QLabel(Panel2), "PanelView");
    PanelView->setStyleSheet(QStringLiteral("QLabel { color: #008080; background: palette(window);"
                                            " border: 1px solid #7fbfbf; padding: 6px 12px; }"));
    // PanelView stays hidden until a notice is shown, and placeNotice centres it on each resize.
    PanelView->hide();
}

void LyricsView::buildMenu()
{
    M2 = topMenu(this, "M2", QStringLiteral("歌词(&L)"));
    O1 = menuItem(M2, "O1", QStringLiteral("选择文件(&O)"), QKeySequence(Qt::CTRL | Qt::Key_O));
    P1 = menuItem(M2, "P1", QStringLiteral("配对歌词(&P)"), QKeySequence(Qt::CTRL | Qt::Key_P));
    N17 = menuSeparator(M2, "N17");
    N18 = menuItem(M2, "N18", QStringLiteral("单首歌词下载"));
    connect(O1, &QAction::triggered, this, &LyricsView::O1Click);
    connect(P1, &QAction::triggered, this, &LyricsView::P1Click);
}

void LyricsView::ShowStartPage(const QString &address)
{
    m_startPage = address;
    if (isVisible())
        ensureStartPage();
}

void LyricsView::ensureStartPage()
{
    // Once the first request is sent the answer browser shows for good, and the start
    // page is not wanted any more.
    if (WebBrowser3 || m_startPage.isEmpty() || m_requestSent)
        return;
    WebBrowser3 = named(new TWebBrowser(Panel2), "WebBrowser3");
    // Both browsers share grid cell (0, 0), so stacking order alone decides which one is seen.
    qobject_cast<QGridLayout *>(Panel2->layout())->addWidget(WebBrowser3, 0, 0);
    WebBrowser3->show();
    WebBrowser3->raise();
    // The notice is raised again so a freshly made start-page browser does not cover it.
    PanelView->raise();
    WebBrowser3->Navigate(m_startPage);
}

TWebBrowser *LyricsView::answerBrowser()
{
    if (!WebBrowser1) {
        WebBrowser1 = named(new TWebBrowser(Panel2), "WebBrowser1");
        qobject_cast<QGridLayout *>(Panel2->layout())->addWidget(WebBrowser1, 0, 0);
        WebBrowser1->show();
        // Lowered beneath whatever already fills the cell, so a start page and the notice stay in
        // front of it.
        WebBrowser1->lower();
        // Runs once, since WebBrowser1 is made only on the first call.
        connectAnswerBrowser();
    }
    return WebBrowser1;
}

void LyricsView::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // On later shows this returns at once, because WebBrowser3 already exists or a request has
    // been sent.
    ensureStartPage();
}

void LyricsView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeNotice();
}

void LyricsView::placeNotice()
{
    // The notice is centred on the whole view, shifted 10 to the right and raised by the bar's
    // height. For an 800×600 view, a 200×40 notice and a 34-pixel bar: left = 300 + 10 = 310, top
    // = 280 - 34 = 246. An odd width such as 801 gives 300.5, which rounds to even, 300.
    const int left = int(RoundHalfEven((width() - PanelView->width()) / 2.0)) + 10;
    const int top = int(RoundHalfEven((height() - PanelView->height()) / 2.0)) - Panel5->height();
    PanelView->move(left, top);
}

bool LyricsView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == Panel5) {
        Panel9->move(Panel5->width() - Panel9->width() - 2, Panel9->y());
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == Edit1) {
        // Consuming the event keeps the line edit from also handling the double-click as a word
        // selection.
        Label1Click();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void LyricsView::O1Click()
{
    // Going through click() runs the button's own clicked handling, so the menu and the button
    // share one path.
    if (btn_1->isEnabled())
        btn_1->click();
}

void LyricsView::P1Click()
{
    if (btn_2->isEnabled())
        btn_2->click();
}

void LyricsView::Label1Click()
{
    // Opens whatever path Edit1 currently shows with the desktop's default handler.
    m_form.shell().open(Edit1->text());
}

} // namespace sorvane
