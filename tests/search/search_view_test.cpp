// Song search as a user meets it: the real window offscreen, the hidden browser loading
// result pages from the bundled service (or a page server of the test's own) on
// 127.0.0.1, and the result list with its copy commands.

#include "core/download/task_row.h"
#include "core/util/encoding.h"
#include "gui/download/task_list_view_model.h"
#include "gui/download/task_panel.h"
#include "gui/platform/clipboard.h"
#include "gui/platform/web_browser.h"
#include "gui/search/result_list_model.h"
#include "gui/search/search_view.h"
#include "gui/shell/main_window.h"
#include "music_library.h"
#include "music_service.h"

#include "support/files.h"
#include "support/form_lookup.h"
#include "support/qt_test_main.h"
#include "support/recording_adapters.h"
#include "support/test_http_server.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// A clipboard that takes nothing, as one held by another program.
class RefusingClipboard : public Clipboard
{
public:
    // Returning false reports that the text was not taken, which the form must show to the user.
    bool setText(const QString &) override { return false; }
};

} // namespace

// Runs a music library and its service over a temporary folder of small files, served on a local
// port. Each test builds a fresh window whose three engines all point at that port.
class SearchViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_music;
    std::unique_ptr<lyricsd::MusicLibrary> m_library;
    // Members are destroyed in reverse order, so the service goes before the library it was built
    // over.
    std::unique_ptr<lyricsd::MusicService> m_service;
    TestHttpServer m_server;
    // The server's logger runs on the server's threads while the test reads the list, so both
    // sides take this lock.
    QMutex m_mutex;
    QStringList m_requests; // path and query of every search request the service saw

    // One offscreen main window per test, with its own temporary program folder.
    struct Window
    {
        QTemporaryDir programDir;
        std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
        std::unique_ptr<TForm1> form;

        // The hosts and default engine are set after construction. The engine list is then rebuilt
        // from those hosts, so that search addresses reach the test server.
        Window(const QString &host, const QString &engine, std::shared_ptr<Clipboard> clipboard = nullptr)
        {
            form = std::make_unique<TForm1>(FormEnvironment{programDir.path() + QStringLiteral("/"), dialogs,
                                                            std::make_shared<RecordingShell>(), clipboard});
            form->show();
            // Only warned about, so a slow or headless display does not stop the test by itself.
            if (!QTest::qWaitForWindowExposed(form.get()))
                qWarning("window not exposed");
            form->Hosts.Host_Baidu = form->Hosts.Host_Yisou = form->Hosts.Host_Tom = host;
            form->Settings.Song_DownServer = engine;
            form->search()->InitSearchEngines(form->Hosts);
            form->SwitchView(2);
        }
        // Hidden before the unique_ptr destroys the form.
        ~Window() { form->hide(); }

        QTableView *list() const { return Find<QTableView>(form.get(), "list_find"); }
        const ResultListModel &rows() const { return form->search()->Results(); }
        // Types the key and presses Enter in the key box; true when a page was read.
        bool search(const QString &key)
        {
            // The spy exists before Enter is pressed, so a page read at once is not missed.
            QSignalSpy read(form->search(), &SearchView::resultPageRead);
            auto *edit = Find<QLineEdit>(form.get(), "txt_key");
            edit->setText(key);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Return);
            return read.wait(20000);
        }
        // Triggers a menu action by object name and waits up to 20 seconds for a result page.
        // Returns false on timeout.
        bool turn(const char *item)
        {
            QSignalSpy read(form->search(), &SearchView::resultPageRead);
            Find<QAction>(form.get(), item)->trigger();
            return read.wait(20000);
        }
        // Clears first so that no earlier selection lingers. Selecting column 0 with Rows selects
        // each whole row.
        void select(std::initializer_list<int> rowsToSelect)
        {
            list()->clearSelection();
            for (int r : rowsToSelect)
                list()->selectionModel()->select(list()->model()->index(r, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    };

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.port()); }

    // The content does not matter. The library takes artist and title from the name.
    void addSong(const QString &name) { QVERIFY(WriteBytes(m_music.filePath(name), QByteArray(64, '\0'))); }

    QString lastRequest()
    {
        QMutexLocker lock(&m_mutex);
        // An empty string when no search request has been seen yet.
        return m_requests.isEmpty() ? QString() : m_requests.last();
    }
    qsizetype requestCount()
    {
        QMutexLocker lock(&m_mutex);
        return m_requests.size();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Names carry the tags: "artist - title".
        addSong(QStringLiteral("陈远 - 海边的信.mp3"));
        addSong(QStringLiteral("陈远 - 灯塔.wma"));
        addSong(QStringLiteral("陈远 - 远方.rm"));
        addSong(QStringLiteral("苏晴 - 雨后的风.mp3"));
        // Names are zero-padded to two digits. The 25 songs fill one 20-row Yisou page and leave 5
        // rows for the next.
        for (int i = 1; i <= 25; ++i)
            addSong(QStringLiteral("合唱团 - 第%1首.mp3").arg(i, 2, 10, QLatin1Char('0')));
        // With watching off, the folder is scanned once, and songs added later would not be seen.
        m_library = std::make_unique<lyricsd::MusicLibrary>(QStringList{m_music.path()},
                                                            lyricsd::MusicLibraryOptions{.watch = false});
        m_library->start();
        m_service = std::make_unique<lyricsd::MusicService>(*m_library);
        m_service->install(m_server.server());
        // Only the three search paths are recorded, so the file fetch in the first test does not
        // count. Each parameter is written as name=value&, which is why tests look for a trailing
        // "&".
        m_server.server().set_logger([this](const httplib::Request &req, const httplib::Response &) {
            if (req.path != "/m" && req.path != "/search.html" && req.path != "/searchmp3.php")
                return;
            QMutexLocker lock(&m_mutex);
            QString query;
            for (const auto &[name, value] : req.params)
                query += QString::fromStdString(name + "=" + value + "&");
            m_requests.append(QString::fromStdString(req.path) + QLatin1Char('?') + query);
        });
        QVERIFY(m_server.start());
    }

    void enterSearchesWithTheDefaultEngine()
    {
        Window w(host(), QStringLiteral("baidu"));
        QVERIFY(w.search(QStringLiteral(" 陈远 ")));
        // The key is given with blanks around it, and all three of the singer's songs are still
        // found.
        QCOMPARE(w.rows().rowCount(), 3);
        QVERIFY(lastRequest().startsWith(QStringLiteral("/m?")));
        QStringList songs;
        for (const ResultRow &r : w.rows().rows()) {
            songs.append(r.SongName + QLatin1Char('|') + r.Singer + QLatin1Char('|') + r.SongType);
            QVERIFY2(r.Url.startsWith(QStringLiteral("http://") + host() + QStringLiteral("/music/")),
                     qPrintable(r.Url));
            QCOMPARE(r.Url, r.Url.toLower());
            QCOMPARE(r.Icon, r.SongType == QLatin1String("wma")  ? 1
                             : r.SongType == QLatin1String("rm") ? 2
                                                                 : 0);
        }
        // Sorted so the check does not depend on the order the service lists songs in.
        songs.sort();
        QCOMPARE(songs, (QStringList{QStringLiteral("海边的信|陈远|mp3"), QStringLiteral("灯塔|陈远|wma"),
                                     QStringLiteral("远方|陈远|rm")}));
        QCOMPARE(w.form->StatusText(), QStringLiteral("完毕"));
        // After reading, the address column has the computed width and the cursor is back to the
        // arrow.
        QCOMPARE(w.list()->columnWidth(ResultListModel::ColUrl), AddressColumnWidth(w.rows().rows()));
        QCOMPARE(w.list()->cursor().shape(), Qt::ArrowCursor);

        // A file the list names is there to fetch.
        httplib::Client client("127.0.0.1", m_server.port());
        // A HEAD request for the first row's path checks that the listed address is served.
        const QByteArray path = QUrl(w.rows().rowAt(0).Url).path().toUtf8();
        auto res = client.Head(path.constData());
        QVERIFY(res && res->status == 200);
    }

    void everyEngineOfTheMenuLists_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("path");
        // Row names are the menu's engine names; each item is expected to hit that engine's path.
        QTest::newRow("一搜") << QStringLiteral("pr_0") << QStringLiteral("/search.html");
        QTest::newRow("百度") << QStringLiteral("pr_1") << QStringLiteral("/m");
        QTest::newRow("TOM") << QStringLiteral("pr_2") << QStringLiteral("/searchmp3.php");
    }

    void everyEngineOfTheMenuLists()
    {
        QFETCH(QString, item);
        QFETCH(QString, path);
        Window w(host(), QStringLiteral("baidu"));
        // The key is only typed, not entered, so the menu action alone starts the search.
        Find<QLineEdit>(w.form.get(), "txt_key")->setText(QStringLiteral("苏晴"));
        QVERIFY(w.turn(item.toLatin1().constData()));
        QVERIFY2(lastRequest().startsWith(path + QLatin1Char('?')), qPrintable(lastRequest()));
        QCOMPARE(w.rows().rowCount(), 1);
        const ResultRow &r = w.rows().rowAt(0);
        QCOMPARE(r.SongName, QStringLiteral("雨后的风"));
        QCOMPARE(r.SongType, QStringLiteral("mp3"));
        // TOM keeps the singer as its address has it.
        const QString singer =
            item == QLatin1String("pr_2") ? QStringLiteral("%cb%d5%c7%e7") : QStringLiteral("苏晴");
        QCOMPARE(r.Singer, singer);
        // The menu searched once; the default engine is still the settings' one.
        QCOMPARE(w.form->Settings.Song_DownServer, QStringLiteral("baidu"));
        auto *menu = Find<QMenu>(w.form.get(), "PopupMenu1");
        // Emitted by hand so the menu refreshes its check marks as it would when opened.
        Q_EMIT menu->aboutToShow();
        QVERIFY(Find<QAction>(w.form.get(), "pr_1")->isChecked());
    }

    void pagesTurnWithTheEngineStep()
    {
        Window w(host(), QStringLiteral("yisou"));
        QVERIFY(w.search(QStringLiteral("合唱团")));
        // Yisou's first page holds 20 of the 25 songs.
        QCOMPARE(w.rows().rowCount(), 20);
        QVERIFY(lastRequest().contains(QStringLiteral("b=1&")));
        QVERIFY(w.turn("pop_03"));
        QVERIFY(lastRequest().contains(QStringLiteral("b=21&")));
        QCOMPARE(w.rows().rowCount(), 5);
        QVERIFY(w.turn("pop_02"));
        QVERIFY(lastRequest().contains(QStringLiteral("b=1&")));
        QCOMPARE(w.rows().rowCount(), 20);
        // A second previous turn from page value 1 goes to 0, as in the paging table.
        QVERIFY(w.turn("pop_02"));
        QVERIFY(lastRequest().contains(QStringLiteral("b=0&")));
        // The song type is read again at every turn.
        w.form->Settings.Song_DownType = QStringLiteral("wma");
        QVERIFY(w.turn("pop_03"));
        QVERIFY(lastRequest().contains(QStringLiteral("mimetype=wma&")));
        // The key's songs include no wma file, so the page lists nothing.
        QCOMPARE(w.rows().rowCount(), 0);
    }

    void emptyKeyIsRefused()
    {
        Window w(host(), QStringLiteral("tom"));
        QVERIFY(w.search(QStringLiteral("苏晴")));
        const qsizetype before = requestCount();
        auto *edit = Find<QLineEdit>(w.form.get(), "txt_key");
        edit->setText(QStringLiteral("  \t "));
        // The button path is used here, where the other tests use Enter.
        Find<QPushButton>(w.form.get(), "btn_find1")->click();
        QCOMPARE(w.dialogs->messages, QStringList{QStringLiteral("请输入搜索关键字.")});
        // The rejected text is left selected for retyping.
        QCOMPARE(edit->selectedText(), QStringLiteral("  \t "));
        // Gives any stray request time to arrive before the count is compared.
        QTest::qWait(300);
        QCOMPARE(requestCount(), before);
        QCOMPARE(w.rows().rowCount(), 1);
        // Paging still continues the last accepted search.
        QVERIFY(w.turn("pop_03"));
        // Tom steps by 1, so the next page after 1 is 2.
        QVERIFY(lastRequest().contains(QStringLiteral("items=2&")));
    }

    void aDocumentOfAnotherAddressIsIgnored()
    {
        Window w(host(), QStringLiteral("yisou"));
        QVERIFY(w.search(QStringLiteral("陈远")));
        QCOMPARE(w.rows().rowCount(), 3);
        QSignalSpy started(w.form->search(), &SearchView::resultPageStarted);
        auto *browser = Find<TWebBrowser>(w.form.get(), "WebBrowser2");
        QSignalSpy completed(browser, &TWebBrowser::DocumentComplete);
        // The browser is sent to a page of the same host that is not a search address.
        browser->Navigate(QStringLiteral("http://%1/index2.htm").arg(host()));
        QVERIFY(completed.wait(20000));
        // Since it is not an engine page, no result page starts and the earlier rows remain.
        QCOMPARE(started.count(), 0);
        QCOMPARE(w.rows().rowCount(), 3);
        // The status text and wait cursor stay in their searching state, because no result page
        // was read to end it.
        QCOMPARE(w.form->StatusText(), QStringLiteral("执行搜索..."));
        QCOMPARE(w.list()->cursor().shape(), Qt::WaitCursor);
    }

    void copyCommands()
    {
        Window w(host(), QStringLiteral("baidu"));
        QVERIFY(w.search(QStringLiteral("陈远")));
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("before"));
        // With no selection, the copy leaves the clipboard untouched.
        w.select({});
        Find<QAction>(w.form.get(), "N9")->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("before")); // nothing selected
        w.select({2, 1});
        // Rows 2 and 1 were selected in that order, yet row 1 is copied, so the first selected row
        // in list order is used.
        const ResultRow &first = w.rows().rowAt(1);
        const std::pair<const char *, QString> copies[] = {
            {"N9", first.Url}, {"N15", first.SongName}, {"R1", first.Singer}, {"L1", first.Album}};
        for (const auto &[item, text] : copies) {
            Find<QAction>(w.form.get(), item)->trigger();
            QCOMPARE(clipboard->text(), text);
        }

        // The task list's summary: the trimmed name, " - ", the trimmed address.
        TaskListViewModel &tasks = w.form->taskPanel()->Tasks();
        // The caption has trailing blanks and the address has a leading blank and a tab, to show
        // both are trimmed.
        TaskRow row;
        row.caption = QStringLiteral("晴天.mp3  ");
        row.sub[kSubAddress] = QStringLiteral(" http://h/a.mp3\t");
        tasks.append(row);
        tasks.setSelected(0, true);
        Find<QAction>(w.form.get(), "pop_21")->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("晴天.mp3 - http://h/a.mp3"));
        // Successful copies raise no message.
        QVERIFY(w.dialogs->messages.isEmpty());
    }

    void aClipboardThatRefusesIsReported()
    {
        Window w(host(), QStringLiteral("baidu"), std::make_shared<RefusingClipboard>());
        QVERIFY(w.search(QStringLiteral("苏晴")));
        w.select({0});
        Find<QAction>(w.form.get(), "R1")->trigger();
        // The failure is reported through the dialogs rather than silently ignored.
        QCOMPARE(w.dialogs->messages, QStringList{QStringLiteral("复制失败.")});
    }

    // A search started while an older page is still being read: the older page's rows
    // never reach the newer page's list.
    void rowsOfAnOlderPageNeverReachANewerOne()
    {
        TestHttpServer pages;
        // The word "big" gets three batches of links and any other word gets three links. The page
        // is encoded in GB18030 to match its declared charset.
        pages.server().Get("/m", [](const httplib::Request &req, httplib::Response &res) {
            const bool big = req.get_param_value("word") == "big";
            QString html = QStringLiteral("<html><head><meta charset=\"gbk\"></head><body>");
            for (int i = 0; i < (big ? 3 * SearchView::kRowBatch : 3); ++i)
                html += QStringLiteral(
                            "<a title=\"请点击左键！来源网址：http://h/%1%2.mp3 请参照百度权利声明使用\">"
                            "歌%2 - %1</a>")
                            .arg(big ? QStringLiteral("old") : QStringLiteral("new"))
                            .arg(i);
            html += QStringLiteral("</body></html>");
            res.set_content(EncodeGb18030(html).toStdString(), "text/html; charset=gbk");
        });
        QVERIFY(pages.start());
        Window w(QStringLiteral("127.0.0.1:%1").arg(pages.port()), QStringLiteral("baidu"));
        auto *edit = Find<QLineEdit>(w.form.get(), "txt_key");
        // As the first batch of the big page arrives, the user searches again.
        bool searchedAgain = false;
        // Reacts only to the first rows inserted from the big page.
        connect(&w.rows(), &QAbstractItemModel::rowsInserted, this, [&] {
            if (searchedAgain)
                return;
            searchedAgain = true;
            // Queued with a zero-delay timer, so the new search starts after the model's insertion
            // signal has returned, not inside it.
            QTimer::singleShot(0, w.form.get(), [&] {
                edit->setText(QStringLiteral("small"));
                Find<QPushButton>(w.form.get(), "btn_find1")->click();
            });
        });
        QSignalSpy read(w.form->search(), &SearchView::resultPageRead);
        edit->setText(QStringLiteral("big"));
        Find<QPushButton>(w.form.get(), "btn_find1")->click();
        QVERIFY(read.wait(20000));
        QVERIFY(searchedAgain);
        // A single read signal means only the small page finished; the big page was abandoned.
        QCOMPARE(read.count(), 1); // the big page was left unread
        QCOMPARE(w.rows().rowCount(), 3);
        // Every remaining row comes from the newer page, whose link text names "new" as the
        // singer.
        for (const ResultRow &r : w.rows().rows())
            QCOMPARE(r.Singer, QStringLiteral("new"));
    }
};

SORVANE_QTEST_MAIN(SearchViewTest)
#include "search_view_test.moc"
