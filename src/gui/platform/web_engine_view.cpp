// The web engine module: the program's browser control on Qt WebEngine, loaded when the
// first browser is made (see web_engine_backend.h).

#include "gui/platform/web_engine_backend.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <memory>
#include <optional>
#include <utility>

namespace sorvane {

namespace {

Q_LOGGING_CATEGORY(lcEngine, "sorvane.browser")

// Schemes the engine loads itself; every other address is the program's to handle.
const QStringList kEngineSchemes = {
    QStringLiteral("http"),        QStringLiteral("https"),   QStringLiteral("file"),
    QStringLiteral("about"),       QStringLiteral("data"),    QStringLiteral("blob"),
    QStringLiteral("javascript"),  QStringLiteral("qrc"),     QStringLiteral("chrome"),
    QStringLiteral("view-source"), QStringLiteral("devtools")};

bool engineScheme(const QString &scheme)
{
    return kEngineSchemes.contains(scheme.toLower());
}

// Qt turns custom-scheme addresses into QUrl, which loses "|" in a host and rewrites
// "downlrc://3" as an IPv4 address, and the engine does not ask at all before a frame
// goes to such an address. The page itself still sees the exact text: a script injected
// into every frame before any of the page's own reports each way a page can lead there
// and passes the text on through a console message marked with a per-process token,
// which page scripts, running in another world, cannot read:
// - the frame's own navigations (script, link, meta refresh, form, a parent that sets
//   its location) through the Navigation API, cancelled there;
// - links aimed at another frame (a frame of another origin hears nothing of them),
//   cancelled at the click;
// - frames whose src is such an address, at insertion and on every change of src. A
//   frame that already reported the same navigation itself is not reported twice.
QString navigationScript(const QString &token)
{
    return QStringLiteral(R"JS(
(function () {
  if (window.__sorvaneNav) return;
  window.__sorvaneNav = true;
  var handled = %1;
  var token = '%2';
  // What a browser makes of an address attribute before it parses it.
  function clean(text) {
    return String(text).replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
  }
  function custom(u) {
    var m = /^([A-Za-z][A-Za-z0-9+.\-]*):/.exec(u);
    return !!m && handled.indexOf(m[1].toLowerCase()) < 0;
  }
  function report(u) { console.log(token + u); }

  if (window.navigation) {
    navigation.addEventListener('navigate', function (e) {
      var u = e.destination && e.destination.url;
      if (typeof u !== 'string' || !custom(u)) return;
      e.preventDefault();
      window.__sorvaneCaught = u;
      report(u);
    });
  }

  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || !e.target || !e.target.closest) return;
    var a = e.target.closest('a[href], area[href]');
    if (!a) return;
    var base = document.querySelector('base[target]');
    var target = a.getAttribute('target') || (base ? base.getAttribute('target') : '');
    if (!target || target.toLowerCase() === '_self') return;
    var u = clean(a.getAttribute('href'));
    if (!custom(u)) return;
    e.preventDefault();
    report(u);
  });

  function frameSource(f) {
    if (f.tagName !== 'IFRAME' && f.tagName !== 'FRAME') return;
    var src = f.getAttribute('src');
    if (src === null) return;
    src = clean(src);
    if (!custom(src)) return;
    try {
      var w = f.contentWindow;
      if (w && w.__sorvaneCaught === src) {
        w.__sorvaneCaught = undefined;
        return;
      }
    } catch (err) {}
    report(src);
  }
  new MutationObserver(function (records) {
    // A frame inserted with its parents shows in several records of one delivery.
    var seen = new Set();
    function visit(f) {
      if (seen.has(f)) return;
      seen.add(f);
      frameSource(f);
    }
    for (var i = 0; i < records.length; i++) {
      var r = records[i];
      if (r.type === 'attributes') {
        visit(r.target);
        continue;
      }
      for (var j = 0; j < r.addedNodes.length; j++) {
        var node = r.addedNodes[j];
        if (node.nodeType !== 1) continue;
        visit(node);
        var inner = node.querySelectorAll('iframe[src], frame[src]');
        for (var k = 0; k < inner.length; k++) visit(inner[k]);
      }
    }
  }).observe(document, {childList: true, subtree: true, attributes: true, attributeFilter: ['src']});
})();
)JS")
        .arg(QStringLiteral("['") + kEngineSchemes.join(QStringLiteral("','")) + QStringLiteral("']"), token);
}

