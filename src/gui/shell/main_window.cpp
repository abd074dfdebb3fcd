#include "gui/shell/main_window.h"

#include "gui/help/about_box.h"
#include "core/util/app_title.h"
#include "gui/widgets/artwork.h"
#include "gui/download/task_list_view_model.h"
#include "core/download/task_list_file.h"
#include "gui/platform/dialogs.h"
#include "core/util/memory_trim.h"
#include "gui/platform/shell.h"
#include "gui/shell/shortcut_dispatcher.h"
#include "gui/platform/web_browser.h"
#include "gui/widgets/widgets.h"
#include "core/util/numbers.h"
#include "core/util/paths.h"
#include "core/util/text_utils.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvane {

namespace {

constexpr int kStatusPanel0Width = 80;
constexpr int kStatusPanel1Width = 50;
constexpr int kStatusHeight = 19;

QFrame *panel(QWidget *parent, const char *name, QFrame::Shadow shadow = QFrame::Sunken)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameStyle(shadow == QFrame::Plain ? QFrame::NoFrame : (QFrame::StyledPanel | shadow));
    return f;
}

template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Report style: whole rows selected, several at once, no editing, no row numbers.
void configureReportList(QTableView *view, const QList<int> &widths)
{
    int i = 0;
    for (const int width : widths)
        view->setColumnWidth(i++, width);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(18);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->setWordWrap(false);
    view->setShowGrid(true);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setMinimumSize(1, 1);
    view->setIconSize(QSize(16, 16));
}

QTableView *reportList(QWidget *parent, const char *name, QStandardItemModel *model,
                       std::initializer_list<std::pair<QString, int>> columns)
{
    auto *view = named(new QTableView(parent), name);
    int i = 0;
    model->setColumnCount(int(columns.size()));
    for (const auto &[caption, width] : columns)
        model->setHeaderData(i++, Qt::Horizontal, caption);
    view->setModel(model);
    QList<int> widths;
    for (const auto &column : columns)
        widths.append(column.second);
    configureReportList(view, widths);
    return view;
}

} // namespace

TForm1::TForm1(FormEnvironment env, QWidget *parent) : QMainWindow(parent), m_env(std::move(env))
{
    if (!m_env.dialogs)
        m_env.dialogs = std::make_shared<QtDialogs>();
    if (!m_env.shell)
        m_env.shell = std::make_shared<DesktopShell>();
    m_programDir = m_env.programDir;
    if (m_programDir.isEmpty())
        GetSpecialDir(kProgramDir, m_programDir);
    m_programDir = WithTrailingSeparator(m_programDir);
    Hosts = DefaultSiteHosts();

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kAppTitle);
    setWindowIcon(ProgramIcon());

    buildMenus();

    auto *client = named(new QWidget(this), "ClientArea");
    auto *clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    auto *views = named(new QWidget(client), "ViewArea");
    auto *viewLayout = new QGridLayout(views);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(views, 1);
    buildHomeView(views);
    buildLyricsView(views);
    buildSearchView(views);
    viewLayout->addWidget(Panel7, 0, 0);
    viewLayout->addWidget(Panel1, 0, 0);
    viewLayout->addWidget(Panel3, 0, 0);
    buildStatusBar(client);
    clientLayout->addWidget(stb);
    setCentralWidget(client);
    client->installEventFilter(this);

    TempWebBrowser = named(new TWebBrowser(this), "TempWebBrowser");
    TempWebBrowser->setGeometry(-100, -100, 10, 10);
    TempWebBrowser->hide();

    m_shortcuts = new ShortcutDispatcher(this, menuBar());
    m_shortcuts->setContextMenu(list_find, PopupMenu2);
    m_shortcuts->setContextMenu(List_down, PopupMenu3);

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();
    // The player state text and the retry timer start with their subsystems.
    Timer2 = named(new QTimer(this), "Timer2");
    Timer2->setInterval(100);
    TimerRedown = named(new QTimer(this), "TimerRedown");
    TimerRedown->setInterval(1000);

    connectLyrics();
    FormCreate();

    AboutBox = new TAboutBox(this, m_env.shell, [this] { return Hosts; });
}

TForm1::~TForm1() = default;

