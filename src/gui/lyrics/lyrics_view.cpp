// The lyrics view: choosing files, the answer page of the lyrics service and the match
// run. The protocol and the run itself live in lyrics/; these handlers read the widgets,
// call them and show the outcome.

#include "gui/shell/main_window.h"

#include "core/lyrics/lyrics_fetch.h"
#include "core/lyrics/answer_protocol.h"
#include "core/lyrics/match_run.h"
#include "gui/platform/dialogs.h"
#include "gui/platform/web_browser.h"

#include <QAction>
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
constexpr int kDefaultAnswerTimeoutMs = 30000;

class FormMatchView : public MatchRunView
{
public:
    explicit FormMatchView(TForm1 &form) : m_form(form) {}

    void processEvents() override { QCoreApplication::processEvents(); }
    void setProgress(int position) override { m_form.prb->setValue(position); }
    void setRowCell(int row, const QString &html) override { m_form.SetRowCell(row, html); }
    Policy overwritePolicy() override
    {
        if (m_form.lrc_fexsit_1->isChecked())
            return Policy::Ask;
        if (m_form.lrc_fexsit_2->isChecked())
            return Policy::Skip;
        return Policy::Overwrite;
    }
    bool askOverwrite() override
    {
        return m_form.dialogs().askYesNo(&m_form, QStringLiteral("文件已经存在是否覆盖?"));
    }
    bool fetch(const QString &address, const QString &path) override
    {
        return FetchLyricsFileKeepingEventsAlive(address, path);
    }

private:
    TForm1 &m_form;
};

} // namespace

void TForm1::connectLyrics()
{
    m_answerTimer = new QTimer(this);
    m_answerTimer->setSingleShot(true);
    m_answerTimer->setInterval(kDefaultAnswerTimeoutMs);
    connect(m_answerTimer, &QTimer::timeout, this, &TForm1::answerTimedOut);
    connect(btn_1, &QToolButton::clicked, this, &TForm1::btn_1Click);
    connect(btn_2, &QToolButton::clicked, this, &TForm1::btn_2Click);
    connect(WebBrowser1, &TWebBrowser::BeforeNavigate2, this, &TForm1::WebBrowser1BeforeNavigate2);
    connect(WebBrowser1, &TWebBrowser::DocumentComplete, this, &TForm1::WebBrowser1DocumentComplete);
    connect(WebBrowser1, &TWebBrowser::ProgressChange, this, &TForm1::WebBrowser1ProgressChange);
    connect(WebBrowser1, &TWebBrowser::DownloadBegin, this, &TForm1::WebBrowser1DownloadBegin);
    connect(WebBrowser1, &TWebBrowser::DownloadComplete, this, &TForm1::WebBrowser2DownloadComplete);
    connect(WebBrowser2, &TWebBrowser::DownloadComplete, this, &TForm1::WebBrowser2DownloadComplete);
}

void TForm1::setAnswerTimeout(int ms)
{
    m_answerTimer->setInterval(ms);
}

void TForm1::ShowNotice(bool visible, const QString &text)
{
    PanelView->setVisible(visible);
    PanelView->setText(text);
    PanelView->adjustSize();
    PanelView->raise();
    placeNotice();
}