QString elementsScript()
{
    return QStringLiteral(R"JS(
(function () {
  var out = [];
  var all = document.getElementsByTagName('*');
  for (var i = 0; i < all.length; i++) {
    var el = all[i];
    var href = '';
    if (typeof el.href === 'string') href = el.href;
    else if (el.hasAttribute && el.hasAttribute('href')) {
      try { href = new URL(el.getAttribute('href'), document.baseURI).href; }
      catch (err) { href = el.getAttribute('href'); }
    }
    out.push([el.tagName.toUpperCase(), el.getAttribute('id') || '', el.getAttribute('title') || '',
              href, typeof el.innerText === 'string' ? el.innerText : (el.textContent || '')]);
  }
  window.__sorvaneElements = out;
  return out.length;
})();
)JS");
}

// The elements are handed over a slice at a time: one answer for a page of 20,000
// elements would hold the window's thread while the engine converts it.
constexpr int kElementSlice = 2000;

QString elementSliceScript(qsizetype from)
{
    return QStringLiteral("(window.__sorvaneElements || []).slice(%1, %2);")
        .arg(from)
        .arg(from + kElementSlice);
}

// Characters that QUrl escapes in an http address but a browser sends as they are
// ("|", "^", "`", "{", "}", "\"), and "%" that starts no escape, which QUrl turns into
// "%25". An address holding any of them cannot pass through QUrl unchanged.
bool qurlWouldRewrite(const QString &address)
{
    const auto hex = [&address](qsizetype i) {
        if (i >= address.size())
            return false;
        const char16_t c = address.at(i).unicode();
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    static const QString kKeptByBrowsers = QStringLiteral("|^`{}\\");
    for (qsizetype i = 0; i < address.size(); ++i) {
        const QChar c = address.at(i);
        if (kKeptByBrowsers.contains(c))
            return true;
        if (c == QLatin1Char('%') && !(hex(i + 1) && hex(i + 2)))
            return true;
    }
    return false;
}

// A page that only sends the browser on to an address, so that the engine parses the
// address's own text instead of QUrl's form of it. "<" is escaped so that no address can
// end the script early.
QString verbatimPage(const QString &address)
{
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{address}).toJson(QJsonDocument::Compact));
    literal = literal.mid(1, literal.size() - 2).replace(QLatin1Char('<'), QLatin1String("\\u003c"));
    return QStringLiteral("<!DOCTYPE html><script>location.replace(%1);</script>").arg(literal);
}

// Before the engine starts (with its first page), as the engine would have done had it
// been loaded before the application: its views draw with OpenGL, sharing the context
// the program made on loading it (web_browser.cpp); without a working one the engine
// draws in software, which it is told here rather than finding out with a warning.
void prepareEngine()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    const QSGRendererInterface::GraphicsApi api = QQuickWindow::graphicsApi();
    if (api != QSGRendererInterface::OpenGL && api != QSGRendererInterface::Vulkan)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    const QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    if (shared && shared->isValid())
        return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.split(' ').contains("--disable-gpu"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-gpu").trimmed());
}

class EngineView;

class BrowserPage : public QWebEnginePage
{
public:
    BrowserPage(EngineView *view, const QString &token);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override;
    QWebEnginePage *createWindow(WebWindowType) override
    {
        // Pages of this program never open windows of their own.
        return nullptr;
    }

private:
    EngineView *m_view;
    QString m_token;
};

