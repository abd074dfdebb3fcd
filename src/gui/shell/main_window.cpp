/*
 * Builds and runs the main window. The constructor fills in default adapters, settles the program
 * folder, stacks the three views in one grid cell, makes the parts with the window as their
 * FormContext, wires them to each other and to the shared timers, and ends in FormCreate, which
 * sets the data folder and centres the window. Settings, tasks, search engines and the start page
 * load only on the first show, in FormShow, after FormCreate has set the data folder that
 * SettingsFile and TaskListFile build on. Closing asks for confirmation and then saves the task
 * list. SwitchView shows one view at a time, shows or hides the menus tied to it and sizes the
 * window, and every resize lays the progress bar back over the status bar.
 */
#include "gui/shell/main_window.h"

#include "core/download/task_list_file.h"
#include "core/settings/site_address.h"
#include "core/util/app_title.h"
#include "core/util/atomic_file.h"
#include "core/util/memory_trim.h"
#include "core/util/numbers.h"
#include "core/util/paths.h"
#include "core/util/text_utils.h"
#include "gui/download/task_panel.h"
#include "gui/help/help_menu.h"
#include "gui/home/home_view.h"
#include "gui/lyrics/lyrics_view.h"
#include "gui/platform/clipboard.h"
#include "gui/platform/dialogs.h"
#include "gui/platform/shell.h"
#include "gui/platform/web_browser.h"
#include "gui/player/player_strip.h"
#include "gui/search/search_view.h"
#include "gui/settings/settings_menu.h"
#include "gui/shell/shortcut_dispatcher.h"
#include "gui/widgets/artwork.h"
#include "gui/widgets/form_builder.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace sorvane {

namespace {

// Fixed widths of the two status panels. The progress bar begins where panel 0 ends, so FormResize
// uses kStatusPanel0Width as the bar's left edge.
constexpr int kStatusPanel0Width = 80;
constexpr int kStatusPanel1Width = 50;
constexpr int kStatusHeight = 19;

} // namespace

// Order matters here: adapters and Hosts are set before the parts are made, because each part gets
// *this as its FormContext. The parts exist before the menu bar is filled from their menus, the
// timers exist before the player and task panel attach to them, and FormCreate runs last, since
// SwitchView touches the views and the settings menus.
TForm1::TForm1(FormEnvironment env, QWidget *parent) : QMainWindow(parent), m_env(std::move(env))
{
    // A missing adapter falls back to the desktop one, so dialogs(), shell() and clipboard() can
    // dereference their pointers after construction.
    if (!m_env.dialogs)
        m_env.dialogs = std::make_shared<QtDialogs>();
    if (!m_env.shell)
        m_env.shell = std::make_shared<DesktopShell>();
    if (!m_env.clipboard)
        m_env.clipboard = std::make_shared<SystemClipboard>();
    m_programDir = m_env.programDir;
    // An empty folder means the program's own. Either way it ends in a separator, so a file name
    // can be appended directly.
    if (m_programDir.isEmpty())
        GetSpecialDir(kProgramDir, m_programDir);
    m_programDir = WithTrailingSeparator(m_programDir);
    Hosts = DefaultSiteHosts();

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kAppTitle);
    setWindowIcon(ProgramIcon());

    auto *client = named(new QWidget(this), "ClientArea");
    auto *clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    auto *views = named(new QWidget(client), "ViewArea");
    auto *viewLayout = new QGridLayout(views);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(views, 1);

    m_home = new HomeView(*this, views);
    m_lyrics = new LyricsView(*this, views);
    m_player = new PlayerStrip(*this, views);
    m_tasks = new TaskPanel(*this, views);
    m_search = new SearchView(*this, m_player, m_tasks, views);
    m_settingsMenu = new SettingsMenu(
        *this, Settings, DownloadFolder, [this] { return SettingsFile(); }, this);
    m_help = new HelpMenu(*this, this);
    // All three views take grid cell (0,0) and lie on top of each other; SwitchView then leaves
    // exactly one of them visible.
    for (QWidget *view :
         {static_cast<QWidget *>(m_home), static_cast<QWidget *>(m_lyrics), static_cast<QWidget *>(m_search)})
        viewLayout->addWidget(view, 0, 0);
    buildStatusBar(client);
    clientLayout->addWidget(stb);
    setCentralWidget(client);
    // Resizes of the client area reach eventFilter, which lays the progress bar over the status
    // bar again.
    client->installEventFilter(this);

    // The menu bar in menu order, as the shortcut rule walks it.
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    buildFileMenu();
    // Menu bar order: File first (buildFileMenu), then the lyrics, settings and help menus, each
    // in the order its part lists them.
    for (const QList<QMenu *> &menus : {m_lyrics->menus(), m_settingsMenu->menus(), m_help->menus()}) {
        for (QMenu *menu : menus)
            menuBar()->addMenu(menu);
    }

    // The lambda asks the settings menu on every call, so the lyrics view always gets the policy
    // in force, not the one set at construction.
    m_lyrics->setOverwritePolicy([this] { return m_settingsMenu->LyricsOverwritePolicy(); });
    connect(m_settingsMenu, &SettingsMenu::gridLinesChanged, m_search, &SearchView::setGridLines);
    connect(m_search, &SearchView::browserDownloadCompleted, m_lyrics,
            &LyricsView::WebBrowser2DownloadComplete);

    m_shortcuts = new ShortcutDispatcher(this, menuBar());
    m_search->attachShortcuts(*m_shortcuts);
    buildTimers();
    // These attachments need the timers, which exist only after buildTimers has run.
    m_player->attachTimer(Timer2);
    m_tasks->attachTimer(TimerRedown);
    // Points the player at the search view's own play list, which lives as long as m_search does.
    m_player->setList(&m_search->PlayList());
    // One play callback serves both the search view and the task panel, and both end in the player
    // strip.
    const auto play = [this](const QString &title, const QString &address) {
        m_player->PlaySong(title, address);
    };
    m_search->setPlaySong(play);
    m_tasks->setPlaySong(play);
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildFileMenu()
{
    M1 = topMenu(this, "M1", QStringLiteral("文件(&F)"));
    GomainPage = menuItem(M1, "GomainPage", QStringLiteral("主界面(&M)"), QKeySequence(Qt::Key_Escape));
    N6 = menuSeparator(M1, "N6");
    Q1 = menuItem(M1, "Q1", QStringLiteral("关闭(&Q)"));
    connect(GomainPage, &QAction::triggered, this, &TForm1::GomainPageClick);
    connect(Q1, &QAction::triggered, this, &TForm1::Q1Click);
    menuBar()->addMenu(M1);
}

