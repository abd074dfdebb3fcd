// The lyrics view's controller: choosing files, the answer page of the lyrics service
// and the match run. The protocol and the run itself live in the core; these handlers
// read the widgets, call them and show the outcome.

#include "gui/lyrics/lyrics_view.h"

#include "core/lyrics/answer_protocol.h"
#include "core/lyrics/lyrics_fetch.h"
#include "core/util/log_categories.h"
#include "gui/platform/dialogs.h"
#include "gui/platform/web_browser.h"
#include "gui/shell/form_context.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

namespace sorvane {

namespace {

// A page script ends with the browser's download-complete signal; the limit only guards
// against a page torn down while we wait.
constexpr int kPageScriptLimitMs = 30000;
// Wait for the id list once the answer page has loaded; setAnswerTimeout changes it.
constexpr int kDefaultAnswerTimeoutMs = 30000;

} // namespace

// What the match run sees of the view: the page's cells, the progress bar, the policy
// ticked in the settings menu when a row is reached, and the overwrite question.
class LyricsRunView : public MatchRunView
{
public:
    // Lives only inside btn_2Click for one run and reaches into the view's members directly.
    explicit LyricsRunView(LyricsView &view) : m_view(view) {}

    void processEvents() override { QCoreApplication::processEvents(); }
    void setProgress(int position) override { m_view.m_form.progressBar()->setValue(position); }
    void setRowCell(int row, const QString &html) override { m_view.SetRowCell(row, html); }
    // With no policy callback set, every existing file falls back to asking the user.
    Policy overwritePolicy() override { return m_view.m_policy ? m_view.m_policy() : Policy::Ask; }
    bool askOverwrite() override
    {
        return m_view.m_form.dialogs().askYesNo(m_view.m_form.formWindow(),
                                                QStringLiteral("文件已经存在是否覆盖?"));
    }
    bool fetch(const QString &address, const QString &path) override
    {
        return m_fetcher.fetchKeepingEventsAlive(address, path);
    }
    // Paths for rows outside the batch are dropped.
    void rowFailed(int row, const QString &path) override
    {
        if (row < m_view.m_batch.Items.size())
            m_view.m_batch.Items[row].LrcPath = path;
    }

private:
    LyricsView &m_view;
    LyricsFetcher m_fetcher; // one thread and one connection for the run
};

// The answer timer is single-shot. DocumentComplete starts it, and btn_1Click and the id list stop
// it.
void LyricsView::connectController()
{
    m_answerTimer = new QTimer(this);
    m_answerTimer->setSingleShot(true);
    m_answerTimer->setInterval(kDefaultAnswerTimeoutMs);
    connect(m_answerTimer, &QTimer::timeout, this, &LyricsView::answerTimedOut);
    connect(btn_1, &QToolButton::clicked, this, &LyricsView::btn_1Click);
    connect(btn_2, &QToolButton::clicked, this, &LyricsView::btn_2Click);
}

void LyricsView::connectAnswerBrowser()
{
    connect(WebBrowser1, &TWebBrowser::BeforeNavigate2, this, &LyricsView::WebBrowser1BeforeNavigate2);
    connect(WebBrowser1, &TWebBrowser::DocumentComplete, this, &LyricsView::WebBrowser1DocumentComplete);
    connect(WebBrowser1, &TWebBrowser::ProgressChange, this, &LyricsView::WebBrowser1ProgressChange);
    connect(WebBrowser1, &TWebBrowser::DownloadBegin, this, &LyricsView::WebBrowser1DownloadBegin);
    // DownloadComplete sets the browser's Tag, which is what RunPageScript waits on.
    connect(WebBrowser1, &TWebBrowser::DownloadComplete, this, &LyricsView::WebBrowser2DownloadComplete);
}

void LyricsView::setAnswerTimeout(int ms)
{
    m_answerTimer->setInterval(ms);
}

// The text is set before adjustSize so the notice fits it; raise keeps it above the browser before
// placeNotice positions it.
void LyricsView::ShowNotice(bool visible, const QString &text)
{
    PanelView->setVisible(visible);
    PanelView->setText(text);
    PanelView->adjustSize();
    PanelView->raise();
    placeNotice();
}

// Tag is reset before Navigate so the wait watches only this script's download-complete. The loop
// checks the clock at least every 50 ms. If the limit passes, the wait only logs, and the caller
// carries on.
void LyricsView::RunPageScript(const QString &script)
{
    WebBrowser1->Tag = 0;
    WebBrowser1->Navigate(script);
    QElapsedTimer waited;
    waited.start();
    while (WebBrowser1->Tag == 0 && waited.elapsed() < kPageScriptLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (WebBrowser1->Tag == 0)
        qCWarning(lcLyrics) << "the answer page did not finish a script within" << kPageScriptLimitMs << "ms";
}

void LyricsView::SetRowCell(int row, const QString &html)
{
    RunPageScript(RowCellScript(row, html));
}

void LyricsView::btn_1Click()
{
    // The batch stays as it is while a run works through it.
    if (m_running)
        return;
    // Multi-select, starting in the batch's current folder. A cancelled dialog leaves everything
    // as it was.
    const QStringList files = m_form.dialogs().getOpenFileNames(
        m_form.formWindow(), {kAudioFileFilter, m_batch.CurrentDir, /*multiple=*/true});
    if (files.isEmpty())
        return;
    // Too many files are refused before anything in the batch changes.
    if (files.size() > kMaxMatchFiles) {
        m_form.dialogs().showMessage(m_form.formWindow(),
                                     QStringLiteral("为了更好地节约服务器资源,选择的文件数不能大于50."));
        return;
    }
    m_batch.FileCount = int(files.size());
    answerBrowser();
    m_requestSent = true;
    // WebBrowser3 is taken out of Panel2's grid and moved to x 3000. This runs only while it is
    // still in the grid.
    if (auto *grid = qobject_cast<QGridLayout *>(Panel2->layout());
        WebBrowser3 && grid && grid->indexOf(WebBrowser3) >= 0) {
        grid->removeWidget(WebBrowser3);
        WebBrowser3->move(3000, WebBrowser3->y());
    }
    ShowNotice(true, QStringLiteral("搜索歌词,请稍候..."));
    btn_1->setEnabled(false);
    m_batch.PageComplete = false;
    m_idListArrived = false;
    // Stops a countdown left over from an earlier request. DocumentComplete starts it again for
    // this one.
    m_answerTimer->stop();

    const ChosenFiles chosen = SplitChosenFiles(files);
    m_batch.Items.clear();
    // Each item starts with its name only. StoreLyricsIds fills the ids later, and the run fills
    // the paths.
    for (const QString &name : chosen.names)
        m_batch.Items.append(TItem{name, QString(), QString()});
    m_batch.CurrentDir = chosen.currentDir;
    // The answer comes back through BeforeNavigate2 and DocumentComplete.
    WebBrowser1->Navigate(MatchRequestAddress(m_form.hosts().Host_Lrc, chosen.names));
    Edit1->setText(m_batch.CurrentDir);
}

void LyricsView::btn_2Click()
{
    if (m_running)
        return;
    ShowNotice(true, QStringLiteral("歌词配对中,请稍候..."));
    btn_1->setEnabled(false);
    btn_2->setEnabled(false);
    // The bar's maximum is FileCount, and the run moves it through setProgress.
    m_form.progressBar()->setRange(0, m_batch.FileCount);
    LyricsRunView view(*this);
    // While set, m_running keeps btn_1, btn_2, late id lists and the answer timer from acting,
    // because RunLyricsMatch lets events run.
    m_running = true;
    const int failures = RunLyricsMatch(m_batch, m_form.hosts().Host_Lrc, view);
    m_running = false;
    if (failures > 0)
        qCWarning(lcLyrics) << failures << "of" << m_batch.FileCount << "lyrics files could not be fetched";
    m_form.dialogs().showMessage(m_form.formWindow(), MatchClosingMessage(failures));
    // OnTerminate re-enables the buttons only when the bar reached its maximum. Otherwise both
    // stay disabled and the notice stays up.
    OnTerminate();
}

// Example: a range of 0..10 with value 10 re-enables the buttons, resets the bar and hides the
// notice. A value of 9 leaves all of it unchanged.
void LyricsView::OnTerminate()
{
    QProgressBar *prb = m_form.progressBar();
    if (prb->value() != prb->maximum())
        return;
    btn_1->setEnabled(true);
    btn_2->setEnabled(true);
    prb->setValue(0);
    ShowNotice(false, QString());
}

// row must be inside the batch. BeforeNavigate2 passes only rows that sorvane::RetryRow checked
// against the item count.
void LyricsView::RetryRow(int row)
{
    // A copy: the fetch lets the window's events run, and the row must not move under it.
    const TItem item = m_batch.Items[row];
    if (FetchLyricsFileKeepingEventsAlive(LyricsDownloadAddress(m_form.hosts().Host_Lrc, item.LrcId),
                                          item.LrcPath))
        SetRowCell(row, cell::kDone);
    else
        m_form.dialogs().showMessage(m_form.formWindow(),
                                     QStringLiteral("下载失败,由于网络原因,请多重试两次."));
}

void LyricsView::WebBrowser1BeforeNavigate2(const QString &address, bool *cancel)
{
    if (address.contains(QLatin1String("javascript:document")))
        return;
    if (address == QLatin1String("about:blank"))
        return;
    if (address.contains(QLatin1String("downlrc://"))) {
        if (const std::optional<int> row = sorvane::RetryRow(address, int(m_batch.Items.size())))
            RetryRow(*row);
    }
    const bool list = address.contains(QLatin1String("qavot://"));
    // Once the page has completed, every further navigation is cancelled, and so is the id-list
    // address at any time, so the answer page stays loaded.
    if (m_batch.PageComplete || list)
        *cancel = true;
    if (list && m_running) {
        // The ids of the running batch are fixed; a page that sends its list again
        // cannot change the batch or open the buttons before the run has ended.
        qCWarning(lcLyrics) << "an id list arrived during a match run and was ignored";
        return;
    }
    if (list) {
        // The flag is set before the timer stops, so a timeout already queued returns at its
        // check.
        m_idListArrived = true;
        m_answerTimer->stop();
        ShowNotice(false, QString());
        m_form.setStatusText(QStringLiteral("完毕"));
        if (!StoreLyricsIds(address)) {
            qCWarning(lcLyrics) << "the answer page sent no usable id list:" << address;
            m_form.dialogs().showMessage(m_form.formWindow(), QStringLiteral("生成歌词组失败"));
        }
        // The buttons open again even when no ids could be stored.
        btn_1->setEnabled(true);
        btn_2->setEnabled(true);
    }
}

bool LyricsView::StoreLyricsIds(const QString &address)
{
    return sorvane::StoreLyricsIds(address, m_batch.Items);
}

void LyricsView::WebBrowser1DocumentComplete(const QString &address)
{
    // PageComplete is set first, so BeforeNavigate2 cancels later navigations and the browser's
    // progress no longer moves the bar.
    m_batch.PageComplete = true;
    m_form.progressBar()->setValue(0);
    m_form.setStatusText(QString());
    if (m_running)
        return;
    // The timer starts only when btn_1 is disabled, which means a request is waiting, and no list
    // has come yet.
    if (HasAnswerMarker()) {
        if (!m_idListArrived && !btn_1->isEnabled())
            m_answerTimer->start();
        return;
    }
    // Any page without the marker other than about:blank is replaced by about:blank with a timeout
    // notice. The blank page loaded here then ends at this check.
    if (address != QLatin1String("about:blank")) {
        qCWarning(lcLyrics) << "the lyrics service answered without an answer page:" << address;
        WebBrowser1->Navigate(QStringLiteral("about:blank"));
        btn_1->setEnabled(true);
        ShowNotice(true, QStringLiteral("连接服务器超时"));
    }
}

void LyricsView::answerTimedOut()
{
    // A timeout that fires after the list came or during a run is ignored.
    if (m_idListArrived || m_running)
        return;
    qCWarning(lcLyrics) << "the answer page sent no id list within" << m_answerTimer->interval() << "ms";
    WebBrowser1->Navigate(QStringLiteral("about:blank"));
    btn_1->setEnabled(true);
    ShowNotice(true, QStringLiteral("连接服务器超时"));
}

bool LyricsView::HasAnswerMarker()
{
    const QList<DomElement> elements = WebBrowser1->Elements();
    for (const DomElement &element : elements) {
        if (element.id == QLatin1String("okhtml"))
            return true;
    }
    return false;
}

void LyricsView::WebBrowser1ProgressChange(int progress, int maximum)
{
    if (m_batch.PageComplete)
        return;
    QProgressBar *prb = m_form.progressBar();
    // A negative maximum from the browser is clamped to 0.
    prb->setRange(0, qMax(0, maximum));
    prb->setValue(progress);
    QCoreApplication::processEvents();
}

void LyricsView::WebBrowser1DownloadBegin()
{
    m_form.setStatusText(QStringLiteral("正在搜索..."));
}

void LyricsView::WebBrowser2DownloadComplete()
{
    // Setting Tag to 1 ends the wait in RunPageScript.
    if (WebBrowser1)
        WebBrowser1->Tag = 1;
}

} // namespace sorvane