// The browser control: reports every navigation before it happens with the address as
// text and a cancel flag, including addresses of schemes the engine does not handle
// ("qavot://...", "downlrc://..."), which arrive as the page wrote them with a "/"
// appended and are never loaded. A "javascript:" address runs its statement in the shown
// document and leaves it in place; its end is reported like the end of a download.
class EngineView : public QWebEngineView, public WebEngineBackend
{
public:
    EngineView(QWidget *parent, const WebEngineEvents &events);

    QWidget *widget() override { return this; }
    void navigate(const QString &address) override;
    QString locationUrl() const override;
    QList<DomElement> elements() override;

private:
    friend class BrowserPage;
    QString name() const { return parentWidget() ? parentWidget()->objectName() : objectName(); }
    void reportCustomScheme(const QString &address);
    // Runs a statement in the page's own world and waits for its value while the window's
    // events run; nothing when the page gave none.
    std::optional<QVariant> runAndWait(const QString &script);

    WebEngineEvents m_events;
    BrowserPage *m_page = nullptr;
    // An http address whose text QUrl would change, while a page of our own sends the
    // engine on to it; the navigation it starts is reported with this text.
    QString m_verbatim;
    bool m_sendingOn = false;
    // The text of the last verbatim address loaded, reported for as long as it is shown.
    QString m_verbatimShown;
};

BrowserPage::BrowserPage(EngineView *view, const QString &token)
    : QWebEnginePage(view), m_view(view), m_token(token)
{}

bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    if (!engineScheme(url.scheme())) {
        // Reached only where the page script could not see the navigation first.
        m_view->reportCustomScheme(url.toString());
        return false;
    }
    QString address = url.toString();
    if (isMainFrame && !m_view->m_verbatim.isEmpty()) {
        // The page that sends the browser on is no navigation of the program's; the one
        // it starts is, and is reported with the text it was given.
        if (url.scheme() == QLatin1String("data"))
            return true;
        address = std::exchange(m_view->m_verbatim, QString());
        m_view->m_verbatimShown = address;
    }
    bool cancel = false;
    m_view->m_events.beforeNavigate(address, &cancel);
    return !cancel;
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                           int line, const QString &source)
{
    if (message.startsWith(m_token)) {
        // The page already cancelled it; the program's handler may run a fetch and page
        // scripts, which must not happen inside the engine's callback.
        QMetaObject::invokeMethod(
            m_view,
            [view = m_view, address = message.mid(m_token.size())] { view->reportCustomScheme(address); },
            Qt::QueuedConnection);
        return;
    }
    QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
}

EngineView::EngineView(QWidget *parent, const WebEngineEvents &events)
    : QWebEngineView(parent), m_events(events)
{
    const QString token = QStringLiteral("\x01sorvane-nav-%1:")
                              .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    m_page = new BrowserPage(this, token);
    QWebEngineScript script;
    script.setName(QStringLiteral("sorvane-navigation"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(navigationScript(token));
    m_page->scripts().insert(script);
    setPage(m_page);

    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            m_events.downloadBegin();
            return;
        }
        // The page that sends the browser on to a verbatim address ends in favour of that
        // address's own load.
        if (m_sendingOn && info.url().scheme() == QLatin1String("data"))
            return;
        m_sendingOn = false;
        if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus)
            qCWarning(lcEngine) << name() << "could not load" << info.url().toString() << info.errorString();
        m_events.downloadComplete();
        m_events.documentComplete(locationUrl());
    });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int p) {
        if (m_verbatim.isEmpty())
            m_events.progressChange(p, 100);
    });
}

void EngineView::reportCustomScheme(const QString &address)
{
    bool cancel = false;
    // Such an address is never loaded, whatever the handler decides.
    m_events.beforeNavigate(address + QLatin1Char('/'), &cancel);
}