void TForm1::RunPageScript(const QString &script)
{
    WebBrowser1->Tag = 0;
    WebBrowser1->Navigate(script);
    QElapsedTimer waited;
    waited.start();
    while (WebBrowser1->Tag == 0 && waited.elapsed() < kPageScriptLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void TForm1::SetRowCell(int row, const QString &html)
{
    RunPageScript(RowCellScript(row, html));
}

void TForm1::btn_1Click()
{
    const QStringList files =
        dialogs().getOpenFileNames(this, {kAudioFileFilter, Batch.CurrentDir, /*multiple=*/true});
    if (files.isEmpty())
        return;
    if (files.size() > kMaxMatchFiles) {
        dialogs().showMessage(this, QStringLiteral("为了更好地节约服务器资源,选择的文件数不能大于50."));
        return;
    }
    Batch.FileCount = int(files.size());
    if (auto *grid = qobject_cast<QGridLayout *>(Panel2->layout()); grid && grid->indexOf(WebBrowser3) >= 0) {
        grid->removeWidget(WebBrowser3);
        WebBrowser3->move(3000, WebBrowser3->y());
    }
    ShowNotice(true, QStringLiteral("搜索歌词,请稍候..."));
    btn_1->setEnabled(false);
    Batch.PageComplete = false;
    m_idListArrived = false;
    m_answerTimer->stop();

    const ChosenFiles chosen = SplitChosenFiles(files);
    Batch.Items.clear();
    for (const QString &name : chosen.names)
        Batch.Items.append(TItem{name, QString(), QString()});
    Batch.CurrentDir = chosen.currentDir;
    WebBrowser1->Navigate(MatchRequestAddress(Hosts.Host_Lrc, chosen.names));
    Edit1->setText(Batch.CurrentDir);
}

void TForm1::btn_2Click()
{
    ShowNotice(true, QStringLiteral("歌词配对中,请稍候..."));
    btn_1->setEnabled(false);
    btn_2->setEnabled(false);
    prb->setRange(0, Batch.FileCount);
    FormMatchView view(*this);
    const int failures = RunLyricsMatch(Batch, Hosts.Host_Lrc, view);
    dialogs().showMessage(this, MatchClosingMessage(failures));
    OnTerminate();
}

void TForm1::OnTerminate()
{
    if (prb->value() != prb->maximum())
        return;
    btn_1->setEnabled(true);
    btn_2->setEnabled(true);
    prb->setValue(0);
    ShowNotice(false, QString());
}

void TForm1::WebBrowser1BeforeNavigate2(const QString &address, bool *cancel)
{
    if (address.contains(QLatin1String("javascript:document")))
        return;
    if (address == QLatin1String("about:blank"))
        return;
    if (address.contains(QLatin1String("downlrc://"))) {
        if (const std::optional<int> row = RetryRow(address, int(Batch.Items.size()))) {
            const TItem &item = Batch.Items[*row];
            if (FetchLyricsFileKeepingEventsAlive(LyricsDownloadAddress(Hosts.Host_Lrc, item.LrcId),
                                                  item.LrcPath))
                SetRowCell(*row, cell::kDone);
            else
                dialogs().showMessage(this, QStringLiteral("下载失败,由于网络原因,请多重试两次."));
        }
    }
    const bool list = address.contains(QLatin1String("qavot://"));
    if (Batch.PageComplete || list)
        *cancel = true;
    if (list) {
        m_idListArrived = true;
        m_answerTimer->stop();
        ShowNotice(false, QString());
        SetStatusText(QStringLiteral("完毕"));
        if (!StoreLyricsIds(address))
            dialogs().showMessage(this, QStringLiteral("生成歌词组失败"));
        btn_1->setEnabled(true);
        btn_2->setEnabled(true);
    }
}

bool TForm1::StoreLyricsIds(const QString &address)
{
    return sorvane::StoreLyricsIds(address, Batch.Items);
}

void TForm1::WebBrowser1DocumentComplete(const QString &address)
{
    Batch.PageComplete = true;
    prb->setValue(0);
    SetStatusText(QString());
    if (HasAnswerMarker()) {
        if (!m_idListArrived && !btn_1->isEnabled())
            m_answerTimer->start();
        return;
    }
    if (address != QLatin1String("about:blank")) {
        WebBrowser1->Navigate(QStringLiteral("about:blank"));
        btn_1->setEnabled(true);
        ShowNotice(true, QStringLiteral("连接服务器超时"));
    }
}

void TForm1::answerTimedOut()
{
    if (m_idListArrived)
        return;
    WebBrowser1->Navigate(QStringLiteral("about:blank"));
    btn_1->setEnabled(true);
    ShowNotice(true, QStringLiteral("连接服务器超时"));
}

bool TForm1::HasAnswerMarker()
{
    const QList<DomElement> elements = WebBrowser1->Elements();
    for (const DomElement &element : elements) {
        if (element.id == QLatin1String("okhtml"))
            return true;
    }
    return false;
}

void TForm1::WebBrowser1ProgressChange(int progress, int maximum)
{
    if (Batch.PageComplete)
        return;
    prb->setRange(0, qMax(0, maximum));
    prb->setValue(progress);
    QCoreApplication::processEvents();
}

void TForm1::WebBrowser1DownloadBegin()
{
    SetStatusText(QStringLiteral("正在搜索..."));
}

void TForm1::WebBrowser2DownloadComplete()
{
    WebBrowser1->Tag = 1;
}

} // namespace sorvane
