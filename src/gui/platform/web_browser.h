#pragma once

#include "core/search/page_element.h"

#include <QList>
#include <QVariant>

#include <QString>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <optional>

namespace sorvane {

class BrowserPage;

// The embedded web browser the program talks to web pages through. It reports every
// navigation before it happens with the address as text and a cancel flag, including
// addresses of schemes the engine does not handle ("qavot://...", "downlrc://..."),
// which arrive as the page wrote them with a "/" appended and are never loaded. A
// "javascript:" address runs its statement in the shown document and leaves it in
// place; its end is reported like the end of a download.
class TWebBrowser : public QWebEngineView
{
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget *parent = nullptr);

    // An http(s) address, a local file path, "about:blank" or "javascript:statement".
    void Navigate(const QString &address);

    // The elements of the current document; waits for the page while letting the
    // window's events run. Empty when there is no document.
    QList<DomElement> Elements();

    QString LocationURL() const;

    // Free for the owner's use, as the program's handlers expect of a control.
    int Tag = 0;

Q_SIGNALS:
    void BeforeNavigate2(const QString &address, bool *cancel);
    void DocumentComplete(const QString &address);
    void ProgressChange(int progress, int maximum);
    void DownloadBegin();
    void DownloadComplete();

private:
    friend class BrowserPage;
    // Runs a statement in the page's own world and waits for its value while the window's
    // events run; nothing when the page gave none.
    std::optional<QVariant> runAndWait(const QString &script);
    void reportCustomScheme(const QString &address);

    BrowserPage *m_page = nullptr;
};

} // namespace sorvane
