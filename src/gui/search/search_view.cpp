/*
 * Builds the search view's widgets and menus and handles its layout, resizing and keys. The
 * constructor builds the menus before the top bar, because the top bar's drop-down button takes
 * PopupMenu1. It then creates the result model and list, adopts the task panel and connects the
 * commands once every widget exists. Top bar, list and task panel are stacked in a vertical
 * layout, and the view starts hidden. Resizes keep the task panel below the list and the player
 * strip at the top bar's right edge; a plain Enter that no child used clicks the search button.
 */
#include "gui/search/search_view.h"

#include "core/util/numbers.h"
#include "gui/download/task_panel.h"
#include "gui/handoff/handoff_menu.h"
#include "gui/platform/web_browser.h"
#include "gui/player/player_strip.h"
#include "gui/search/result_list_model.h"
#include "gui/shell/form_context.h"
#include "gui/shell/shortcut_dispatcher.h"
#include "gui/widgets/form_builder.h"
#include "gui/widgets/widgets.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvane {

SearchView::SearchView(FormContext &form, PlayerStrip *player, TaskPanel *tasks, QWidget *parent)
    : QFrame(parent), m_form(form), m_player(player), m_tasks(tasks)
{
    setObjectName(QStringLiteral("Panel3"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    // Menus come first: buildTopBar hands PopupMenu1 to btn_find2, and connectCommands needs every
    // menu item.
    buildMenus();
    buildTopBar();

    m_results = new ResultListModel(this);
    list_find = named(new QTableView(this), "list_find");
    list_find->setModel(m_results);
    // Widths in column order: song, singer, album, type, address. The address width is recomputed
    // after each page is read.
    configureReportList(list_find, {300, 100, 120, 50, 150});
    // The click position is relative to the viewport, so it is mapped from there to global
    // coordinates.
    connect(list_find, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu2->popup(list_find->viewport()->mapToGlobal(pos)); });

    // The panel is reparented here and added to the layout below, under the list.
    m_tasks->setParent(this);

    connectCommands();

    layout->addWidget(Panel4);
    // Stretch 1 gives the list all spare height; the top bar is fixed at 41 pixels.
    layout->addWidget(list_find, 1);
    layout->addWidget(m_tasks);
    hide();
}

void SearchView::buildTopBar()
{
    // The top bar lays out by position, as drawn; the player strip keeps to its right end.
    Panel4 = panel(this, "Panel4", QFrame::Plain);
    // The children below are placed at fixed pixel positions, so the bar's height is fixed too.
    Panel4->setFixedHeight(41);
    txt_key = named(new QLineEdit(Panel4), "txt_key");
    txt_key->setGeometry(16, 10, 121, 21);
    btn_find1 = named(new QPushButton(QStringLiteral("搜索(&F)"), Panel4), "btn_find1");
    btn_find1->setGeometry(141, 11, 57, 20);
    // The view's Enter key clicks it (keyPressEvent): a main window has no default button.
    btn_find1->setDefault(true);
    btn_find2 = named(new QToolButton(Panel4), "btn_find2");
    btn_find2->setGeometry(197, 11, 16, 20);
    btn_find2->setArrowType(Qt::DownArrow);
    btn_find2->setPopupMode(QToolButton::InstantPopup);
    btn_find2->setMenu(PopupMenu1);
    btn_prev = named(new ClickLabel(QStringLiteral("上一页"), Panel4), "btn_prev");
    btn_prev->setToolTip(QStringLiteral("搜索 上一页"));
    // Taller than drawn (13) so that the Chinese glyphs are not cut.
    btn_prev->setGeometry(219, 14, 41, 16);
    btn_next = named(new ClickLabel(QStringLiteral("下一页"), Panel4), "btn_next");
    btn_next->setToolTip(QStringLiteral("搜索 下一页"));
    btn_next->setGeometry(259, 14, 41, 16);
    for (ClickLabel *l : {btn_prev, btn_next}) {
        l->setCursor(Qt::PointingHandCursor);
        l->setStyleSheet(QStringLiteral("QLabel { color: #1f4e79; text-decoration: underline; }"));
    }
    // Placed at the origin for now; eventFilter moves it to the right end on every resize of
    // Panel4.
    m_player->setParent(Panel4);
    m_player->move(0, 0);
    Panel4->installEventFilter(this);
}

void SearchView::buildMenus()
{
    PopupMenu1 = popupMenu(this, "PopupMenu1");
    pr_0 = menuItem(PopupMenu1, "pr_0", QStringLiteral("一搜"));
    pr_1 = menuItem(PopupMenu1, "pr_1", QStringLiteral("百度"));
    pr_2 = menuItem(PopupMenu1, "pr_2", QStringLiteral("TOM"));
    // The three engine items form one group, ticked by PopupMenu1Popup from the stored default
    // each time the menu opens.
    radioGroup(this, {pr_0, pr_1, pr_2});

    PopupMenu2 = popupMenu(this, "PopupMenu2");
    QMenu *m = PopupMenu2;
    A1 = menuItem(m, "A1", QStringLiteral("添加任务(&A)"), QKeySequence(Qt::CTRL | Qt::Key_Return));
    pop_02 = menuItem(m, "pop_02", QStringLiteral("上一页"), QKeySequence(Qt::CTRL | Qt::Key_Left));
    pop_03 = menuItem(m, "pop_03", QStringLiteral("下一页"), QKeySequence(Qt::CTRL | Qt::Key_Right));
    P2 = menuSeparator(m, "P2");
    // Shift+Return plays the selected row; Ctrl+Return (A1) adds it as a task.
    pop_06 = menuItem(m, "pop_06", QStringLiteral("在线播放(&P"), QKeySequence(Qt::SHIFT | Qt::Key_Return));
    QMenu *copy = subMenu(m, "pop_04", QStringLiteral("复制(&C)"), pop_04);
    N9 = menuItem(copy, "N9", QStringLiteral("下载地址(&U)"));
    N15 = menuItem(copy, "N15", QStringLiteral("歌曲名称(&S)"));
    R1 = menuItem(copy, "R1", QStringLiteral("歌手名称(&R)"));
    L1 = menuItem(copy, "L1", QStringLiteral("专辑名称(&L)"));
    N1 = menuSeparator(m, "N1");
    HandOffRows rows;
    // selectedRows comes in selection order, so the rows are sorted ascending, e.g. picks 7, 2, 5
    // become 2, 5, 7.
    rows.selected = [this] {
        QList<int> selected;
        for (const QModelIndex &index : list_find->selectionModel()->selectedRows())
            selected << index.row();
        std::sort(selected.begin(), selected.end());
        return selected;
    };
    // Each row is handed off as its download address and song name, untrimmed.
    rows.row = [this](int row) {
        const ResultRow &song = m_results->rowAt(row);
        return HandOffItem{song.Url, song.SongName};
    };
    // The hand-off menu is owned by the view; only its submenu action is kept.
    D1 = (new HandOffMenu(m_form, HandOffList::Results, rows, m, this))->submenuAction();
    N7 = menuSeparator(m, "N7");
    N11 = menuItem(m, "N11", QStringLiteral("返回主界面"));
    connect(N11, &QAction::triggered, this, [this] { m_form.switchView(kHomeView); });
}

void SearchView::attachShortcuts(ShortcutDispatcher &shortcuts)
{
    shortcuts.setContextMenu(list_find, PopupMenu2);
    m_tasks->attachShortcuts(shortcuts);
}

void SearchView::setGridLines(bool visible)
{
    list_find->setShowGrid(visible);
    m_tasks->setGridLines(visible);
}

void SearchView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    Panel3Resize();
}

void SearchView::Panel3Resize()
{
    // Example: at height 500 a 495-pixel panel exceeds 490 and drops to RoundHalfEven(200.0) =
    // 200; at height 300 a 250-pixel panel stays, since it is not above 290.
    if (m_tasks->panelHeight() > height() - 10)
        m_tasks->setPanelHeight(int(RoundHalfEven(height() / 2.5)));
}

void SearchView::keyPressEvent(QKeyEvent *event)
{
    // Enter searches wherever in the view the focused control leaves it unused.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))) {
        // click() emits clicked, so btn_find1Click runs just as it would for a mouse click.
        btn_find1->click();
        return;
    }
    // Modified Enter and other keys are passed on unhandled, so Ctrl+Enter and Shift+Enter stay
    // free for the menu shortcuts.
    QFrame::keyPressEvent(event);
}

bool SearchView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel4 && event->type() == QEvent::Resize)
        m_player->move(Panel4->width() - m_player->width(), 0);
    return QFrame::eventFilter(watched, event);
}

} // namespace sorvane
