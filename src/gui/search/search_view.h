#pragma once

#include "core/search/result_page.h"
#include "core/search/search_engines.h"

#include "gui/player/player_strip.h"

#include <QFrame>

#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;

namespace sorvane {

class ClickLabel;
class FormContext;
class PlayerStrip;
class ResultListModel;
class ShortcutDispatcher;
class TaskPanel;
class TWebBrowser;

// The search view (Panel3): the top bar Panel4 with the search key, the search buttons
// and the page links (the player strip sits at its right end), the result list
// list_find with its context menu PopupMenu2, the task panel below it, and the hidden
// browser WebBrowser2 that loads the engines' result pages. A search opens the chosen
// engine's query address in the hidden browser; when its page completes, the engine's
// rule reads it into the list. Each opened page has a number of its own, and rows of an
// older page never reach the list of a newer one.
class SearchView : public QFrame, private PlayerList
{
    Q_OBJECT
public:
    // The player strip and the task panel are parts of their own; the view lays them out.
    SearchView(FormContext &form, PlayerStrip *player, TaskPanel *tasks, QWidget *parent);

    void attachShortcuts(ShortcutDispatcher &shortcuts);
    void setGridLines(bool visible);
    void InitSearchEngines(const TSiteHosts &hosts);

    // Keeps the task panel below the result list: a panel taller than the view less 10
    // pixels drops to the view's height / 2.5.
    void Panel3Resize();

    const ResultListModel &Results() const { return *m_results; }
    // The list the player strip plays through: the selection is the play position.
    PlayerList &PlayList() { return *this; }
    void setPlaySong(std::function<void(const QString &title, const QString &address)> play);
    // Rows are added this many at a time, with the window's events handled in between.
    static constexpr int kRowBatch = 1000;

Q_SIGNALS:
    // The hidden browser finished a download or a page script.
    void browserDownloadCompleted();
    // A result page of the current engine completed and is about to be read; then it
    // was read, with the rows the list holds now.
    void resultPageStarted();
    void resultPageRead(int rows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildTopBar();
    void buildMenus();
    void connectCommands();

    // search_page.cpp: searching, paging and reading result pages
    void StartSearch(const TDownServer &engine, int page);
    void OpenSearchPage(const QString &address);
    TWebBrowser *resultBrowser();
    void NextResultPage();
    void PreviousResultPage();
    void btn_find1Click();
    void PopupMenu1Popup();
    void WebBrowser2BeforeNavigate2(const QString &address, bool *cancel);
    void WebBrowser2ProgressChange(int progress, int maximum);
    void WebBrowser2DocumentComplete(const QString &address);
    void ReadResultPage();
    void setWaitCursor(bool waiting);
    void copyField(QString ResultRow::*field);
    void MenuItem1Click();
    void pop_06Click();

    // PlayerList
    int rowCount() const override;
    int firstSelectedRow() const override;
    void selectRow(int row) override;
    void deselectRow(int row) override;
    QString title(int row) const override;
    QString address(int row) const override;

    FormContext &m_form;
    PlayerStrip *m_player;
    TaskPanel *m_tasks;
    QList<TDownServer> m_engines;
    SearchState m_search;
    quint64 m_pageNumber = 0; // one more for every page opened
    std::function<void(const QString &, const QString &)> m_playSong;

    QWidget *Panel4;
    QLineEdit *txt_key;
    QPushButton *btn_find1;
    QToolButton *btn_find2;
    ClickLabel *btn_prev, *btn_next;
    ResultListModel *m_results;
    QTableView *list_find;
    TWebBrowser *WebBrowser2 = nullptr;

    QMenu *PopupMenu1;
    QAction *pr_0, *pr_1, *pr_2;
    QMenu *PopupMenu2;
    QAction *A1, *pop_02, *pop_03, *P2, *pop_06, *pop_04, *N9, *N15, *R1, *L1, *N1;
    QAction *D1, *N7, *N11;
};

} // namespace sorvane