void TForm1::buildHomeView(QWidget *client)
{
    Panel7 = panel(client, "Panel7");
    Panel8 = panel(Panel7, "Panel8", QFrame::Plain);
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
    connect(Image2, &ClickLabel::clicked, this, &TForm1::Image2Click);
    connect(Image3, &ClickLabel::clicked, this, &TForm1::Image3Click);
    connect(Image4, &ClickLabel::clicked, this, &TForm1::Image4Click);
    Panel7->installEventFilter(this);
}

void TForm1::buildLyricsView(QWidget *client)
{
    Panel1 = panel(client, "Panel1", QFrame::Plain);
    auto *layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The top bar lays out by position, as drawn: a narrow window clips it rather than
    // growing to fit it.
    Panel5 = panel(Panel1, "Panel5");
    Panel5->setFixedHeight(34);
    Label1 = named(new ClickLabel(QStringLiteral("当前目录："), Panel5), "Label1");
    Label1->setGeometry(10, 10, 66, 16);
    Label1->setCursor(Qt::PointingHandCursor);
    Edit1 = named(new QLineEdit(Panel5), "Edit1");
    Edit1->setGeometry(76, 8, 405, 18);
    Edit1->setReadOnly(true);
    Edit1->setFrame(false);
    Edit1->setCursor(Qt::PointingHandCursor);
    Edit1->installEventFilter(this);
    Panel9 = panel(Panel5, "Panel9", QFrame::Plain);
    Panel9->setGeometry(0, 2, 149, 30);
    btn_1 = named(new QToolButton(Panel9), "btn_1");
    btn_1->setText(QStringLiteral("选择文件"));
    btn_1->setGeometry(2, 2, 72, 26);
    btn_2 = named(new QToolButton(Panel9), "btn_2");
    btn_2->setText(QStringLiteral("开始配对"));
    btn_2->setGeometry(75, 2, 72, 26);
    btn_2->setEnabled(false);
    for (QToolButton *b : {btn_1, btn_2})
        b->setAutoRaise(true);
    Panel5->installEventFilter(this);
    connect(Label1, &ClickLabel::clicked, this, &TForm1::Label1Click);

    Panel2 = panel(Panel1, "Panel2");
    auto *browsers = new QGridLayout(Panel2);
    browsers->setContentsMargins(1, 1, 1, 1);
    WebBrowser1 = named(new TWebBrowser(Panel2), "WebBrowser1");
    WebBrowser3 = named(new TWebBrowser(Panel2), "WebBrowser3");
    browsers->addWidget(WebBrowser1, 0, 0);
    browsers->addWidget(WebBrowser3, 0, 0);
    WebBrowser3->raise();
    PanelView = named(new QLabel(Panel2), "PanelView");
    PanelView->setStyleSheet(QStringLiteral("QLabel { color: #008080; background: palette(window);"
                                            " border: 1px solid #7fbfbf; padding: 6px 12px; }"));
    PanelView->hide();
    layout->addWidget(Panel5);
    layout->addWidget(Panel2, 1);
    Panel1->installEventFilter(this);
}

