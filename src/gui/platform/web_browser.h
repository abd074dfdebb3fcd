#pragma once

#include "core/search/page_element.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace sorvane {

class WebEngineBackend;

// The embedded web browser the program talks to web pages through. It reports every
// navigation before it happens with the address as text and a cancel flag, including
// addresses of schemes the engine does not handle ("qavot://...", "downlrc://..."),
// which arrive exactly as the page wrote them, however it led there (script, link, meta
// refresh, a frame's src, a child frame), with a "/" appended, and are never loaded. An
// http address goes out as its own text (a "|" stays a "|"). A "javascript:" address
// runs its statement in the shown document and leaves it in place; its end is reported
// like the end of a download.
//
// The web engine behind it is loaded with the first browser made (web_engine_backend.h).
class TWebBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget *parent = nullptr);
    ~TWebBrowser() override;

    // An http(s) address, a local file path, "about:blank" or "javascript:statement".
    void Navigate(const QString &address);

    // The elements of the current document; waits for the page while letting the
    // window's events run. Empty when there is no document.
    QList<DomElement> Elements();

    QString LocationURL() const;

    // Free for the owner's use, as the program's handlers expect of a control.
    int Tag = 0;

    // The engine's own view (a QWebEngineView), for benchmarks that time the engine
    // itself; null when the engine could not be loaded.
    QWidget *engineView() const;

Q_SIGNALS:
    void BeforeNavigate2(const QString &address, bool *cancel);
    void DocumentComplete(const QString &address);
    void ProgressChange(int progress, int maximum);
    void DownloadBegin();
    void DownloadComplete();

private:
    WebEngineBackend *m_engine = nullptr;
};

} // namespace sorvane
