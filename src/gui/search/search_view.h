#pragma once

#include <QFrame>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolButton;

namespace sorvane {

class ClickLabel;
class FormContext;
class PlayerStrip;
class ShortcutDispatcher;
class TaskPanel;
class TWebBrowser;

// The search view (Panel3): the top bar Panel4 with the search key, the search buttons
// and the page links (the player strip sits at its right end), the result list
// list_find with its context menu PopupMenu2, the task panel below it, and the hidden
// browser WebBrowser2 that loads the engines' result pages.
class SearchView : public QFrame
{
    Q_OBJECT
public:
    // The player strip and the task panel are parts of their own; the view lays them out.
    SearchView(FormContext &form, PlayerStrip *player, TaskPanel *tasks, QWidget *parent);

    void attachShortcuts(ShortcutDispatcher &shortcuts);
    void setGridLines(bool visible);

    // Keeps the task panel below the result list: a panel taller than the view less 10
    // pixels drops to the view's height / 2.5.
    void Panel3Resize();

Q_SIGNALS:
    // The hidden browser finished a download or a page script.
    void browserDownloadCompleted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildTopBar();
    void buildMenus();

    FormContext &m_form;
    PlayerStrip *m_player;
    TaskPanel *m_tasks;

    QWidget *Panel4;
    QLineEdit *txt_key;
    QPushButton *btn_find1;
    QToolButton *btn_find2;
    ClickLabel *btn_prev, *btn_next;
    QStandardItemModel *m_findModel;
    QTableView *list_find;
    TWebBrowser *WebBrowser2;

    QMenu *PopupMenu1;
    QAction *pr_0, *pr_1, *pr_2;
    QMenu *PopupMenu2;
    QAction *A1, *pop_02, *pop_03, *P2, *pop_06, *pop_04, *N9, *N15, *R1, *L1, *N1;
    QAction *D1, *pop_07, *pop_08, *pop_09, *N32, *N29, *N30, *N31, *N7, *N11;
};

} // namespace sorvane