void EngineView::navigate(const QString &address)
{
    if (address.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive)) {
        bool cancel = false;
        m_events.beforeNavigate(address, &cancel);
        if (cancel)
            return;
        QPointer<EngineView> self(this);
        m_page->runJavaScript(address.mid(int(qstrlen("javascript:"))), QWebEngineScript::MainWorld,
                              [self](const QVariant &) {
                                  if (self)
                                      self->m_events.downloadComplete();
                              });
        return;
    }
    QUrl url;
    if (address.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0)
        url = QUrl(QStringLiteral("about:blank"));
    else if (QDir::isAbsolutePath(QDir::fromNativeSeparators(address)) &&
             !address.contains(QLatin1String("://")))
        url = QUrl::fromLocalFile(QDir::fromNativeSeparators(address));
    else
        url = QUrl(address, QUrl::TolerantMode);
    if (!engineScheme(url.scheme())) {
        reportCustomScheme(address);
        return;
    }
    m_verbatim.clear();
    const QString scheme = url.scheme();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && qurlWouldRewrite(address)) {
        // The engine takes addresses only as QUrl; a page it loads can still send it on to
        // the address's own text, which it then sends as a browser would.
        m_verbatim = address;
        m_sendingOn = true;
        m_page->setHtml(verbatimPage(address));
        return;
    }
    m_page->load(url);
}

QString EngineView::locationUrl() const
{
    const QUrl url = m_page->url();
    if (!m_verbatimShown.isEmpty() && url == QUrl(m_verbatimShown, QUrl::TolerantMode))
        return m_verbatimShown;
    return url.toString();
}

std::optional<QVariant> EngineView::runAndWait(const QString &script)
{
    // The answer may come after we gave up waiting, so it must not write into this frame.
    struct Pending
    {
        QVariant value;
        bool done = false;
        QPointer<QEventLoop> loop;
    };
    auto pending = std::make_shared<Pending>();
    const auto run = [this, &script, pending] {
        m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [pending](const QVariant &value) {
            if (pending->done)
                return;
            pending->value = value;
            pending->done = true;
            if (pending->loop)
                pending->loop->quit();
        });
    };
    run();
    // The renderer answers within milliseconds, but on a display with OpenGL the first
    // request after a page has loaded is now and then never answered: such a request is
    // sent again (the statements asked here may run twice: they only read the page). The
    // overall limit only guards against a page torn down while we wait.
    constexpr int kAskAgainMs = 1000;
    constexpr int kLimitMs = 10000;
    for (int waited = 0; !pending->done && waited < kLimitMs; waited += kAskAgainMs) {
        if (waited > 0)
            run();
        QEventLoop loop;
        pending->loop = &loop;
        QTimer::singleShot(kAskAgainMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!pending->done)
        return std::nullopt;
    return pending->value;
}

QList<DomElement> EngineView::elements()
{
    QList<DomElement> rows;
    const std::optional<QVariant> count = runAndWait(elementsScript());
    if (!count) {
        qCWarning(lcEngine) << name() << "gave no element list for" << m_page->url().toString();
        return rows;
    }
    const qsizetype total = count->toLongLong();
    rows.reserve(total);
    for (qsizetype from = 0; from < total; from += kElementSlice) {
        const std::optional<QVariant> slice = runAndWait(elementSliceScript(from));
        if (!slice) {
            qCWarning(lcEngine) << name() << "gave only" << from << "of" << total << "elements";
            rows.clear();
            break;
        }
        for (const QVariant &row : slice->toList()) {
            const QVariantList f = row.toList();
            if (f.size() < 5)
                continue;
            rows.append(
                {f[0].toString(), f[1].toString(), f[2].toString(), f[3].toString(), f[4].toString()});
        }
    }
    m_page->runJavaScript(QStringLiteral("delete window.__sorvaneElements;"),
                          QWebEngineScript::ApplicationWorld);
    return rows;
}

} // namespace

} // namespace sorvane

extern "C" Q_DECL_EXPORT sorvane::WebEngineBackend *
sorvane_create_web_engine_backend(QWidget *parent, const sorvane::WebEngineEvents &events)
{
    sorvane::prepareEngine();
    return new sorvane::EngineView(parent, events);
}