void TForm1::buildStatusBar(QWidget *client)
{
    stb = named(new QWidget(client), "stb");
    stb->setFixedHeight(kStatusHeight);
    auto *layout = new QHBoxLayout(stb);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    stbPanel0 = named(new QLabel(stb), "stbPanel0");
    stbPanel0->setFixedWidth(kStatusPanel0Width);
    stbPanel1 = named(new QLabel(stb), "stbPanel1");
    stbPanel1->setFixedWidth(kStatusPanel1Width);
    for (QLabel *l : {stbPanel0, stbPanel1}) {
        l->setAlignment(Qt::AlignCenter);
        l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    }
    layout->addWidget(stbPanel0);
    layout->addWidget(stbPanel1);
    layout->addStretch(1);
    prb = named(new QProgressBar(client), "prb");
    prb->setFixedHeight(16);
    prb->setTextVisible(false);
    prb->setRange(0, 100);
    prb->setValue(0);
    prb->raise();
}

void TForm1::buildTimers()
{
    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();
    // The player's state text and the retry of tasks; their parts connect and start them.
    Timer2 = named(new QTimer(this), "Timer2");
    Timer2->setInterval(100);
    TimerRedown = named(new QTimer(this), "TimerRedown");
    TimerRedown->setInterval(1000);
}

QString TForm1::SettingsFile() const
{
    return m_dataDir + kSettingsFileName;
}

QString TForm1::TaskListFile() const
{
    return m_dataDir + kTaskListFileName;
}

void TForm1::setStatusText(const QString &text)
{
    stbPanel0->setText(text);
}

QString TForm1::StatusText() const
{
    return stbPanel0->text();
}

// ---------------------------------------------------------------- start and end

void TForm1::FormCreate()
{
    SwitchView(kHomeView);
    // Settings are never lost: a folder that cannot be written falls back to the user's.
    m_dataDir = ResolveDataDir(m_programDir);
    // A save cut short (a crash, a kill) may have left its file beside ours.
    RemoveStaleTemporaries(m_dataDir, {kSettingsFileName, kTaskListFileName});
    // With no primary screen, a 1024x768 screen is assumed. The window is centred and then lifted
    // 20 pixels: on a 1920x1080 screen the 500x330 home window gets left (1920-500)/2 = 710 and
    // top (1080-330)/2 - 20 = 355.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 1024, 768);
    const int left = int(RoundHalfEven((screen.width() - width()) / 2.0));
    const int top = int(RoundHalfEven((screen.height() - height()) / 2.0)) - 20;
    move(screen.left() + left, screen.top() + top);
}

