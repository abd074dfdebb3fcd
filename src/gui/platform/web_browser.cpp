#include "gui/platform/web_browser.h"

#include "core/util/log_categories.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <optional>

#include <memory>

namespace sorvane {

namespace {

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
// "downlrc://3" as an IPv4 address. The page itself still sees the exact text: a script
// injected before any of the page's own listens to the Navigation API, cancels every
// navigation to a scheme the engine does not handle and passes the text on through a
// console message marked with a per-process token, which page scripts, running in
// another world, cannot read.
QString navigationScript(const QString &token)
{
    return QStringLiteral(R"JS(
(function () {
  if (!window.navigation || window.__sorvaneNav) return;
  window.__sorvaneNav = true;
  var handled = %1;
  navigation.addEventListener('navigate', function (e) {
    var u = e.destination && e.destination.url;
    if (typeof u !== 'string') return;
    var m = /^([A-Za-z][A-Za-z0-9+.\-]*):/.exec(u);
    if (!m || handled.indexOf(m[1].toLowerCase()) >= 0) return;
    e.preventDefault();
    console.log('%2' + u);
  });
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

} // namespace

class BrowserPage : public QWebEnginePage
{
public:
    BrowserPage(TWebBrowser *browser, const QString &token)
        : QWebEnginePage(browser), m_browser(browser), m_token(token)
    {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (!engineScheme(url.scheme())) {
            // Reached only where the page script could not see the navigation first.
            m_browser->reportCustomScheme(url.toString());
            return false;
        }
        bool cancel = false;
        Q_EMIT m_browser->BeforeNavigate2(url.toString(), &cancel);
        return !cancel;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override
    {
        if (message.startsWith(m_token)) {
            // The page already cancelled it; the program's handler may run a fetch and
            // page scripts, which must not happen inside the engine's callback.
            QMetaObject::invokeMethod(
                m_browser,
                [browser = m_browser, address = message.mid(m_token.size())] {
                    browser->reportCustomScheme(address);
                },
                Qt::QueuedConnection);
            return;
        }
        QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }

    QWebEnginePage *createWindow(WebWindowType) override
    {
        // Pages of this program never open windows of their own.
        return nullptr;
    }

private:
    TWebBrowser *m_browser;
    QString m_token;
};

TWebBrowser::TWebBrowser(QWidget *parent) : QWebEngineView(parent)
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

    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { Q_EMIT DownloadBegin(); });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int p) { Q_EMIT ProgressChange(p, 100); });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok)
            qCWarning(lcBrowser) << objectName() << "could not load" << m_page->requestedUrl().toString();
        Q_EMIT DownloadComplete();
        Q_EMIT DocumentComplete(m_page->url().toString());
    });
}

void TWebBrowser::reportCustomScheme(const QString &address)
{
    bool cancel = false;
    // Such an address is never loaded, whatever the handler decides.
    Q_EMIT BeforeNavigate2(address + QLatin1Char('/'), &cancel);
}

void TWebBrowser::Navigate(const QString &address)
{
    if (address.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive)) {
        bool cancel = false;
        Q_EMIT BeforeNavigate2(address, &cancel);
        if (cancel)
            return;
        QPointer<TWebBrowser> self(this);
        m_page->runJavaScript(address.mid(int(qstrlen("javascript:"))), QWebEngineScript::MainWorld,
                              [self](const QVariant &) {
                                  if (self)
                                      Q_EMIT self->DownloadComplete();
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
    m_page->load(url);
}

QString TWebBrowser::LocationURL() const
{
    return m_page->url().toString();
}

std::optional<QVariant> TWebBrowser::runAndWait(const QString &script)
{
    // The answer may come after we gave up waiting, so it must not write into this frame.
    struct Pending
    {
        QVariant value;
        bool done = false;
        QPointer<QEventLoop> loop;
    };
    auto pending = std::make_shared<Pending>();
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [pending](const QVariant &value) {
        pending->value = value;
        pending->done = true;
        if (pending->loop)
            pending->loop->quit();
    });
    if (!pending->done) {
        QEventLoop loop;
        pending->loop = &loop;
        // The renderer answers within milliseconds; the limit only guards against a page
        // torn down while we wait.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!pending->done)
        return std::nullopt;
    return pending->value;
}

QList<DomElement> TWebBrowser::Elements()
{
    QList<DomElement> rows;
    const std::optional<QVariant> count = runAndWait(elementsScript());
    if (!count) {
        qCWarning(lcBrowser) << objectName() << "gave no element list for" << m_page->url().toString();
        return rows;
    }
    const qsizetype total = count->toLongLong();
    rows.reserve(total);
    for (qsizetype from = 0; from < total; from += kElementSlice) {
        const std::optional<QVariant> slice = runAndWait(elementSliceScript(from));
        if (!slice) {
            qCWarning(lcBrowser) << objectName() << "gave only" << from << "of" << total << "elements";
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

} // namespace sorvane
