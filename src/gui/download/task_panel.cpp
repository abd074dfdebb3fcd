/*
 * Builds the download panel: a table over a TaskListViewModel, a TaskQueue that runs the tasks,
 * and a context menu whose items call into the queue. The model is made before the queue, which is
 * given it, the slot list and the panel itself; the queue's taskFinished reaches songFinished.
 * songExistsPolicy, askOverwriteSong and showMessage answer from the form's settings and dialogs.
 * Menu items are enabled from the selected row's state each time the menu opens, and the double
 * click reuses that state.
 */
#include "gui/download/task_panel.h"

#include "core/download/task_list_file.h"
#include "core/util/text_utils.h"
#include "gui/download/task_list_view_model.h"
#include "gui/handoff/handoff_menu.h"
#include "gui/platform/dialogs.h"
#include "gui/platform/shell.h"
#include "gui/shell/form_context.h"
#include "gui/shell/shortcut_dispatcher.h"
#include "gui/widgets/form_builder.h"

#include <QAction>
#include <QMenu>
#include <QTableView>
#include <QTimer>

namespace sorvane {

TaskPanel::TaskPanel(FormContext &form, QWidget *parent) : SizePanel(parent), m_form(form)
{
    setObjectName(QStringLiteral("DownPanel"));
    m_tasks = new TaskListViewModel(this);
    // m_tasks and m_slots must exist before the queue, which is given references to them; the
    // destructor deletes the queue first for the same reason.
    m_queue = new TaskQueue(*m_tasks, m_slots, *this, this);
    List_down = named(new QTableView(this), "List_down");
    List_down->setModel(m_tasks);
    // The view uses the model's own selection model, so the model's isSelected and firstSelected
    // see what the user picked.
    List_down->setSelectionModel(m_tasks->selectionModel());
    // Pixel widths of the table's seven columns.
    configureReportList(List_down, {250, 100, 100, 60, 100, 100, 300});
    setContent(List_down);
    setPanelHeight(134);
    buildMenu();
    connectCommands();
    connect(List_down, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu3->popup(List_down->viewport()->mapToGlobal(pos)); });
}

TaskPanel::~TaskPanel()
{
    // Running workers are stopped and joined while the rows and slots they name still exist.
    delete m_queue;
}