void TForm1::FormShow()
{
    // Runs once, on the first show. Hosts is passed by pointer so the settings file can change the
    // site hosts before the search engines and the start page address are made from them;
    // ApplySettings follows the load, so it sees the stored values.
    LoadSettings(SettingsFile(), m_dataDir, Settings, &Hosts);
    m_settingsMenu->ApplySettings(Settings);
    m_tasks->LoadTasks(TaskListFile());
    m_search->InitSearchEngines(Hosts);
    m_lyrics->ShowStartPage(MakerAddress(Hosts, QStringLiteral("/index2.htm")));
}

bool TForm1::FormCloseQuery()
{
    // Returns true only when the user answers yes; closeEvent then saves the task list.
    return dialogs().askYesNo(this, QStringLiteral("确认要退出【Sorvane】吗?"));
}

void TForm1::FormClose()
{
    m_tasks->SaveTasks(TaskListFile());
}

void TForm1::showEvent(QShowEvent *event)
{
    // m_shown limits FormShow to the first show, so a window that is hidden and shown again does
    // not reload settings or tasks.
    if (!m_shown) {
        m_shown = true;
        // The start benchmark reads when the window first reaches the screen.
        // Watched through the application: the native window may be made anew before
        // it is first exposed.
        if (qEnvironmentVariableIsSet("SORVANE_REPORT_EXPOSED"))
            qApp->installEventFilter(this);
        FormShow();
    }
    QMainWindow::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// ---------------------------------------------------------------- views and layout

void TForm1::SwitchView(int view)
{
    // Any view but home grows a window that is 510 wide or less to 650 wide, and one that is 340
    // high or less to 400 high, each side on its own: 500x330 becomes 650x400, while 600x330
    // becomes 600x400.
    if (view != kHomeView) {
        QSize size = this->size();
        if (size.width() <= 510)
            size.setWidth(650);
        if (size.height() <= 340)
            size.setHeight(400);
        if (size != this->size())
            resize(size);
    }
    m_home->setVisible(view == kHomeView);
    m_lyrics->setVisible(view == kLyricsView);
    m_search->setVisible(view == kSearchView);
    for (QMenu *menu : m_lyrics->menus())
        menu->menuAction()->setVisible(view == kLyricsView);
    const QList<QMenu *> settings = m_settingsMenu->menus();
    // The first settings menu shows only with the search view, the second with lyrics and search.
    // This indexing needs the settings menu to list at least two menus.
    settings[0]->menuAction()->setVisible(view == kSearchView);
    settings[1]->menuAction()->setVisible(view != kHomeView);
    m_view = view;
    // Home always gets the fixed 500x330 size, whatever size the user had set.
    if (view == kHomeView)
        resize(500, 330);
    // Lets the visibility and size changes take effect before the caller goes on.
    QCoreApplication::processEvents();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize()
{
    // The progress bar lies over the status bar, right of the text panel.
    prb->setGeometry(kStatusPanel0Width, stb->y() + 2, stb->width() - kStatusPanel0Width - 2, prb->height());
    prb->raise();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The application-wide filter is installed only when SORVANE_REPORT_EXPOSED is set. It prints
    // the wall-clock time as seconds and microseconds the first time the window is exposed, then
    // removes itself. The central widget's own filter stays, so resizes still reach FormResize.
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::fprintf(stderr, "sorvane: window exposed at %lld.%06ld\n", static_cast<long long>(now.tv_sec),
                     now.tv_nsec / 1000);
        std::fflush(stderr);
        qApp->removeEventFilter(this);
    }
    if (event->type() == QEvent::Resize && watched == centralWidget())
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- small commands

void TForm1::GomainPageClick()
{
    SwitchView(kHomeView);
}

void TForm1::Q1Click()
{
    close();
}

TWebBrowser *TForm1::tempBrowser()
{
    // Made on the first hand-off: the window does not wait for the web engine at start.
    if (!TempWebBrowser) {
        TempWebBrowser = named(new TWebBrowser(this), "TempWebBrowser");
        // Tiny, off-screen and hidden: it only loads the hand-off page and never shows it.
        TempWebBrowser->setGeometry(-100, -100, 10, 10);
        TempWebBrowser->hide();
    }
    return TempWebBrowser;
}

void TForm1::openHandOffPage(const QString &path)
{
    // Turns the local path into a fully percent-encoded file URL before handing it to Navigate.
    tempBrowser()->Navigate(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
}

void TForm1::Timer1Timer()
{
    // Once a second, trims the working set and then handles any pending events.
    TrimWorkingSet();
    QCoreApplication::processEvents();
}

} // namespace sorvane
