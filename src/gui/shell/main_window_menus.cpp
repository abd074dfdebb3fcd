// The main menu and the two list context menus, in the order and with the keys the
// program has always had. Items whose commands belong to subsystems not wired here yet
// are present (they keep their keys, so a key never falls through to the wrong item).

#include "gui/shell/main_window.h"

#include "gui/shell/shortcut_dispatcher.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace sorvane {

namespace {

// Adds a named action. A non-empty key goes through ShortcutDispatcher::setShortcut rather than
// QAction::setShortcut; an empty key leaves the item with no key.
QAction *item(QMenu *menu, const char *name, const QString &caption, const QKeySequence &key = {})
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        ShortcutDispatcher::setShortcut(a, key);
    return a;
}

// Names the separator, so it can be found by name like any item.
QAction *separator(QMenu *menu, const char *name)
{
    QAction *a = menu->addSeparator();
    a->setObjectName(QLatin1String(name));
    return a;
}

// Creates a named submenu and returns it. The submenu object gets the name plus "Menu" and the
// action that holds it gets the bare name, so "N23" gives the submenu N23Menu and the action N23.
// The action comes back through holder, which fills fields such as N23 and pop_04.
QMenu *submenu(QMenu *parent, const char *name, const QString &caption, QAction *&holder)
{
    auto *sub = new QMenu(caption, parent);
    sub->setObjectName(QLatin1String(name) + QStringLiteral("Menu"));
    holder = parent->addMenu(sub);
    holder->setObjectName(QLatin1String(name));
    return sub;
}

// Radio items of one submenu: ticking one unticks the others, and a click on the ticked
// one unticks it (the handler and the settings then tick it again).
QActionGroup *radioGroup(QObject *owner, std::initializer_list<QAction *> items)
{
    auto *group = new QActionGroup(owner);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction *a : items) {
        // Every item is made checkable here, so the callers need not do it.
        a->setCheckable(true);
        group->addAction(a);
    }
    return group;
}

// Names both the menu and the action that shows it on the bar: "M1" gives the menu M1 and the
// action M1Item.
QMenu *topMenu(QMenuBar *bar, const char *name, const QString &caption)
{
    QMenu *m = bar->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    m->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("Item"));
    return m;
}

} // namespace

