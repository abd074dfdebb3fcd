// A search through the real window, offscreen, for each of the three engines against a
// result page of about 20,000 elements served on 127.0.0.1, set against the floor: one
// bare page script that returns the same element tuples, and their conversion into
// structs. Also the longest time the window could not handle its events while it read.

#include "core/search/result_page.h"
#include "core/search/search_engines.h"
#include "core/settings/settings.h"
#include "core/util/encoding.h"
#include "gui/platform/dialogs.h"
#include "gui/platform/shell.h"
#include "gui/platform/web_browser.h"
#include "gui/search/result_list_model.h"
#include "gui/search/search_view.h"
#include "gui/shell/app_init.h"
#include "gui/shell/main_window.h"

#include <httplib.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

using namespace sorvane;

namespace {

// Four elements a song, plus the page's frame: about 20,000 elements a page.
constexpr int kSongs = 5000;
// Every figure is the best of kRounds rounds, except freezes, which keep the worst.
constexpr int kRounds = 3;
// Ample for a page on 127.0.0.1; only a broken page or renderer waits this long.
constexpr int kWaitMs = 60000;

// The window must never show a box here: nobody would answer it.
class SilentDialogs : public Dialogs
{
public:
    // Each message is printed to stderr rather than shown. askYesNo answers no, and the file and
    // folder choosers return nothing, as if cancelled.
    void showMessage(QWidget *, const QString &text) override { report(text); }
    void showError(QWidget *, const QString &text) override { report(text); }
    bool askYesNo(QWidget *, const QString &text) override
    {
        report(text);
        return false;
    }
    QStringList getOpenFileNames(QWidget *, const OpenFileOptions &) override { return {}; }
    std::optional<QString> selectDirectory(QWidget *, const QString &, const QString &) override
    {
        return std::nullopt;
    }

private:
    static void report(const QString &text) { std::fprintf(stderr, "dialog: %s\n", qPrintable(text)); }
};

// Opening an address does nothing, so no outside program is started.
class NoShell : public Shell
{
public:
    void open(const QString &) override {}
};

// find returns root's child of type T with that object name. If there is none, it aborts the run
// through qFatal, so a renamed widget stops the benchmark instead of producing figures.
template <typename T> T *find(const QObject *root, const char *name)
{
    T *found = root->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("the window has no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// The longest stretch between two ticks of a 1 ms timer: how long the window's event
// loop was kept from running.
class FreezeWatch
{
public:
    // A 1 ms precise timer calls tick on every timeout. Each tick records the gap since the last
    // one, so a single long handler shows up as one long gap.
    FreezeWatch()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }
    // start must come before stop, since ticks measure against m_clock, and it resets the last
    // tick and the worst gap to zero.
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_worst = 0;
        m_timer.start();
    }
    // The final tick counts the time from the last timeout up to now, so a freeze still running
    // when stop is called is included.
    qint64 stop()
    {
        tick();
        m_timer.stop();
        return m_worst;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        // For example, ticks at 1, 2 and 45 ms give a worst of 43 ms.
        m_worst = std::max(m_worst, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// ------------------------------------------------------------------ the engines' pages

struct Song
{
    QString name, singer, album, address;
};

// Each name joins two of the twelve words: word is i mod 12 and other is (i / 12) mod 12, so song
// 13 uses word 1 twice. Singers repeat every 97 songs, albums every 211, and the address type
// cycles through three in turn.
QList<Song> makeSongs(const QString &host)
{
    static const char16_t *const kWords[] = {u"月光", u"海边", u"童年", u"离别", u"春天", u"晴天",
                                             u"远方", u"故乡", u"星空", u"梦里", u"雨夜", u"青春"};
    static const char *const kTypes[] = {"mp3", "wma", "rm"};
    constexpr int kWordCount = int(std::size(kWords));
    QList<Song> songs;
    songs.reserve(kSongs);
    for (int i = 0; i < kSongs; ++i) {
        const QString word = QString::fromUtf16(kWords[i % kWordCount]);
        const QString other = QString::fromUtf16(kWords[(i / kWordCount) % kWordCount]);
        songs.append(
            {word + other + QStringLiteral("的歌%1").arg(i), QStringLiteral("歌手%1").arg(i % 97),
             other + QStringLiteral("专辑%1").arg(i % 211),
             QStringLiteral("http://%1/music/%2.%3").arg(host).arg(i).arg(QLatin1String(kTypes[i % 3]))});
    }
    return songs;
}

// Every generated page starts with this head: a charset declaration, the title and a search form.
QString pageHead(const QString &title)
{
    // The engines declared GB2312 and sent GBK; a browser reads both as GBK.
    return QStringLiteral("<!DOCTYPE html><html><head>"
                          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                          "<title>%1</title></head><body>"
                          "<div id=\"head\"><form name=\"f\" action=\"\"><input name=\"word\" value=\"\">"
                          "<input type=\"submit\" value=\"搜索\"></form></div>\n")
        .arg(title);
}

// Builds one table row per song, with the link text joining name, singer and album by " - ". The
// whole page is converted to GB18030 bytes at the end.
QByteArray baiduPage(const QList<Song> &songs)
{
    QString html = pageHead(QStringLiteral("百度MP3搜索")) + QStringLiteral("<table id=\"songs\"><tbody>\n");
    for (const Song &s : songs) {
        html +=
            QStringLiteral("<tr><td><a href=\"%1\" title=\"请点击左键！来源网址：%1 请参照百度权利声明使用\" "
                           "target=\"_blank\">%2 - %3 - %4</a></td><td>3.2 M</td></tr>\n")
                .arg(s.address, s.name, s.singer, s.album);
    }
    return EncodeGb18030(html + QStringLiteral("</tbody></table></body></html>\n"));
}

// Builds one div per song: the song link, then links for album and singer.
QByteArray yisouPage(const QList<Song> &songs)
{
    QString html = pageHead(QStringLiteral("一搜音乐"));
    for (const Song &s : songs) {
        html += QStringLiteral(
                    "<div class=\"r\"><a href=\"%1\" title=\"来源网址：%1 请注意：此内容可能受到版权保护\" "
                    "target=\"_blank\">%2</a> <a href=\"search.html?p=%3&amp;t=album\">%3</a> "
                    "<a href=\"search.html?p=%4&amp;t=singer\">%4</a></div>\n")
                    .arg(s.address, s.name, s.album, s.singer);
    }
    return EncodeGb18030(html + QStringLiteral("</body></html>\n"));
}

// Builds one list item per song. The song link keeps only the address's path, so song 2 links to
// /music/2.rm.
QByteArray tomPage(const QList<Song> &songs)
{
    QString html = pageHead(QStringLiteral("TOM音乐搜索")) + QStringLiteral("<ul id=\"songs\">\n");
    for (const Song &s : songs) {
        html += QStringLiteral("<li><a href=\"%1\" target=\"_blank\">%2</a> "
                               "<a href=\"/searchmp3.php?singer=%3\">%3</a> "
                               "<a href=\"/searchmp3.php?special=%4\">%4</a></li>\n")
                    .arg(QUrl(s.address).path(), s.name, s.singer, s.album);
    }
    return EncodeGb18030(html + QStringLiteral("</ul></body></html>\n"));
}

// ------------------------------------------------------------------ the floor

QString floorScript()
{
    // For every element of the document, the script returns its tag name, id, title attribute,
    // href when it is a string, and inner text: the five fields each DomElement gets in
    // measureFloor.
    return QStringLiteral(R"JS(
(function () {
  var all = document.all, out = new Array(all.length);
  for (var i = 0; i < all.length; i++) {
    var e = all[i];
    out[i] = [e.tagName, e.id, e.getAttribute('title') || '', typeof e.href === 'string' ? e.href : '',
              e.innerText || ''];
  }
  return out;
})();
)JS");
}

struct FloorResult
{
    qint64 ns = -1;
    qint64 freezeNs = 0;
    qsizetype elements = 0;
};

// Runs the bare script once and converts its rows to DomElement. It returns the time until the
// conversion ends, the longest event-loop stall meanwhile, and the element count. ns stays -1 if
// no answer comes within kWaitMs.
FloorResult measureFloor(QWebEnginePage *page)
{
    // An answer after the wait gave up must find somewhere to go.
    struct Pending
    {
        QList<DomElement> elements;
        qint64 ns = -1;
        QPointer<QEventLoop> loop;
    };
    // The callback holds pending through a shared pointer, so a late answer still writes into live
    // memory. By then the QPointer loop is null, so nothing is quit.
    auto pending = std::make_shared<Pending>();
    FreezeWatch watch;
    QElapsedTimer t;
    watch.start();
    t.start();
    page->runJavaScript(
        floorScript(), QWebEngineScript::ApplicationWorld, [pending, t](const QVariant &value) {
            const QVariantList rows = value.toList();
            pending->elements.reserve(rows.size());
            for (const QVariant &row : rows) {
                const QVariantList f = row.toList();
                pending->elements.append({f.value(0).toString(), f.value(1).toString(), f.value(2).toString(),
                                          f.value(3).toString(), f.value(4).toString()});
            }
            pending->ns = t.nsecsElapsed();
            if (pending->loop)
                pending->loop->quit();
        });
    // A loop is needed only if the answer is not already in. It runs until the answer arrives or
    // kWaitMs passes, whichever comes first.
    if (pending->ns < 0) {
        QEventLoop loop;
        pending->loop = &loop;
        QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return {pending->ns, watch.stop(), pending->elements.size()};
}

// ------------------------------------------------------------------ one engine

struct Figures
{
    qsizetype elements = 0;
    int rows = -1;    // the fewest of any round
    int stepRows = 0; // of the last round
    qint64 readNs = -1, floorNs = -1, freezeNs = 0;
    // The floor on the same page loaded afresh in a browser of its own: the first script
    // on a page also pays for its first layout, which the read pays and the floor on the
    // page already read does not.
    qint64 coldFloorNs = -1;
    // The read step by step: the element list, the engine's rule, the batched inserts.
    qint64 elementsNs = -1, ruleNs = -1, insertNs = -1, stepNs = -1, stepFreezeNs = 0;
    qint64 floorFreezeNs = 0;
};

// A negative argument means no time yet: best(-1, 7) is 7 and best(5, 7) is 5.
qint64 best(qint64 a, qint64 b)
{
    return a < 0 ? b : b < 0 ? a : std::min(a, b);
}

// The view's read, its steps called one by one from here on the page just read: where
// a read's time goes.
void readStepByStep(TForm1 &form, TWebBrowser *browser, const QString &engine, Figures &out)
{
    // The result list and its model are looked up by name; a list that is not a ResultListModel
    // aborts the run.
    auto *list = find<QTableView>(&form, "list_find");
    auto *model = qobject_cast<ResultListModel *>(list->model());
    if (!model)
        qFatal("list_find does not show a result list");
    // Clearing first makes the row count afterwards belong to this read alone.
    model->clear();
    FreezeWatch watch;
    QElapsedTimer total, step;
    watch.start();
    total.start();
    step.start();
    const QList<DomElement> elements = browser->Elements();
    const qint64 elementsNs = step.nsecsElapsed();
    step.restart();
    // Uses the same engine rule and form.Hosts as the view's own read.
    const QList<ResultRow> rows = ReadResultPage(engine, elements, form.Hosts);
    const qint64 ruleNs = step.nsecsElapsed();
    step.restart();
    // Rows go in batches of SearchView::kRowBatch, with events handled after each batch. The
    // freeze therefore reflects the longest batch, not the whole insert, and 5000 rows take 5000 /
    // kRowBatch batches, rounded up.
    for (qsizetype i = 0; i < rows.size(); i += SearchView::kRowBatch) {
        model->appendRows(rows.mid(i, SearchView::kRowBatch));
        QCoreApplication::processEvents();
    }
    // The address column width is set inside the timed insert step, so sizing it counts as part of
    // inserting.
    list->setColumnWidth(ResultListModel::ColUrl, AddressColumnWidth(model->rows()));
    const qint64 insertNs = step.nsecsElapsed();
    const qint64 stepNs = total.nsecsElapsed();
    out.stepFreezeNs = std::max(out.stepFreezeNs, watch.stop());
    out.stepRows = model->rowCount();
    // stepRows and the step freeze are kept even then; only the times are dropped.
    if (elements.size() != out.elements)
        return; // a page that changed under the read is no figure
    out.elementsNs = best(out.elementsNs, elementsNs);
    out.ruleNs = best(out.ruleNs, ruleNs);
    out.insertNs = best(out.insertNs, insertNs);
    out.stepNs = best(out.stepNs, stepNs);
}

// Reaches the QWebEnginePage behind a TWebBrowser, so the script runs on the very page that
// browser shows.
QWebEnginePage *enginePage(TWebBrowser *browser)
{
    return qobject_cast<QWebEngineView *>(browser->engineView())->page();
}

// Loads address into the separate browser and measures the floor once DocumentComplete fires.
// Without that signal within kWaitMs, it returns a FloorResult whose ns is -1.
FloorResult measureColdFloor(TWebBrowser *fresh, const QString &address)
{
    QEventLoop loop;
    bool loaded = false;
    const auto done = QObject::connect(fresh, &TWebBrowser::DocumentComplete, &loop, [&] {
        loaded = true;
        loop.quit();
    });
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    fresh->Navigate(address);
    loop.exec();
    // Disconnecting keeps a later DocumentComplete from touching loop and loaded after they are
    // gone.
    QObject::disconnect(done);
    return loaded ? measureFloor(enginePage(fresh)) : FloorResult{};
}

// Runs the given number of searches by triggering the engine's menu action and times each from
// resultPageStarted to resultPageRead. Each round also takes the floor on the page just read, the
// floor on a fresh load, and the step-by-step read, all folded into out. Returns false if a page
// is not read, or gives no answer to the script, within kWaitMs.
bool measureEngine(TForm1 &form, TWebBrowser *fresh, QAction *item, const QString &engine, int rounds,
                   Figures &out)
{
    SearchView *view = form.search();
    for (int round = 0; round < rounds; ++round) {
        FreezeWatch watch;
        QElapsedTimer clock;
        qint64 readNs = -1, freezeNs = 0;
        int rows = -1;
        QEventLoop loop;
        // Timing starts at resultPageStarted rather than at the trigger, so the time before the
        // view begins its read is left out.
        const auto started = QObject::connect(view, &SearchView::resultPageStarted, &loop, [&] {
            watch.start();
            clock.start();
        });
        const auto read = QObject::connect(view, &SearchView::resultPageRead, &loop, [&](int n) {
            readNs = clock.nsecsElapsed();
            freezeNs = watch.stop();
            rows = n;
            loop.quit();
        });
        // The single shot bounds the wait; if it fires first, readNs stays -1 and the engine
        // fails.
        QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
        item->trigger();
        loop.exec();
        QObject::disconnect(started);
        QObject::disconnect(read);
        if (readNs < 0) {
            std::fprintf(stderr, "%s: the result page was not read within %d ms\n", qPrintable(engine),
                         kWaitMs);
            return false;
        }
        // The view makes its browser with the first search.
        auto *browser = find<TWebBrowser>(&form, "WebBrowser2");
        // The warm floor runs on the page the view has just read, in the same browser.
        const FloorResult floor = measureFloor(enginePage(browser));
        if (floor.ns < 0) {
            std::fprintf(stderr, "%s: the page gave no answer to the bare script\n", qPrintable(engine));
            return false;
        }
        // The cold floor loads the address the window's browser ended on. A cold floor that fails
        // leaves coldFloorNs unchanged, because best ignores -1.
        const FloorResult cold = measureColdFloor(fresh, browser->LocationURL());
        out.elements = floor.elements;
        // rows keeps the fewest of any round, so one short round is enough to show missing songs.
        out.rows = out.rows < 0 ? rows : std::min(out.rows, rows);
        out.coldFloorNs = best(out.coldFloorNs, cold.ns);
        out.readNs = best(out.readNs, readNs);
        out.floorNs = best(out.floorNs, floor.ns);
        // "Never frozen" is about the worst round, not the best.
        out.freezeNs = std::max(out.freezeNs, freezeNs);
        out.floorFreezeNs = std::max(out.floorFreezeNs, floor.freezeNs);
        // Runs after the timed read, on the same page, so the steps see the elements the view just
        // read.
        readStepByStep(form, browser, engine, out);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Both defaults give way to values already in the environment. Offscreen runs without a
    // display, and the flags turn off the renderer's GPU and background network use.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking");
    PrepareProcess();
    QApplication app(argc, argv);
    InitApplication(app);

    httplib::Server server;
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    const QString host = QStringLiteral("127.0.0.1:%1").arg(port);
    const QList<Song> songs = makeSongs(host);
    const std::string pages[] = {baiduPage(songs).toStdString(), yisouPage(songs).toStdString(),
                                 tomPage(songs).toStdString()};
    // serve returns a handler that holds a reference to one page string; pages lives until main
    // returns, after the server has stopped.
    const auto serve = [](const std::string &page) {
        return [&page](const httplib::Request &, httplib::Response &res) {
            // Every round loads the page afresh, as a new search does.
            res.set_header("Cache-Control", "no-store");
            res.set_content(page, "text/html; charset=GBK");
        };
    };
    // Each engine's search path serves its own page, and /index2.htm serves a small start page.
    server.Get("/m", serve(pages[0]));
    server.Get("/search.html", serve(pages[1]));
    server.Get("/searchmp3.php", serve(pages[2]));
    server.Get("/index2.htm", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html><body>start</body></html>", "text/html");
    });
    std::thread listener([&server] { server.listen_after_bind(); });
    // The wait gives up after 1000 tries of 5 ms, about 5 s.
    for (int i = 0; i < 1000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    int status = 0;
    // do … while (false) lets any failure break out to the shared server shutdown below.
    do {
        // Every host the window knows points here from its first start on.
        QTemporaryDir programDir;
        QDir().mkpath(programDir.filePath(QStringLiteral("data")));
        // The settings file is written before the window is made, in GB18030 with CRLF line ends,
        // so every listed Host_ key points at this server.
        QFile ini(programDir.filePath(QStringLiteral("data/")) + kSettingsFileName);
        if (ini.open(QIODevice::WriteOnly)) {
            QString text = QLatin1Char('[') + kSettingsSection + QStringLiteral("]\r\n");
            for (const char *key : {"Host_Maker", "Host_Lrc", "Host_Baidu", "Host_Yisou", "Host_Tom"})
                text += QLatin1String(key) + QLatin1Char('=') + host + QStringLiteral("\r\n");
            ini.write(EncodeGb18030(text));
            ini.close();
        }
        TForm1 form(FormEnvironment{programDir.path() + QStringLiteral("/"),
                                    std::make_shared<SilentDialogs>(),
                                    std::make_shared<NoShell>(),
                                    {}});
        form.show();
        // The search hosts are set again on the live form and passed to the search view, so every
        // search goes to this server.
        form.Hosts.Host_Baidu = form.Hosts.Host_Yisou = form.Hosts.Host_Tom = host;
        form.search()->InitSearchEngines(form.Hosts);
        form.SwitchView(2);
        form.resize(900, 700);
        QCoreApplication::processEvents();
        // The key is fixed; the served pages ignore it and always list all kSongs songs.
        find<QLineEdit>(&form, "txt_key")->setText(QStringLiteral("周杰伦 晴天"));
        // Placed as the window places its hidden browser: shown, but outside the view.
        QWidget side;
        side.resize(900, 700);
        side.show();
        auto *fresh = new TWebBrowser(&side);
        fresh->setGeometry(-1000, -1000, 100, 100);
        fresh->lower();

        const struct
        {
            const QString *engine;
            const char *item;
        } engines[] = {{&engine::kBaidu, "pr_1"}, {&engine::kYisou, "pr_0"}, {&engine::kTom, "pr_2"}};

        // The first page starts the renderer; that belongs to no engine.
        Figures warmUp;
        // The warm-up figures are thrown away; only whether the warm-up succeeded matters.
        if (!measureEngine(form, fresh, find<QAction>(&form, "pr_1"), engine::kBaidu, 1, warmUp))
            status = 1;

        QList<std::pair<QString, Figures>> results;
        for (const auto &[engine, item] : engines) {
            Figures f;
            // status already at 1 after a failed warm-up stops the loop before any engine runs,
            // and any engine's failure stops it too.
            if (status != 0 || !measureEngine(form, fresh, find<QAction>(&form, item), *engine, kRounds, f)) {
                status = 1;
                break;
            }
            results.append({*engine, f});
        }
        form.hide();
        if (status != 0)
            break;

        const auto ms = [](qint64 ns) { return ns / 1e6; };
        std::printf("a search through the window, offscreen, %d songs a page; best of %d rounds, freezes the "
                    "worst round\n",
                    kSongs, kRounds);
        std::printf("  %-6s %8s %10s %9s %9s %7s %10s %14s %10s\n", "engine", "elements", "rows", "read ms",
                    "floor ms", "ratio", "freeze ms", "cold floor ms", "read/cold");
        double worstRatio = 0, worstFreeze = 0;
        bool allRows = true;
        for (const auto &[engine, f] : results) {
            // ratio is read time over warm floor. For example, 300 ms against 150 ms gives 2.00,
            // which still meets the 2x mark.
            const double ratio = double(f.readNs) / double(f.floorNs);
            worstRatio = std::max(worstRatio, ratio);
            worstFreeze = std::max(worstFreeze, ms(f.freezeNs));
            // allRows requires each engine's fewest rows in any round to equal kSongs.
            allRows = allRows && f.rows == kSongs;
            std::printf("  %-6s %8lld %5d/%-4d %9.1f %9.1f %7.2f %10.1f %14.1f %10.2f\n", qPrintable(engine),
                        static_cast<long long>(f.elements), f.rows, kSongs, ms(f.readNs), ms(f.floorNs),
                        ratio, ms(f.freezeNs), ms(f.coldFloorNs), double(f.readNs) / double(f.coldFloorNs));
        }
        std::printf(
            "verdict: %s; read within 2x the floor: %s (worst %.2fx); never frozen more than 50 ms: %s "
            "(worst %.1f ms)\n",
            allRows ? "every song listed" : "SONGS MISSING from the list",
            allRows && worstRatio <= 2.0 ? "met" : "NOT met", worstRatio,
            worstFreeze <= 50.0 ? "met" : "NOT met", worstFreeze);

        // Where a read's time goes; the floor's own freeze is what one answer holding the
        // whole page costs the window, whoever asks.
        std::printf("the read's steps called one by one on the page just read (best; freezes the worst):\n");
        std::printf("  %-6s %11s %8s %10s %8s %10s %16s\n", "engine", "Elements ms", "rule ms", "inserts ms",
                    "sum ms", "freeze ms", "floor freeze ms");
        for (const auto &[engine, f] : results) {
            std::printf("  %-6s %11.1f %8.1f %10.1f %8.1f %10.1f %16.1f\n", qPrintable(engine),
                        ms(f.elementsNs), ms(f.ruleNs), ms(f.insertNs), ms(f.stepNs), ms(f.stepFreezeNs),
                        ms(f.floorFreezeNs));
            // The step-by-step read must also find every song, or status becomes 1.
            if (f.stepRows != kSongs) {
                std::fprintf(stderr, "%s: the rule found %d of %d songs on the generated page\n",
                             qPrintable(engine), f.stepRows, kSongs);
                status = 1;
            }
        }
        // Missing rows in the timed reads set status to 2, even if the step check set 1.
        if (!allRows)
            status = 2;
    } while (false);
    // Stopping the server ends listen_after_bind so the listener thread can be joined.
    server.stop();
    listener.join();
    return status;
}
