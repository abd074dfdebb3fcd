#pragma once

#include "core/download/task_queue.h"
#include "core/download/worker_slots.h"
#include "gui/widgets/widgets.h"

#include <functional>

class QAction;
class QMenu;
class QTableView;
class QTimer;

namespace sorvane {

class FormContext;
class ShortcutDispatcher;
class TaskListViewModel;

// The task panel (DownPanel) at the bottom of the search view: the download task list
// List_down, its context menu PopupMenu3 with the task commands, and the worker slots
// that tie running rows to their workers. The rows are the tasks' whole state; the
// panel loads them when the window is first shown and saves them when it closes. Its
// commands go through the task queue, which asks the user through this panel.
class TaskPanel : public SizePanel, private TaskPrompts
{
    Q_OBJECT
public:
    TaskPanel(FormContext &form, QWidget *parent);
    ~TaskPanel() override;

    TaskListViewModel &Tasks() const { return *m_tasks; }
    TaskQueue &Queue() { return *m_queue; }

    void attachShortcuts(ShortcutDispatcher &shortcuts);
    void setGridLines(bool visible);
    void setWaitCursor(bool waiting);
    // TimerRedown of the window: the retry of failed tasks follows it every tick.
    void attachTimer(QTimer *timer);
    // The player: a finished download plays when the settings say so, and pop_22 plays
    // the selected one.
    void setPlaySong(std::function<void(const QString &title, const QString &address)> play);

    // A row for the address, saved as fileName in the download folder. A file already in
    // the list is not added twice: its row is selected and the user told.
    bool AddTask(const QString &address, const QString &fileName);
    bool StartTask(int position, bool resume);

    // A list that cannot be read or written does not stop the start or the exit; the
    // task list file logs why, and the old file stays whole.
    void LoadTasks(const QString &file);
    void SaveTasks(const QString &file);

private:
    void buildMenu();
    void connectCommands();
    int selectedRow() const;
    void PopupMenu3Popup();
    void pop_11Click();
    void pop_12Click();
    void pop_13Click();
    void pop_20Click();
    void pop_21Click();
    void pop_22Click();
    void pop_23Click();
    void List_downDblClick();
    void songFinished(TaskId id, QString title, QString path);

    // TaskPrompts
    int songExistsPolicy() override;
    bool askOverwriteSong() override;
    void showMessage(const QString &text) override;

    FormContext &m_form;
    TaskListViewModel *m_tasks;
    WorkerSlots m_slots;
    TaskQueue *m_queue;
    std::function<void(const QString &, const QString &)> m_playSong;
    QTableView *List_down;
    QMenu *PopupMenu3;
    QAction *pop_11, *pop_12, *pop_13, *N37, *pop_17, *pop_18, *pop_19, *N36, *pop_20, *pop_21, *pop_22,
        *pop_23, *N12;
    QAction *pop_down1, *N24, *N13;
};

} // namespace sorvane
