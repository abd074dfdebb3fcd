// The search view's commands: starting a search and turning pages, following the hidden
// browser while it loads a result page, reading the page into the list, and copying a
// row's texts. The engines, the query addresses and the page rules live in the core.

#include "gui/search/search_view.h"

#include "core/download/task_row.h"
#include "core/util/log_categories.h"
#include "core/util/text_utils.h"
#include "gui/download/add_task_dialog.h"
#include "gui/download/task_panel.h"
#include "gui/platform/dialogs.h"
#include "gui/platform/web_browser.h"
#include "gui/search/result_list_model.h"
#include "gui/shell/form_context.h"
#include "gui/widgets/form_builder.h"
#include "gui/widgets/widgets.h"

#include <QAction>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

namespace sorvane {

void SearchView::connectCommands()
{
    connect(btn_find1, &QPushButton::clicked, this, &SearchView::btn_find1Click);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &SearchView::PopupMenu1Popup);
    // The pointers refer to the engine-name constants. Each item starts page 1 on its engine
    // without writing the choice to the settings.
    const std::pair<QAction *, const QString *> engines[] = {
        {pr_0, &engine::kYisou}, {pr_1, &engine::kBaidu}, {pr_2, &engine::kTom}};
    for (const auto &[item, name] : engines) {
        connect(item, &QAction::triggered, this,
                [this, name] { StartSearch(EngineFor(m_engines, *name), 1); });
    }
    // The page links and the context-menu items share the same paging handlers.
    connect(btn_prev, &ClickLabel::clicked, this, &SearchView::PreviousResultPage);
    connect(btn_next, &ClickLabel::clicked, this, &SearchView::NextResultPage);
    connect(pop_02, &QAction::triggered, this, &SearchView::PreviousResultPage);
    connect(pop_03, &QAction::triggered, this, &SearchView::NextResultPage);
    // Each copy item passes the member to copy; copyField takes it from the first selected row.
    connect(N9, &QAction::triggered, this, [this] { copyField(&ResultRow::Url); });
    connect(N15, &QAction::triggered, this, [this] { copyField(&ResultRow::SongName); });
    connect(R1, &QAction::triggered, this, [this] { copyField(&ResultRow::Singer); });
    connect(L1, &QAction::triggered, this, [this] { copyField(&ResultRow::Album); });
    connect(A1, &QAction::triggered, this, &SearchView::MenuItem1Click);
    // Double-clicking a row does the same as the "add task" item.
    connect(list_find, &QAbstractItemView::doubleClicked, this, &SearchView::MenuItem1Click);
    connect(pop_06, &QAction::triggered, this, &SearchView::pop_06Click);
}

void SearchView::setPlaySong(std::function<void(const QString &, const QString &)> play)
{
    // Until a callback is set, pop_06Click does nothing.
    m_playSong = std::move(play);
}

void SearchView::MenuItem1Click()
{
    const int row = firstSelectedRow();
    if (row < 0)
        return;
    // The dialog works on a copy of the row: a new search may empty the list meanwhile, and
    // the bad-address mark then finds the row only if it is still the same song.
    const ResultRow song = m_results->rowAt(row);
    // OpenSearchPage raises m_pageNumber, so the callback tells whether any page was opened while
    // the dialog was up. For example, a dialog opened on page 5 does nothing after a search moves
    // the number to 6.
    const quint64 page = m_pageNumber;
    Tfrmchkurl dialog(
        m_form, *m_tasks, song,
        [this, row, page] {
            if (page == m_pageNumber)
                m_results->setIcon(row, kIconBadAddress);
        },
        m_form.formWindow());
    dialog.centreOver(m_form.formWindow());
    // exec runs a local event loop, so pages can be opened and read while the dialog is shown.
    dialog.exec();
}

void SearchView::pop_06Click()
{
    const int row = firstSelectedRow();
    if (row >= 0 && m_playSong)
        m_playSong(m_results->rowAt(row).SongName, TrimText(m_results->rowAt(row).Url));
}