void TaskPanel::buildMenu()
{
    PopupMenu3 = popupMenu(this, "PopupMenu3");
    QMenu *m = PopupMenu3;
    pop_11 = menuItem(m, "pop_11", QStringLiteral("开始(&S)"), QKeySequence(Qt::Key_F5));
    pop_12 = menuItem(m, "pop_12", QStringLiteral("停止(&P)"), QKeySequence(Qt::Key_F6));
    pop_13 = menuItem(m, "pop_13", QStringLiteral("重新下载"), QKeySequence(Qt::SHIFT | Qt::Key_F5));
    N37 = menuSeparator(m, "N37");
    pop_17 = menuItem(m, "pop_17", QStringLiteral("删除选定(&Q)"), QKeySequence(Qt::Key_Delete));
    pop_18 = menuItem(m, "pop_18", QStringLiteral("删除错误任务"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    pop_19 =
        menuItem(m, "pop_19", QStringLiteral("移除已下载任务"), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    N36 = menuSeparator(m, "N36");
    pop_20 = menuItem(m, "pop_20", QStringLiteral("打开下载文件目录"), QKeySequence(Qt::Key_F9));
    pop_21 =
        menuItem(m, "pop_21", QStringLiteral("复制到剪切板"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    pop_22 =
        menuItem(m, "pop_22", QStringLiteral("播放已经下载的歌曲"), QKeySequence(Qt::CTRL | Qt::Key_Return));
    pop_23 = menuItem(m, "pop_23", QStringLiteral("外部播放歌曲"),
                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
    N12 = menuSeparator(m, "N12");
    HandOffRows rows;
    // Both callbacks read the model when the hand-off menu calls them, so they see the rows as
    // they are then, not as when the menu was built.
    rows.selected = [this] {
        QList<int> selected;
        for (int row = 0; row < m_tasks->count(); ++row) {
            if (m_tasks->isSelected(row))
                selected << row;
        }
        return selected;
    };
    rows.row = [this](int row) {
        // A hand-off item is the task's address paired with its caption.
        return HandOffItem{m_tasks->subItem(row, kSubAddress), m_tasks->rowAt(row).caption};
    };
    pop_down1 = (new HandOffMenu(m_form, HandOffList::Tasks, rows, m, this))->submenuAction();
    N24 = menuSeparator(m, "N24");
    N13 = menuItem(m, "N13", QStringLiteral("返回主界面"));
    connect(N13, &QAction::triggered, this, [this] { m_form.switchView(kHomeView); });
}

void TaskPanel::connectCommands()
{
    connect(PopupMenu3, &QMenu::aboutToShow, this, &TaskPanel::PopupMenu3Popup);
    connect(pop_11, &QAction::triggered, this, &TaskPanel::pop_11Click);
    connect(pop_12, &QAction::triggered, this, &TaskPanel::pop_12Click);
    connect(pop_13, &QAction::triggered, this, &TaskPanel::pop_13Click);
    // RemoveTasks codes follow the captions: 1 the selected tasks, 2 the failed ones, 3 the
    // downloaded ones.
    connect(pop_17, &QAction::triggered, this, [this] { m_queue->RemoveTasks(1); });
    connect(pop_18, &QAction::triggered, this, [this] { m_queue->RemoveTasks(2); });
    connect(pop_19, &QAction::triggered, this, [this] { m_queue->RemoveTasks(3); });
    connect(pop_20, &QAction::triggered, this, &TaskPanel::pop_20Click);
    connect(pop_21, &QAction::triggered, this, &TaskPanel::pop_21Click);
    connect(pop_22, &QAction::triggered, this, &TaskPanel::pop_22Click);
    connect(pop_23, &QAction::triggered, this, &TaskPanel::pop_23Click);
    connect(List_down, &QAbstractItemView::doubleClicked, this, &TaskPanel::List_downDblClick);
    connect(m_queue, &TaskQueue::taskFinished, this, &TaskPanel::songFinished);
}

void TaskPanel::attachTimer(QTimer *timer)
{
    // Each timeout calls TaskQueue::TimerRedownTimer; the timer keeps whatever interval the caller
    // set.
    connect(timer, &QTimer::timeout, m_queue, &TaskQueue::TimerRedownTimer);
    timer->start();
}

void TaskPanel::setPlaySong(std::function<void(const QString &, const QString &)> play)
{
    m_playSong = std::move(play);
}

bool TaskPanel::AddTask(const QString &address, const QString &fileName)
{
    const TaskQueue::Added added = m_queue->AddTask(address, fileName, DownloadFolderOf(m_form.settings()));
    // duplicate is the row of the task that already holds the address, -1 when there is none; that
    // row is selected so the user sees it.
    if (added.duplicate >= 0) {
        m_form.dialogs().showMessage(m_form.formWindow(),
                                     QStringLiteral("当前歌曲的下载地址已经存在任务列表中"));
        m_tasks->setSelected(added.duplicate, true);
    }
    // The add-task dialog starts a task only when this is true.
    return added.added;
}

bool TaskPanel::StartTask(int position, bool resume)
{
    return m_queue->StartTask(position, resume);
}

int TaskPanel::selectedRow() const
{
    // Callers treat a negative result as no selection.
    return m_tasks->firstSelected();
}

void TaskPanel::PopupMenu3Popup()
{
    for (QAction *item : PopupMenu3->actions())
        item->setEnabled(true);
    const int row = selectedRow();
    const QString code = row < 0 ? QString() : m_tasks->subItem(row, kSubState);
    const bool running = code == state::kRunning;
    const bool finished = code == state::kFinished;
    // Everything is enabled first, so with no selection code is empty and only the removal items,
    // the folder and return stay usable; a running task allows stop but not start or restart, a
    // finished one restart and the two play items.
    pop_11->setEnabled(row >= 0 && !running && !finished);
    pop_12->setEnabled(running);
    pop_13->setEnabled(row >= 0 && !running);
    for (QAction *item : {pop_21, pop_down1})
        item->setEnabled(row >= 0);
    pop_22->setEnabled(finished);
    pop_23->setEnabled(finished);
}

void TaskPanel::pop_11Click()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // A task the user stopped goes on where it stopped, without a question.
    m_queue->StartTask(row, m_tasks->subItem(row, kSubStatus).contains(QStringLiteral("终止")));
}

void TaskPanel::pop_12Click()
{
    const int row = selectedRow();
    if (row >= 0)
        m_queue->StopTask(row, false);
}

void TaskPanel::pop_13Click()
{
    const int row = selectedRow();
    if (row >= 0)
        m_queue->RestartTask(row, DownloadFolderOf(m_form.settings()));
}

void TaskPanel::pop_20Click()
{
    // Opens the download folder from the settings, whether or not a task is selected.
    m_form.shell().open(m_form.settings().Song_DownPath);
}

void TaskPanel::pop_22Click()
{
    const int row = selectedRow();
    if (row >= 0 && m_playSong)
        m_playSong(m_tasks->rowAt(row).caption, TrimText(m_tasks->subItem(row, kSubSaveFile)));
}

void TaskPanel::pop_23Click()
{
    const int row = selectedRow();
    // Passes the trimmed saved file to the shell to open.
    if (row >= 0)
        m_form.shell().open(TrimText(m_tasks->subItem(row, kSubSaveFile)));
}

void TaskPanel::List_downDblClick()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // A stopped task starts as the start item would, resuming when its status says the user
    // stopped it.
    const QString code = m_tasks->subItem(row, kSubState);
    // As a click on the item: it acts only while the menu, last opened, left it enabled.
    if (code == state::kFinished && pop_22->isEnabled())
        pop_22->trigger();
    else if (code == state::kStopped)
        pop_11Click();
}

void TaskPanel::songFinished(TaskId id, QString title, QString path)
{
    // title and path are copies: removing the row below must not take them along.
    const TSetIni &settings = m_form.settings();
    if (settings.Song_DownOk_0 == 1) {
        // Found by id, not by position, since the rows may have changed while the task ran.
        const int row = m_tasks->positionOf(id);
        if (row >= 0)
            m_tasks->removeAt(row);
    }
    // A Song_DownOk_1 of 1 plays the finished song, even when its row was just removed.
    if (settings.Song_DownOk_1 == 1 && m_playSong)
        m_playSong(title, path);
}

void TaskPanel::attachShortcuts(ShortcutDispatcher &shortcuts)
{
    // Registers PopupMenu3 with the dispatcher as the list's context menu.
    shortcuts.setContextMenu(List_down, PopupMenu3);
}

void TaskPanel::setWaitCursor(bool waiting)
{
    if (waiting)
        List_down->setCursor(Qt::WaitCursor);
    else
        List_down->unsetCursor();
}

void TaskPanel::pop_21Click()
{
    const int position = m_tasks->firstSelected();
    if (position < 0)
        return;
    const TaskRow &row = m_tasks->rowAt(position);
    // Copies the trimmed caption and the trimmed address joined by " - ".
    CopyTextToClipboard(m_form,
                        TrimText(row.caption) + QStringLiteral(" - ") + TrimText(row.sub[kSubAddress]));
}

void TaskPanel::setGridLines(bool visible)
{
    List_down->setShowGrid(visible);
}

int TaskPanel::songExistsPolicy()
{
    // The settings' value for a song that already exists, as Song_Fexsit holds it.
    return m_form.settings().Song_Fexsit;
}

bool TaskPanel::askOverwriteSong()
{
    return m_form.dialogs().askYesNo(m_form.formWindow(), QStringLiteral("歌曲已经存在,是否覆盖现在文件?"));
}

void TaskPanel::showMessage(const QString &text)
{
    m_form.dialogs().showMessage(m_form.formWindow(), text);
}

void TaskPanel::LoadTasks(const QString &file)
{
    // Fills both the model and the slot list from the file.
    LoadTaskList(file, *m_tasks, m_slots);
}

void TaskPanel::SaveTasks(const QString &file)
{
    // Only the model is written; the slot list is not passed.
    SaveTaskList(*m_tasks, file);
}

} // namespace sorvane