void TForm1::buildSearchView(QWidget *client)
{
    Panel3 = panel(client, "Panel3");
    auto *layout = new QVBoxLayout(Panel3);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    Panel4 = panel(Panel3, "Panel4", QFrame::Plain);
    Panel4->setFixedHeight(41);
    txt_key = named(new QLineEdit(Panel4), "txt_key");
    txt_key->setGeometry(16, 10, 121, 21);
    btn_find1 = named(new QPushButton(QStringLiteral("搜索(&F)"), Panel4), "btn_find1");
    btn_find1->setGeometry(142, 8, 70, 25);
    btn_find1->setDefault(true);
    connect(txt_key, &QLineEdit::returnPressed, btn_find1, &QPushButton::click);
    btn_find2 = named(new QToolButton(Panel4), "btn_find2");
    btn_find2->setGeometry(212, 8, 18, 25);
    btn_find2->setArrowType(Qt::DownArrow);
    btn_find2->setPopupMode(QToolButton::InstantPopup);
    btn_find2->setMenu(PopupMenu1);
    btn_prev = named(new ClickLabel(QStringLiteral("上一页"), Panel4), "btn_prev");
    btn_prev->setToolTip(QStringLiteral("搜索 上一页"));
    btn_prev->setGeometry(242, 13, 40, 16);
    btn_next = named(new ClickLabel(QStringLiteral("下一页"), Panel4), "btn_next");
    btn_next->setToolTip(QStringLiteral("搜索 下一页"));
    btn_next->setGeometry(286, 13, 40, 16);
    for (ClickLabel *l : {btn_prev, btn_next}) {
        l->setCursor(Qt::PointingHandCursor);
        l->setStyleSheet(QStringLiteral("QLabel { color: #1f4e79; text-decoration: underline; }"));
    }

    Panel6 = panel(Panel4, "Panel6", QFrame::Plain);
    Panel6->setGeometry(0, 0, 316, 41);
    Image1 = named(new QLabel(Panel6), "Image1");
    Image1->setGeometry(0, 10, 316, 21);
    Image1->setPixmap(DrawPlayerBar(QSize(316, 21)));
    PP_vimage = named(new QLabel(Panel6), "PP_vimage");
    PP_vimage->setGeometry(0, 10, 108, 21);
    PP_vimage->setPixmap(DrawPlayerOverlay(QSize(108, 21)));
    PP_vimage->hide();
    auto area = [this](const char *name, int left) {
        auto *a = named(new ClickLabel(Panel6), name);
        a->setGeometry(left, 10, 25, 21);
        a->setCursor(Qt::PointingHandCursor);
        return a;
    };
    pp_prev = area("pp_prev", 8);
    pp_play = area("pp_play", 32);
    pp_stop = area("pp_stop", 56);
    pp_next = area("pp_next", 80);
    pp_mod = named(new QLabel(Panel6), "pp_mod");
    pp_mod->setGeometry(112, 12, 50, 17);
    pp_song = named(new QLabel(Panel6), "pp_song");
    pp_song->setGeometry(164, 12, 148, 17);
    for (QLabel *l : {pp_mod, pp_song})
        l->setStyleSheet(QStringLiteral("QLabel { color: #e0eef5; }"));
    Panel4->installEventFilter(this);

    m_findModel = new QStandardItemModel(this);
    list_find = reportList(Panel3, "list_find", m_findModel,
                           {{QStringLiteral("歌曲名称"), 300},
                            {QStringLiteral("歌手"), 100},
                            {QStringLiteral("所属专辑"), 120},
                            {QStringLiteral("类型"), 50},
                            {QStringLiteral("Url"), 150}});
    connect(list_find, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu2->popup(list_find->viewport()->mapToGlobal(pos)); });

    DownPanel = named(new SizePanel(Panel3), "DownPanel");
    Tasks = new TaskListViewModel(this);
    List_down = named(new QTableView(DownPanel), "List_down");
    List_down->setModel(Tasks);
    List_down->setSelectionModel(Tasks->selectionModel());
    configureReportList(List_down, {250, 100, 100, 60, 100, 100, 300});
    DownPanel->setContent(List_down);
    DownPanel->setPanelHeight(134);
    connect(List_down, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu3->popup(List_down->viewport()->mapToGlobal(pos)); });

    WebBrowser2 = named(new TWebBrowser(Panel3), "WebBrowser2");
    WebBrowser2->setGeometry(-1000, -1000, 100, 100);
    WebBrowser2->hide();

    layout->addWidget(Panel4);
    layout->addWidget(list_find, 1);
    layout->addWidget(DownPanel);
    Panel3->installEventFilter(this);
    Panel3->hide();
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

QString TForm1::SettingsFile() const
{
    return m_dataDir + kSettingsFileName;
}

QString TForm1::TaskListFile() const
{
    return m_dataDir + kTaskListFileName;
}

QString TForm1::makerAddress(const QString &path) const
{
    return QStringLiteral("http://") + Hosts.Host_Maker + path;
}

void TForm1::SetStatusText(const QString &text)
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
    SwitchView(0);
    // Settings are never lost: a folder that cannot be written falls back to the user's.
    m_dataDir = ResolveDataDir(m_programDir);
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 1024, 768);
    const int left = int(RoundHalfEven((screen.width() - width()) / 2.0));
    const int top = int(RoundHalfEven((screen.height() - height()) / 2.0)) - 20;
    move(screen.left() + left, screen.top() + top);
}