int SearchView::rowCount() const
{
    return m_results->rowCount();
}

void SearchView::selectRow(int row)
{
    // Select adds to the current selection rather than replacing it; Rows widens the column-0
    // index to the whole row.
    list_find->selectionModel()->select(m_results->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void SearchView::deselectRow(int row)
{
    list_find->selectionModel()->select(m_results->index(row, 0),
                                        QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

QString SearchView::title(int row) const
{
    return m_results->rowAt(row).SongName;
}

QString SearchView::address(int row) const
{
    // Returned as stored, without the TrimText used by the copy and play commands.
    return m_results->rowAt(row).Url;
}

void SearchView::InitSearchEngines(const TSiteHosts &hosts)
{
    m_engines = sorvane::InitSearchEngines(hosts);
}

void SearchView::btn_find1Click()
{
    // The search button always starts page 1 on the default engine stored in the settings.
    StartSearch(EngineFor(m_engines, m_form.settings().Song_DownServer), 1);
}

void SearchView::PopupMenu1Popup()
{
    const QString &server = m_form.settings().Song_DownServer;
    (server == engine::kBaidu ? pr_1 : server == engine::kTom ? pr_2 : pr_0)->setChecked(true);
}

void SearchView::StartSearch(const TDownServer &engine, int page)
{
    const std::optional<QString> address =
        m_search.Start(engine, txt_key->text(), m_form.settings().Song_DownType, page);
    // With no address, the key text is selected and focused so that typing replaces it, and a
    // message asks for a keyword.
    if (!address) {
        txt_key->selectAll();
        txt_key->setFocus();
        m_form.dialogs().showMessage(m_form.formWindow(), QStringLiteral("请输入搜索关键字."));
        return;
    }
    OpenSearchPage(*address);
}

void SearchView::NextResultPage()
{
    // Nothing happens when SearchState gives no address for the next page.
    if (const std::optional<QString> address = m_search.Next(m_form.settings().Song_DownType))
        OpenSearchPage(*address);
}

void SearchView::PreviousResultPage()
{
    if (const std::optional<QString> address = m_search.Previous(m_form.settings().Song_DownType))
        OpenSearchPage(*address);
}

TWebBrowser *SearchView::resultBrowser()
{
    // Made with the first search: the web engine's processes start only when a page is
    // to be read.
    if (!WebBrowser2) {
        WebBrowser2 = named(new TWebBrowser(this), "WebBrowser2");
        // Shown at -1000,-1000, so it is on screen to the web engine but never visible.
        WebBrowser2->setGeometry(-1000, -1000, 100, 100);
        // Shown but outside the view: a page that was never shown may leave its scripts
        // unanswered.
        WebBrowser2->show();
        WebBrowser2->lower();
        // The connections are made once, because the browser is made once. DownloadComplete is
        // forwarded as the view's own signal.
        connect(WebBrowser2, &TWebBrowser::DownloadComplete, this, &SearchView::browserDownloadCompleted);
        connect(WebBrowser2, &TWebBrowser::BeforeNavigate2, this, &SearchView::WebBrowser2BeforeNavigate2);
        connect(WebBrowser2, &TWebBrowser::ProgressChange, this, &SearchView::WebBrowser2ProgressChange);
        connect(WebBrowser2, &TWebBrowser::DocumentComplete, this, &SearchView::WebBrowser2DocumentComplete);
    }
    return WebBrowser2;
}

void SearchView::OpenSearchPage(const QString &address)
{
    // The number is raised before navigating. A read running in ReadResultPage's event processing
    // then sees it at the next batch and stops. Example: page 3 is mid-read, Next raises the
    // number to 4, and the loop returns before adding more.
    ++m_pageNumber;
    resultBrowser()->Navigate(address);
    m_results->clear();
}

void SearchView::WebBrowser2BeforeNavigate2(const QString &, bool *)
{
    m_form.setStatusText(QStringLiteral("执行搜索..."));
    setWaitCursor(true);
}

void SearchView::WebBrowser2ProgressChange(int progress, int maximum)
{
    QProgressBar *prb = m_form.progressBar();
    // The bar is shared with the main form; SearchProgress derives its next maximum and position
    // from the bar's current state and the browser's progress.
    const ProgressBarState bar = SearchProgress({prb->maximum(), prb->value()}, progress, maximum);
    prb->setMaximum(bar.maximum);
    prb->setValue(bar.position);
}

void SearchView::WebBrowser2DocumentComplete(const QString &address)
{
    // Completions at addresses IsEnginePage does not accept for the current engine leave the list,
    // status and cursor as they are.
    if (!IsEnginePage(m_search.Engine().ServerName, m_form.hosts(), address))
        return;
    // Captured before reading, because ReadResultPage handles events and a new page may open
    // meanwhile.
    const quint64 page = m_pageNumber;
    Q_EMIT resultPageStarted();
    ReadResultPage();
    // A newer page opened while this one was read finishes the status on its own.
    if (page != m_pageNumber)
        return;
    m_form.progressBar()->setValue(0);
    m_form.setStatusText(QStringLiteral("完毕"));
    // The address column is sized to the rows this page added.
    list_find->setColumnWidth(ResultListModel::ColUrl, AddressColumnWidth(m_results->rows()));
    setWaitCursor(false);
    Q_EMIT resultPageRead(m_results->rowCount());
}

void SearchView::ReadResultPage()
{
    // The page number and engine are captured first; the events handled between batches may change
    // both.
    const quint64 page = m_pageNumber;
    const QString engine = m_search.Engine().ServerName;
    const QList<DomElement> elements = WebBrowser2->Elements();
    const QList<ResultRow> rows = sorvane::ReadResultPage(engine, elements, m_form.hosts());
    qCDebug(lcSearch) << "result page" << WebBrowser2->LocationURL() << "of" << engine << ":"
                      << elements.size() << "elements," << rows.size() << "rows";
    // Example: 2500 rows go in as 1000, 1000 and 500, with the window's events handled after each
    // batch.
    for (qsizetype i = 0; i < rows.size(); i += kRowBatch) {
        // The list belongs to the page opened last: stop as soon as another one was.
        if (page != m_pageNumber) {
            qCDebug(lcSearch) << "result page" << page << "left unread: page" << m_pageNumber << "was opened";
            return;
        }
        m_results->appendRows(rows.mid(i, kRowBatch));
        // This can run OpenSearchPage, which is why the page number is checked before each batch.
        QCoreApplication::processEvents();
    }
    if (elements.isEmpty())
        qCWarning(lcSearch) << "the result page of" << engine
                            << "has no elements:" << WebBrowser2->LocationURL();
}

void SearchView::setWaitCursor(bool waiting)
{
    // unsetCursor returns each widget to the cursor it inherits.
    for (QWidget *w : {m_form.formWindow(), static_cast<QWidget *>(list_find), Panel4}) {
        if (waiting)
            w->setCursor(Qt::WaitCursor);
        else
            w->unsetCursor();
    }
    // The task panel sets or clears its own wait cursor too.
    m_tasks->setWaitCursor(waiting);
}

int SearchView::firstSelectedRow() const
{
    int first = -1;
    // The selection is not ordered by row, so the lowest index is kept; for rows 7, 2 and 5 the
    // result is 2. With no selection the result is -1.
    for (const QModelIndex &index : list_find->selectionModel()->selectedRows()) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return first;
}

void SearchView::copyField(QString ResultRow::*field)
{
    const int row = firstSelectedRow();
    if (row < 0)
        return;
    // The member pointer picks the text to copy, which is trimmed before it goes to the clipboard.
    CopyTextToClipboard(m_form, TrimText(m_results->rowAt(row).*field));
}

} // namespace sorvane
