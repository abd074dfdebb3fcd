// The browser adapter against pages served on 127.0.0.1: navigation reports with the
// exact address text and cancel, custom schemes however a page leads to them, http
// addresses sent as their own text, "javascript:" statements and the element model.

#include "gui/platform/web_browser.h"

#include "support/qt_test_main.h"
#include "support/test_http_server.h"

#include <QFile>
#include <QSignalSpy>

#include <atomic>
#include <mutex>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Reads a fixture page from the browser fixture directory. A missing file gives an empty string,
// which initTestCase rejects.
std::string fixture(const char *name)
{
    QFile f(QStringLiteral(SORVANE_FIXTURES_DIR "/browser/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

} // namespace

class WebBrowserTest : public QObject
{
    Q_OBJECT

    std::mutex m_targetLock;
    std::string m_lastTarget; // the request target of the last "/LrcPP.asp", as it came
    TestHttpServer m_server;
    TestHttpServer m_otherOrigin; // the same pages from another origin
    // Counts requests for /other.html, so a canceled navigation can be shown to have sent nothing.
    // The handlers run on the servers' threads, hence this atomic and the mutex above.
    std::atomic<int> m_otherHits{0};

    // Builds an absolute address on the main server from its base plus the given path.
    QString url(const char *path) const
    {
        return QString::fromStdString(m_server.base()) + QLatin1String(path);
    }

    // The spy is made before Navigate so that a DocumentComplete emitted during the navigation is
    // not missed. Returns false if none comes within 20 seconds.
    static bool load(TWebBrowser &browser, const QString &address)
    {
        QSignalSpy done(&browser, &TWebBrowser::DocumentComplete);
        browser.Navigate(address);
        return done.wait(20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const std::string page = fixture("answer_page.html");
        const std::string list = fixture("id_list_page.html");
        QVERIFY(!page.empty() && !list.empty());
        m_server.server().Get("/page.html", [page](const httplib::Request &, httplib::Response &res) {
            res.set_content(page, "text/html; charset=utf-8");
        });
        m_server.server().Get("/list.html", [list](const httplib::Request &, httplib::Response &res) {
            res.set_content(list, "text/html; charset=utf-8");
        });
        m_server.server().Get("/other.html", [this](const httplib::Request &, httplib::Response &res) {
            ++m_otherHits;
            res.set_content("<html><body>other</body></html>", "text/html");
        });
        // The lock pairs with the read in httpAddressGoesOutAsItsOwnText. req.target is the raw
        // request target, so it shows exactly what the browser sent.
        m_server.server().Get("/LrcPP.asp", [this](const httplib::Request &req, httplib::Response &res) {
            const std::lock_guard<std::mutex> lock(m_targetLock);
            m_lastTarget = req.target;
            res.set_content("<html><body>answer</body></html>", "text/html");
        });
        // Both servers serve the frames fixtures, so a frame or link can come from either origin.
        for (TestHttpServer *server : {&m_server, &m_otherOrigin}) {
            // The pattern accepts only lower-case letters and underscores before .html, so the
            // captured name stays inside the frames directory.
            server->server().Get(R"(/frames/([a-z_]+\.html))",
                                 [this](const httplib::Request &req, httplib::Response &res) {
                                     std::string page = fixture(("frames/" + req.matches[1].str()).c_str());
                                     // Only the first {other} placeholder (7 characters) is
                                     // replaced, with the second server's base address. This lets
                                     // a page point a frame or link at the other origin.
                                     if (const auto at = page.find("{other}"); at != std::string::npos)
                                         page.replace(at, 7, m_otherOrigin.base());
                                     res.set_content(page, "text/html; charset=utf-8");
                                 });
        }
        QVERIFY(m_otherOrigin.start());
        QVERIFY(m_server.start());
    }

    // The list page leads to a qavot address by itself. The second half reaches a downlrc address
    // through a click made by a javascript: statement.
    void reportsCustomSchemesWithTheExactText()
    {
        TWebBrowser browser;
        browser.resize(400, 300);
        QStringList seen;
        connect(&browser, &TWebBrowser::BeforeNavigate2, this,
                [&seen](const QString &address, bool *) { seen.append(address); });
        QVERIFY(load(browser, url("/list.html")));
        // contains rather than equality, because the http load of the page itself is reported as
        // well.
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(QStringLiteral("qavot://1024||2048|/")), 10000);
        // The custom address is never loaded: the page stays.
        QCOMPARE(browser.LocationURL(), url("/list.html"));

        QVERIFY(load(browser, url("/page.html")));
        browser.Navigate(QStringLiteral("javascript:document.getElementById('retry').click();"));
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(QStringLiteral("downlrc://3/")), 10000);
        QCOMPARE(browser.LocationURL(), url("/page.html"));
    }

    // Every way a page can lead to a custom-scheme address reaches the handler once, with
    // the exact text the page wrote, and the page stays.
    void customSchemesThroughFramesAndLinks_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        // Only the last row needs a click; the others lead to their address while loading.
        QTest::addColumn<bool>("click"); // a user's click on the page's top left corner
        QTest::newRow("frame src") << "frame_src.html"
                                   << "qavot://11|22|/" << false;
        QTest::newRow("frameset") << "frameset.html"
                                  << "downlrc://4/" << false;
        QTest::newRow("frame made by a script") << "script_frame.html"
                                                << "qavot://33|44|/" << false;
        QTest::newRow("frame src changed") << "src_changed.html"
                                           << "downlrc://7/" << false;
        QTest::newRow("meta refresh") << "meta_refresh.html"
                                      << "qavot://88|99|/" << false;
        QTest::newRow("child frame sets top.location") << "child_sets_top.html"
                                                       << "qavot://55|66|/" << false;
        QTest::newRow("link in a child frame") << "child_link.html"
                                               << "downlrc://5/" << false;
        QTest::newRow("link of another origin's frame aimed at the top") << "other_origin_link.html"
                                                                         << "qavot://77|88|/" << true;
    }

    void customSchemesThroughFramesAndLinks()
    {
        QFETCH(QString, page);
        QFETCH(QString, expected);
        QFETCH(bool, click);
        TWebBrowser browser;
        browser.resize(400, 300);
        // The window is shown and exposed because the clicking row needs a drawn view.
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        QStringList custom;
        // Reports of http addresses are ignored, so the frame pages' own loads don't mix with the
        // custom addresses collected.
        connect(&browser, &TWebBrowser::BeforeNavigate2, this, [&custom](const QString &address, bool *) {
            if (!address.startsWith(QLatin1String("http")))
                custom.append(address);
        });
        const QString address = url("/frames/") + page;
        QVERIFY(load(browser, address));
        // The view takes clicks only once it has drawn the page, which it does not report:
        // click until the page answers.
        for (int i = 0; click && custom.isEmpty() && i < 50; ++i) {
            // The click goes to the engine view's focus proxy, the widget that takes its input.
            // (20,20) lies in the top left corner named by the data column.
            QTest::mouseClick(browser.engineView()->focusProxy(), Qt::LeftButton, {}, QPoint(20, 20));
            QTest::qWait(200);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!custom.isEmpty(), 10000);
        QTest::qWait(300); // nothing more comes
        // Exactly one entry, with the page's own text. A duplicate report of the same address
        // would fail here.
        QCOMPARE(custom, QStringList{expected});
        QCOMPARE(browser.LocationURL(), address);
    }

    // QUrl would send "|" as "%7C"; the address goes out as written, its escapes untouched,
    // and is reported with that text from the first report to the finished document.
    void httpAddressGoesOutAsItsOwnText()
    {
        TWebBrowser browser;
        QStringList seen;
        connect(&browser, &TWebBrowser::BeforeNavigate2, this,
                [&seen](const QString &address, bool *) { seen.append(address); });
        QSignalSpy begin(&browser, &TWebBrowser::DownloadBegin);
        QSignalSpy done(&browser, &TWebBrowser::DocumentComplete);
        // The address mixes percent escapes with bare pipes; both must reach the server unchanged.
        const QString address = url("/LrcPP.asp?lrckey=a%2Emp3||%C7%E7%CC%EC%2Emp3||");
        browser.Navigate(address);
        QVERIFY(done.wait(20000));
        {
            const std::lock_guard<std::mutex> lock(m_targetLock);
            // Read under the same lock the server handler writes with.
            QCOMPARE(QString::fromStdString(m_lastTarget),
                     QStringLiteral("/LrcPP.asp?lrckey=a%2Emp3||%C7%E7%CC%EC%2Emp3||"));
        }
        QCOMPARE(seen, QStringList{address});
        // One DownloadBegin and one DocumentComplete show that no second navigation with a
        // re-encoded form was started.
        QCOMPARE(begin.count(), 1);
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().at(0).toString(), address);
        QCOMPARE(browser.LocationURL(), address);
    }

    void cancelKeepsTheDocument()
    {
        TWebBrowser browser;
        // Switched off halfway, to show that the same navigation goes through once it is not
        // canceled.
        bool cancelOther = true;
        QStringList seen;
        connect(&browser, &TWebBrowser::BeforeNavigate2, this, [&](const QString &address, bool *cancel) {
            seen.append(address);
            // Setting *cancel stops the navigation before any request reaches the server, which
            // the zero hit count below confirms.
            if (cancelOther && address.contains(QLatin1String("other.html")))
                *cancel = true;
        });
        QVERIFY(load(browser, url("/page.html")));
        QCOMPARE(seen.first(), url("/page.html"));
        // Reset because the counter is shared by every test in this object.
        m_otherHits = 0;
        browser.Navigate(QStringLiteral("javascript:document.getElementById('other').click();"));
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(url("/other.html")), 10000);
        // Leaves time for a navigation that slipped through to change the location or reach the
        // server.
        QTest::qWait(300);
        QCOMPARE(browser.LocationURL(), url("/page.html"));
        QCOMPARE(m_otherHits.load(), 0);

        cancelOther = false;
        QSignalSpy done(&browser, &TWebBrowser::DocumentComplete);
        browser.Navigate(QStringLiteral("javascript:document.getElementById('other').click();"));
        QVERIFY(done.wait(20000));
        // The last completion must be the one for other.html, and the server must have been asked
        // exactly once.
        QCOMPARE(done.last().at(0).toString(), url("/other.html"));
        QCOMPARE(m_otherHits.load(), 1);
    }

    void javascriptStatementRunsInTheShownDocument()
    {
        TWebBrowser browser;
        QVERIFY(load(browser, url("/page.html")));
        QStringList seen;
        connect(&browser, &TWebBrowser::BeforeNavigate2, this,
                [&seen](const QString &address, bool *) { seen.append(address); });
        QSignalSpy complete(&browser, &TWebBrowser::DownloadComplete);
        // The statement rewrites a table cell and then calls document.clear(), which does nothing
        // under the HTML standard, so the rewritten cell is still there to read.
        const QString statement = QStringLiteral("javascript:document.all.reitem0.innerHTML=\"<font "
                                                 "color=#ff0000>×</font><a href=downlrc://0>手动</a>\";"
                                                 "document.clear();");
        browser.Navigate(statement);
        // Completion of the statement is awaited through DownloadComplete.
        QVERIFY(complete.wait(10000));
        // The statement itself is reported once as the navigation address, unchanged, and the
        // location stays on the page.
        QCOMPARE(seen, QStringList{statement});
        QCOMPARE(browser.LocationURL(), url("/page.html"));
        const QList<DomElement> elements = browser.Elements();
        const auto cell = std::find_if(elements.begin(), elements.end(),
                                       [](const DomElement &e) { return e.id == QLatin1String("reitem0"); });
        QVERIFY(cell != elements.end());
        // innerText joins the texts of the font element and the link, with the markup dropped.
        QCOMPARE(cell->innerText, QStringLiteral("×手动"));
    }

    void elementModelInDocumentOrder()
    {
        TWebBrowser browser;
        QSignalSpy begin(&browser, &TWebBrowser::DownloadBegin);
        QSignalSpy progress(&browser, &TWebBrowser::ProgressChange);
        QVERIFY(load(browser, url("/page.html")));
        QVERIFY(begin.count() >= 1);
        QVERIFY(!progress.isEmpty());
        // The final progress report carries 100 as both of its arguments.
        QCOMPARE(progress.last().at(0).toInt(), 100);
        QCOMPARE(progress.last().at(1).toInt(), 100);

        const QList<DomElement> e = browser.Elements();
        QStringList tags;
        for (const DomElement &el : e)
            tags.append(el.tagName);
        // Elements lists every element in document order, with upper-case tag names.
        QCOMPARE(tags, (QStringList{QStringLiteral("HTML"), QStringLiteral("HEAD"), QStringLiteral("TITLE"),
                                    QStringLiteral("BODY"), QStringLiteral("DIV"), QStringLiteral("TABLE"),
                                    QStringLiteral("TBODY"), QStringLiteral("TR"), QStringLiteral("TD"),
                                    QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A")}));
        // Index 4 is the DIV in the list above; it has no href, so an empty string is expected.
        QCOMPARE(e[4].id, QStringLiteral("okhtml"));
        QCOMPARE(e[4].title, QStringLiteral("marker"));
        QCOMPARE(e[4].innerText, QStringLiteral("Rows"));
        QCOMPARE(e[4].href, QString());
        // The link at index 9 keeps its custom-scheme href as written. Those at 10 and 11 are
        // absolute addresses on the test server, and index 11 is a relative link resolved against
        // the page.
        QCOMPARE(e[9].href, QStringLiteral("downlrc://3"));
        QCOMPARE(e[10].href, url("/other.html"));
        QCOMPARE(e[11].href, url("/sub/page.html"));
        QCOMPARE(e[11].title, QStringLiteral("relative"));
        QCOMPARE(e[11].innerText, QStringLiteral("相对"));

        // Loading about:blank checks that a non-http address completes and is reported verbatim.
        QVERIFY(load(browser, QStringLiteral("about:blank")));
        QCOMPARE(browser.LocationURL(), QStringLiteral("about:blank"));
    }
};

SORVANE_QTEST_MAIN(WebBrowserTest)
#include "web_browser_test.moc"