void TForm1::FormShow()
{
    LoadSettings(SettingsFile(), m_dataDir, Settings, &Hosts);
    ApplySettings(Settings);
    // A task list that cannot be read does not stop the start; rows read so far stay.
    LoadTaskList(TaskListFile(), *Tasks, Slots);
    // The search engines join start-up here, with their subsystem.
    WebBrowser3->Navigate(makerAddress(QStringLiteral("/index2.htm")));
}

bool TForm1::FormCloseQuery()
{
    return dialogs().askYesNo(this, QStringLiteral("确认要退出【Sorvane】吗?"));
}

void TForm1::FormClose()
{
    // A list that cannot be written does not stop the exit; the old file stays whole.
    SaveTaskList(*Tasks, TaskListFile());
}

void TForm1::showEvent(QShowEvent *event)
{
    if (!m_shown) {
        m_shown = true;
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
    if (view != 0) {
        QSize size = this->size();
        if (size.width() <= 510)
            size.setWidth(650);
        if (size.height() <= 340)
            size.setHeight(400);
        if (size != this->size())
            resize(size);
    }
    Panel7->setVisible(view == 0);
    Panel1->setVisible(view == 1);
    Panel3->setVisible(view == 2);
    M2->menuAction()->setVisible(view == 1);
    M3->menuAction()->setVisible(view == 2);
    M4->menuAction()->setVisible(view != 0);
    m_view = view;
    if (view == 0)
        resize(500, 330);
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
    const int statusBorder = 0;
    prb->setGeometry(kStatusPanel0Width, stb->y() + statusBorder + 2, stb->width() - kStatusPanel0Width - 2,
                     prb->height());
    prb->raise();
    placeNotice();
}

void TForm1::placeNotice()
{
    const int left = int(RoundHalfEven((Panel1->width() - PanelView->width()) / 2.0)) + 10;
    const int top = int(RoundHalfEven((Panel1->height() - PanelView->height()) / 2.0)) - Panel5->height();
    PanelView->move(left, top);
}

void TForm1::Panel7Resize()
{
    Panel8->move(int(RoundHalfEven((Panel7->width() - Panel8->width()) / 2.0)),
                 int(RoundHalfEven((Panel7->height() - Panel8->height()) / 2.0)));
}

void TForm1::Panel3Resize()
{
    if (DownPanel->panelHeight() > Panel3->height() - 10)
        DownPanel->setPanelHeight(int(RoundHalfEven(Panel3->height() / 2.5)));
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == Panel7)
            Panel7Resize();
        else if (watched == Panel3)
            Panel3Resize();
        else if (watched == centralWidget() || watched == Panel1)
            FormResize();
        else if (watched == Panel4)
            Panel6->move(Panel4->width() - Panel6->width(), 0);
        else if (watched == Panel5)
            Panel9->move(Panel5->width() - Panel9->width() - 2, Panel9->y());
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == Edit1) {
        Label1Click();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- small commands

void TForm1::Image2Click()
{
    SwitchView(1);
}

void TForm1::Image3Click()
{
    SwitchView(2);
}

void TForm1::Image4Click()
{
    dialogs().showMessage(this, QStringLiteral("下一版本推出,敬请关注."));
}

void TForm1::GomainPageClick()
{
    SwitchView(0);
}

void TForm1::Q1Click()
{
    close();
}

void TForm1::O1Click()
{
    if (btn_1->isEnabled())
        btn_1->click();
}

void TForm1::P1Click()
{
    if (btn_2->isEnabled())
        btn_2->click();
}

void TForm1::Label1Click()
{
    shell().open(Edit1->text());
}

void TForm1::Timer1Timer()
{
    TrimWorkingSet();
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- help menu

void TForm1::N2Click()
{
    AboutBox->exec();
}

void TForm1::N3Click()
{
    shell().open(makerAddress(QStringLiteral("/Qavot/beta/")));
}

void TForm1::N5Click()
{
    shell().open(makerAddress(QStringLiteral("/Qavot/help/")));
}

} // namespace sorvane