// Builds the full main menu, the three context menus, their first ticks and the handlers wired
// here. It fills every field that connectSettingsMenu may use, then calls it last.
void TForm1::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    // The same name, caption and items as buildFileMenu makes for the File menu.
    M1 = topMenu(bar, "M1", QStringLiteral("文件(&F)"));
    GomainPage = item(M1, "GomainPage", QStringLiteral("主界面(&M)"), QKeySequence(Qt::Key_Escape));
    N6 = separator(M1, "N6");
    Q1 = item(M1, "Q1", QStringLiteral("关闭(&Q)"));

    M2 = topMenu(bar, "M2", QStringLiteral("歌词(&L)"));
    O1 = item(M2, "O1", QStringLiteral("选择文件(&O)"), QKeySequence(Qt::CTRL | Qt::Key_O));
    P1 = item(M2, "P1", QStringLiteral("配对歌词(&P)"), QKeySequence(Qt::CTRL | Qt::Key_P));
    N17 = separator(M2, "N17");
    N18 = item(M2, "N18", QStringLiteral("单首歌词下载"));

    M3 = topMenu(bar, "M3", QStringLiteral("歌曲(&S)"));
    // submenu also fills N23 with the action that opens the format submenu.
    QMenu *types = submenu(M3, "N23", QStringLiteral("默认格式"), N23);
    song_downtype_all = item(types, "song_downtype_all", QStringLiteral("All"));
    song_downtype_mp3 = item(types, "song_downtype_mp3", QStringLiteral("mp3"));
    song_downtype_wma = item(types, "song_downtype_wma", QStringLiteral("wma"));
    song_downtype_rm = item(types, "song_downtype_rm", QStringLiteral("rm"));
    // The returned group is not kept; its parent, the window, owns it for the window's life.
    radioGroup(this, {song_downtype_all, song_downtype_mp3, song_downtype_wma, song_downtype_rm});
    QMenu *servers = submenu(M3, "N25", QStringLiteral("默认搜索引擎"), N25);
    song_downserver_yisou = item(servers, "song_downserver_yisou", QStringLiteral("一搜"));
    song_downserver_baidu = item(servers, "song_downserver_baidu", QStringLiteral("百度"));
    song_downserver_tom = item(servers, "song_downserver_tom", QStringLiteral("TOM"));
    radioGroup(this, {song_downserver_yisou, song_downserver_baidu, song_downserver_tom});
    song_downpath =
        item(M3, "song_downpath", QStringLiteral("保存目录"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));

    M4 = topMenu(bar, "M4", QStringLiteral("设置(&T)"));
    QMenu *lrcExists = submenu(M4, "N8", QStringLiteral("如果歌词已存在"), N8);
    lrc_fexsit_0 = item(lrcExists, "lrc_fexsit_0", QStringLiteral("自动覆盖文件"));
    lrc_fexsit_1 = item(lrcExists, "lrc_fexsit_1", QStringLiteral("手动覆盖文件"));
    lrc_fexsit_2 = item(lrcExists, "lrc_fexsit_2", QStringLiteral("取消当前文件"));
    radioGroup(this, {lrc_fexsit_0, lrc_fexsit_1, lrc_fexsit_2});
    N10 = separator(M4, "N10");
    QMenu *songExists = submenu(M4, "N19", QStringLiteral("如果歌曲已存在"), N19);
    song_fexsit_0 = item(songExists, "song_fexsit_0", QStringLiteral("自动覆盖文件"));
    song_fexsit_1 = item(songExists, "song_fexsit_1", QStringLiteral("手动覆盖文件"));
    song_fexsit_2 = item(songExists, "song_fexsit_2", QStringLiteral("取消歌曲下载"));
    radioGroup(this, {song_fexsit_0, song_fexsit_1, song_fexsit_2});
    QMenu *afterDownload = submenu(M4, "N16", QStringLiteral("歌曲下载完毕后"), N16);
    song_downok_0 = item(afterDownload, "song_downok_0", QStringLiteral("移除任务(&D)"));
    song_downok_1 = item(afterDownload, "song_downok_1", QStringLiteral("播放歌曲(&P)"));
    // The two after-download choices are separate checkboxes, not a radio group, so both can be
    // ticked at once or neither.
    song_downok_0->setCheckable(true);
    song_downok_1->setCheckable(true);
    N33 = separator(M4, "N33");
    Set_WangGe = item(M4, "Set_WangGe", QStringLiteral("显示网格"), QKeySequence(Qt::CTRL | Qt::Key_W));
    Set_WangGe->setCheckable(true);

    M5 = topMenu(bar, "M5", QStringLiteral("帮助(&H)"));
    N3 = item(M5, "N3", QStringLiteral("检查新版本"), QKeySequence(Qt::Key_F5));
    N5 = item(M5, "N5", QStringLiteral("在线帮助"), QKeySequence(Qt::Key_F1));
    N4 = separator(M5, "N4");
    N2 = item(M5, "N2", QStringLiteral("关于..."), QKeySequence(Qt::Key_F2));

    // The look before the settings are applied, as the window was drawn.
    song_downtype_wma->setChecked(true);
    // The group policy does not tick anything on its own, so each group gets its first choice by
    // hand here.
    song_downserver_yisou->setChecked(true);
    lrc_fexsit_1->setChecked(true);
    song_fexsit_1->setChecked(true);
    song_downok_0->setChecked(true);
    Set_WangGe->setChecked(true);

    // The context menus are parented to the window and never added to the bar. Their keys are
    // still set through the same dispatcher call as the bar items' keys.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    pr_0 = item(PopupMenu1, "pr_0", QStringLiteral("一搜"));
    pr_1 = item(PopupMenu1, "pr_1", QStringLiteral("百度"));
    pr_2 = item(PopupMenu1, "pr_2", QStringLiteral("TOM"));
    // The engine choices here form their own group, apart from the song_downserver group in the
    // songs menu; nothing in this function links the two.
    radioGroup(this, {pr_0, pr_1, pr_2});

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    A1 = item(PopupMenu2, "A1", QStringLiteral("添加任务(&A)"), QKeySequence(Qt::CTRL | Qt::Key_Return));
    pop_02 = item(PopupMenu2, "pop_02", QStringLiteral("上一页"), QKeySequence(Qt::CTRL | Qt::Key_Left));
    pop_03 = item(PopupMenu2, "pop_03", QStringLiteral("下一页"), QKeySequence(Qt::CTRL | Qt::Key_Right));
    P2 = separator(PopupMenu2, "P2");
    pop_06 =
        item(PopupMenu2, "pop_06", QStringLiteral("在线播放(&P"), QKeySequence(Qt::SHIFT | Qt::Key_Return));
    // Four copy targets under one submenu, whose holding action lands in pop_04.
    QMenu *copy = submenu(PopupMenu2, "pop_04", QStringLiteral("复制(&C)"), pop_04);
    N9 = item(copy, "N9", QStringLiteral("下载地址(&U)"));
    N15 = item(copy, "N15", QStringLiteral("歌曲名称(&S)"));
    R1 = item(copy, "R1", QStringLiteral("歌手名称(&R)"));
    L1 = item(copy, "L1", QStringLiteral("专辑名称(&L)"));
    N1 = separator(PopupMenu2, "N1");
    // External-download items for the result list. The same set for the task list, under
    // pop_down1, uses Ctrl instead of Shift.
    QMenu *external = submenu(PopupMenu2, "D1", QStringLiteral("外部下载(&D)"), D1);
    pop_07 = item(external, "pop_07", QStringLiteral("用迅雷下载"), QKeySequence(Qt::SHIFT | Qt::Key_1));
    pop_08 = item(external, "pop_08", QStringLiteral("用网际快车下载"), QKeySequence(Qt::SHIFT | Qt::Key_3));
    pop_09 = item(external, "pop_09", QStringLiteral("用网络蚂蚁下载"), QKeySequence(Qt::SHIFT | Qt::Key_4));
    N32 = separator(external, "N32");
    N29 = item(external, "N29", QStringLiteral("迅雷下载全部选中"), QKeySequence(Qt::SHIFT | Qt::Key_4));
    N30 = item(external, "N30", QStringLiteral("网际快车下载全部选中"), QKeySequence(Qt::SHIFT | Qt::Key_5));
    N31 = item(external, "N31", QStringLiteral("网络蚂蚁下载全部选中"), QKeySequence(Qt::SHIFT | Qt::Key_6));
    N7 = separator(PopupMenu2, "N7");
    N11 = item(PopupMenu2, "N11", QStringLiteral("返回主界面"));

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    // Task-list commands. Their keys go through the same item helper, so they reach the dispatcher
    // like every other key.
    pop_11 = item(PopupMenu3, "pop_11", QStringLiteral("开始(&S)"), QKeySequence(Qt::Key_F5));
    pop_12 = item(PopupMenu3, "pop_12", QStringLiteral("停止(&P)"), QKeySequence(Qt::Key_F6));
    pop_13 = item(PopupMenu3, "pop_13", QStringLiteral("重新下载"), QKeySequence(Qt::SHIFT | Qt::Key_F5));
    N37 = separator(PopupMenu3, "N37");
    pop_17 = item(PopupMenu3, "pop_17", QStringLiteral("删除选定(&Q)"), QKeySequence(Qt::Key_Delete));
    pop_18 =
        item(PopupMenu3, "pop_18", QStringLiteral("删除错误任务"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    pop_19 = item(PopupMenu3, "pop_19", QStringLiteral("移除已下载任务"),
                  QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    N36 = separator(PopupMenu3, "N36");
    pop_20 = item(PopupMenu3, "pop_20", QStringLiteral("打开下载文件目录"), QKeySequence(Qt::Key_F9));
    pop_21 = item(PopupMenu3, "pop_21", QStringLiteral("复制到剪切板"),
                  QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    pop_22 = item(PopupMenu3, "pop_22", QStringLiteral("播放已经下载的歌曲"),
                  QKeySequence(Qt::CTRL | Qt::Key_Return));
    pop_23 = item(PopupMenu3, "pop_23", QStringLiteral("外部播放歌曲"),
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
    N12 = separator(PopupMenu3, "N12");
    QMenu *externalTasks = submenu(PopupMenu3, "pop_down1", QStringLiteral("外部下载(&D)"), pop_down1);
    N22 = item(externalTasks, "N22", QStringLiteral("用迅雷下载"), QKeySequence(Qt::CTRL | Qt::Key_1));
    N21 = item(externalTasks, "N21", QStringLiteral("用网际快车下载"), QKeySequence(Qt::CTRL | Qt::Key_2));
    N20 = item(externalTasks, "N20", QStringLiteral("用网络蚂蚁下载"), QKeySequence(Qt::CTRL | Qt::Key_3));
    N14 = separator(externalTasks, "N14");
    N26 = item(externalTasks, "N26", QStringLiteral("迅雷下载全部选中"), QKeySequence(Qt::CTRL | Qt::Key_4));
    N27 = item(externalTasks, "N27", QStringLiteral("网际快车下载全部选中"),
               QKeySequence(Qt::CTRL | Qt::Key_5));
    N28 = item(externalTasks, "N28", QStringLiteral("网络蚂蚁下载全部选中"),
               QKeySequence(Qt::CTRL | Qt::Key_6));
    N24 = separator(PopupMenu3, "N24");
    N13 = item(PopupMenu3, "N13", QStringLiteral("返回主界面"));

    // GomainPage and the "back to home" items of both list menus (N11, N13) share one handler that
    // switches to the home view.
    connect(GomainPage, &QAction::triggered, this, &TForm1::GomainPageClick);
    connect(N11, &QAction::triggered, this, &TForm1::GomainPageClick);
    connect(N13, &QAction::triggered, this, &TForm1::GomainPageClick);
    connect(Q1, &QAction::triggered, this, &TForm1::Q1Click);
    connect(O1, &QAction::triggered, this, &TForm1::O1Click);
    connect(P1, &QAction::triggered, this, &TForm1::P1Click);
    connect(N2, &QAction::triggered, this, &TForm1::N2Click);
    connect(N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(N5, &QAction::triggered, this, &TForm1::N5Click);
    // Comes last, once every settings item above exists.
    connectSettingsMenu();
}

} // namespace sorvane
