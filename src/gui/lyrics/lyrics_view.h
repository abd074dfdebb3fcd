#pragma once

#include "core/lyrics/match_batch.h"
#include "core/lyrics/match_run.h"

#include <QFrame>
#include <QList>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;

namespace sorvane {

class ClickLabel;
class FormContext;
class TWebBrowser;

// The lyrics view (Panel1) and its controller. The user chooses up to 50 songs of one
// folder; their names go to the lyrics service in one request, whose answer page shows
// in WebBrowser1 and leads the browser to a "qavot://" id list; "开始配对" then fetches
// each song's lyrics beside it and writes every row's outcome into the page. The batch
// belongs to this view from one choice of files to the next, and it cannot change while
// a match runs: the run works on its own copy and a late id list is ignored until it ends.
class LyricsView : public QFrame
{
    Q_OBJECT
public:
    LyricsView(FormContext &form, QWidget *parent);

    QList<QMenu *> menus() const { return {M2}; }
    // The policy for an existing lyrics file, asked at each row of a run.
    void setOverwritePolicy(std::function<MatchRunView::Policy()> policy) { m_policy = std::move(policy); }

    const MatchBatch &Batch() const { return m_batch; }

    // WebBrowser3 shows the maker's start page until the first answer page replaces it;
    // it is made and loads the page when the view first shows.
    void ShowStartPage(const QString &address);
    // The end of a page script; every browser of the window reports it here.
    void WebBrowser2DownloadComplete();
    // An answer page that never delivers its id list counts as no answer after this.
    void setAnswerTimeout(int ms);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class LyricsRunView;

    void buildTopBar();
    void buildBrowsers();
    void buildMenu();
    void placeNotice();
    void ensureStartPage();
    // WebBrowser1, made when the first request is sent.
    TWebBrowser *answerBrowser();

    // lyrics_view.cpp: small commands
    void O1Click();
    void P1Click();
    void Label1Click();

    // lyrics_match.cpp: the request, the answer page and the run
    void ShowNotice(bool visible, const QString &text);
    void RunPageScript(const QString &script);
    void SetRowCell(int row, const QString &html);
    void btn_1Click();
    void btn_2Click();
    void OnTerminate();
    void WebBrowser1BeforeNavigate2(const QString &address, bool *cancel);
    void WebBrowser1DocumentComplete(const QString &address);
    void WebBrowser1ProgressChange(int progress, int maximum);
    void WebBrowser1DownloadBegin();
    bool HasAnswerMarker();
    bool StoreLyricsIds(const QString &address);
    void RetryRow(int row);
    void answerTimedOut();
    void connectController();
    void connectAnswerBrowser();

    FormContext &m_form;
    std::function<MatchRunView::Policy()> m_policy;
    MatchBatch m_batch;
    bool m_running = false;
    bool m_idListArrived = false;
    QTimer *m_answerTimer = nullptr;
    QString m_startPage;
    bool m_requestSent = false;

    QWidget *Panel5, *Panel9, *Panel2;
    ClickLabel *Label1;
    QLineEdit *Edit1;
    QToolButton *btn_1, *btn_2;
    TWebBrowser *WebBrowser1 = nullptr, *WebBrowser3 = nullptr;
    QLabel *PanelView;
    QMenu *M2;
    QAction *O1, *P1, *N17, *N18;
};

} // namespace sorvane
