// Lyrics matching as a user meets it: the real window offscreen, the real answer page in
// the browser, and the bundled lyrics service on 127.0.0.1.

#include "core/lyrics/answer_protocol.h"
#include "gui/lyrics/lyrics_view.h"
#include "gui/platform/web_browser.h"
#include "gui/shell/main_window.h"
#include "lyrics_library.h"
#include "lyrics_service.h"

#include "support/files.h"
#include "support/form_lookup.h"
#include "support/qt_test_main.h"
#include "support/recording_adapters.h"
#include "support/test_http_server.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <mutex>

using namespace sorvane;
using namespace sorvane::test;

// One lyrics library and service, built once in initTestCase, serve every test. Each test builds
// its own Window, so forms never share state.
class LyricsViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_library;
    // The library reads m_library's files when it is built. rescan is needed when a file is
    // restored later.
    std::unique_ptr<lyricsd::LyricsLibrary> m_lyrics;
    std::unique_ptr<lyricsd::LyricsService> m_service;
    TestHttpServer m_server;
    TestHttpServer m_plain; // answers with a page that is no answer

    // Members are destroyed in reverse order, so the form goes before the dialogs and the two
    // folders it refers to.
    struct Window
    {
        QTemporaryDir programDir;
        QTemporaryDir songs;
        std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
        std::unique_ptr<TForm1> form;

        // Passing boxes lets a test hand in a ScriptedDialogs subclass; otherwise the default
        // instance is kept.
        explicit Window(const QString &lrcHost, std::shared_ptr<ScriptedDialogs> boxes = nullptr)
        {
            if (boxes)
                dialogs = std::move(boxes);
            // The program folder is passed with a trailing slash.
            form = std::make_unique<TForm1>(FormEnvironment{programDir.path() + QStringLiteral("/"), dialogs,
                                                            std::make_shared<RecordingShell>()});
            form->show();
            // The lyrics host is set as an address and port with no scheme; see lrcHost.
            form->Hosts.Host_Lrc = lrcHost;
            form->SwitchView(1);
        }
        ~Window() { form->hide(); }

        // An empty file is enough, because the song only has to exist for the open dialog. The
        // path uses native separators, as a real dialog would return.
        QString song(const QString &name)
        {
            const QString path = QDir::toNativeSeparators(songs.filePath(name));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            return path;
        }
        QString lrc(const QString &base) const { return songs.filePath(base + QStringLiteral(".lrc")); }

        // Chooses the files and waits until the answer page has delivered its ids.
        bool choose(const QStringList &files)
        {
            // The scripted open dialog returns these files; an empty list acts as a cancelled
            // dialog.
            dialogs->files = files;
            Find<QToolButton>(form.get(), "btn_1")->click();
            // Waits up to 20 s for the match button to be enabled and the page to be complete. On
            // a time-out it returns false so that QVERIFY fails.
            return QTest::qWaitFor(
                [this] {
                    return Find<QToolButton>(form.get(), "btn_2")->isEnabled() &&
                           form->lyrics()->Batch().PageComplete;
                },
                20000);
        }
        QString cellText(int row)
        {
            // Row n is read from the page element whose id is reitem n, so rows line up with
            // Batch().Items indices.
            for (const DomElement &e : Find<TWebBrowser>(form.get(), "WebBrowser1")->Elements()) {
                if (e.id == QStringLiteral("reitem%1").arg(row))
                    return e.innerText.trimmed();
            }
            // A missing cell gives a readable mismatch instead of an empty string.
            return QStringLiteral("<no cell>");
        }
    };

    QString lrcHost() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.port()); }

    void addLyrics(const QString &name, const QByteArray &content)
    {
        // Files must be written before the library is built or rescanned, or they are not served.
        QFile f(m_library.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    static QByteArray read(const QString &path) { return ReadBytes(path); }

private Q_SLOTS:
    void initTestCase()
    {
        // The library file names pair each name with its lyrics. The songs in the tests vary those
        // names to exercise matching.
        addLyrics(QStringLiteral("青禾乐队 - 林间晨光.lrc"),
                  "[ar:青禾乐队]\n[ti:林间晨光]\n[00:01.00]晨光\n");
        addLyrics(QStringLiteral("陈远 - 海边的信.lrc"), "[00:01.00]海边\n");
        addLyrics(QStringLiteral("白鹭 & 陈远 - 星河 #2.lrc"), "[00:01.00]星河\n");
        addLyrics(QStringLiteral("旧歌.lrc"), "[00:01.00]new words\n");
        m_lyrics = std::make_unique<lyricsd::LyricsLibrary>(m_library.path());
        m_service = std::make_unique<lyricsd::LyricsService>(*m_lyrics);
        m_service->install(m_server.server());
        QVERIFY(m_server.start());
        m_plain.server().Get("/LrcPP.asp", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<html><body><p id=\"other\">maintenance</p></body></html>", "text/html");
        });
        QVERIFY(m_plain.start());
    }

    void wholeMatchMarksEveryRow()
    {
        // The five rows cover an exact name, a song with no lyrics, artist and title swapped with
        // another extension, a name with "&" and "#", and a song whose .lrc already exists with
        // the user's own edit.
        Window w(lrcHost());
        TForm1 &f = *w.form;
        QFile old(w.lrc(QStringLiteral("旧歌")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("my own edit");
        old.close();
        const QStringList files = {
            w.song(QStringLiteral("青禾乐队 - 林间晨光.mp3")), w.song(QStringLiteral("没有歌词.mp3")),
            w.song(QStringLiteral("海边的信 - 陈远.wma")),
            w.song(QStringLiteral("白鹭 & 陈远 - 星河 #2.mp3")), w.song(QStringLiteral("旧歌.mp3"))};
        QVERIFY(w.choose(files));
        // The open dialog is asked for with the audio filter.
        QCOMPARE(w.dialogs->lastFilter, kAudioFileFilter);
        // The folder of the chosen songs is shown with a trailing separator.
        QCOMPARE(Find<QLineEdit>(&f, "Edit1")->text(),
                 QDir::toNativeSeparators(w.songs.path()) + QDir::separator());
        QCOMPARE(f.lyrics()->Batch().FileCount, 5);
        QVERIFY(Find<QToolButton>(&f, "btn_1")->isEnabled());
        QVERIFY(!Find<QLabel>(&f, "PanelView")->isVisible());
        // Row 0 got an id and row 1 none, so only row 1 will show "暂无".
        QVERIFY(!f.lyrics()->Batch().Items[0].LrcId.isEmpty());
        QVERIFY(f.lyrics()->Batch().Items[1].LrcId.isEmpty());
        QVERIFY(Find<TWebBrowser>(&f, "WebBrowser3")->x() >= 3000);

        // Ask before replacing "旧歌.lrc": the user says No.
        w.dialogs->answers = {false};
        // answers holds the user's reply; only row 4's existing file leads to a question.
        Find<QToolButton>(&f, "btn_2")->click();
        QCOMPARE(w.dialogs->questions, QStringList{QStringLiteral("文件已经存在是否覆盖?")});
        QCOMPARE(w.dialogs->messages.last(), QStringLiteral("歌词配对完毕,谢谢使用"));
        QCOMPARE(w.cellText(0), QStringLiteral("√"));
        QCOMPARE(w.cellText(1), QStringLiteral("暂无"));
        QCOMPARE(w.cellText(2), QStringLiteral("√"));
        QCOMPARE(w.cellText(3), QStringLiteral("√"));
        // Row 4 is marked as cancelled by the user, and its file keeps the user's edit.
        QCOMPARE(w.cellText(4), QStringLiteral("用户取消"));
        QCOMPARE(read(w.lrc(QStringLiteral("青禾乐队 - 林间晨光"))),
                 QByteArray("[ar:青禾乐队]\n[ti:林间晨光]\n[00:01.00]晨光\n"));
        QCOMPARE(read(w.lrc(QStringLiteral("海边的信 - 陈远"))), QByteArray("[00:01.00]海边\n"));
        QCOMPARE(read(w.lrc(QStringLiteral("白鹭 & 陈远 - 星河 #2"))), QByteArray("[00:01.00]星河\n"));
        QCOMPARE(read(w.lrc(QStringLiteral("旧歌"))), QByteArray("my own edit"));
        QVERIFY(!QFile::exists(w.lrc(QStringLiteral("没有歌词"))));
        QVERIFY(Find<QToolButton>(&f, "btn_1")->isEnabled());
        QVERIFY(Find<QToolButton>(&f, "btn_2")->isEnabled());
        // After the run the progress bar is back at 0 and both buttons are usable again.
        QCOMPARE(Find<QProgressBar>(&f, "prb")->value(), 0);
        QVERIFY(!Find<QLabel>(&f, "PanelView")->isVisible());

        // Skip policy: every lyrics file now exists.
        Find<QAction>(&f, "lrc_fexsit_2")->trigger();
        Find<QToolButton>(&f, "btn_2")->click();
        // Row 1 has no id, so it stays "暂无" even under the skip policy.
        for (const int row : {0, 2, 3, 4})
            QCOMPARE(w.cellText(row), QStringLiteral("已存在"));
        QCOMPARE(w.cellText(1), QStringLiteral("暂无"));

        // Overwrite policy replaces without asking.
        Find<QAction>(&f, "lrc_fexsit_0")->trigger();
        w.dialogs->questions.clear();
        Find<QToolButton>(&f, "btn_2")->click();
        QVERIFY(w.dialogs->questions.isEmpty());
        QCOMPARE(read(w.lrc(QStringLiteral("旧歌"))), QByteArray("[00:01.00]new words\n"));

        // After the page has loaded, an ordinary link of the page does nothing.
        const QString before = Find<TWebBrowser>(&f, "WebBrowser1")->LocationURL();
        // A javascript: navigation sets location.href. After 500 ms the address must be unchanged.
        Find<TWebBrowser>(&f, "WebBrowser1")
            ->Navigate(QStringLiteral("javascript:location.href='/index2.htm';"));
        QTest::qWait(500);
        QCOMPARE(Find<TWebBrowser>(&f, "WebBrowser1")->LocationURL(), before);
    }

    void failedFetchAndManualRetry()
    {
        Window w(lrcHost());
        TForm1 &f = *w.form;
        // The overwrite policy keeps any question from pausing the run.
        Find<QAction>(&f, "lrc_fexsit_0")->trigger();
        QVERIFY(w.choose(
            {w.song(QStringLiteral("青禾乐队 - 林间晨光.mp3")), w.song(QStringLiteral("旧歌.mp3"))}));
        // The service loses the file between the answer and the fetch.
        const QString stored = m_library.filePath(QStringLiteral("旧歌.lrc"));
        // The content is kept so the file can be put back for the second retry.
        const QByteArray content = read(stored);
        QVERIFY(QFile::remove(stored));
        Find<QToolButton>(&f, "btn_2")->click();
        // The closing message counts the failures and points to the manual link.
        QCOMPARE(w.dialogs->messages.last(),
                 QStringLiteral("歌词配对完毕.\r\n1首失败,点击\"手动\"重试下载."));
        QCOMPARE(w.cellText(1), QStringLiteral("×手动"));
        // The target path stays in the batch item so the retry knows where to write.
        QCOMPARE(f.lyrics()->Batch().Items[1].LrcPath, w.lrc(QStringLiteral("旧歌")));
        QVERIFY(!QFile::exists(w.lrc(QStringLiteral("旧歌"))));

        // A retry that fails again says so and keeps the link.
        const int messages = int(w.dialogs->messages.size());
        // The retry is started the way a user would start it: by clicking the first link in row
        // 1's cell.
        Find<TWebBrowser>(&f, "WebBrowser1")
            ->Navigate(QStringLiteral(
                "javascript:document.getElementById('reitem1').getElementsByTagName('a')[0].click();"));
        QTRY_COMPARE_WITH_TIMEOUT(w.dialogs->messages.size(), messages + 1, 10000);
        QCOMPARE(w.dialogs->messages.last(), QStringLiteral("下载失败,由于网络原因,请多重试两次."));
        QCOMPARE(w.cellText(1), QStringLiteral("×手动"));

        // The file is back: the retry link turns the cell to "√".
        addLyrics(QStringLiteral("旧歌.lrc"), content);
        // The library must be rescanned to serve the restored file.
        m_lyrics->rescan();
        Find<TWebBrowser>(&f, "WebBrowser1")
            ->Navigate(QStringLiteral(
                "javascript:document.getElementById('reitem1').getElementsByTagName('a')[0].click();"));
        QTRY_COMPARE_WITH_TIMEOUT(w.cellText(1), QStringLiteral("√"), 10000);
        QCOMPARE(read(w.lrc(QStringLiteral("旧歌"))), content);
        QCOMPARE(w.dialogs->messages.size(), messages + 1);
    }

    void pageWithoutMarkerIsNoAnswer()
    {
        // m_plain's page lacks the okhtml marker, so the answer is treated as none. The panel
        // moves from its waiting text to the time-out text; btn_1 comes back while btn_2 stays
        // disabled.
        Window w(QStringLiteral("127.0.0.1:%1").arg(m_plain.port()));
        TForm1 &f = *w.form;
        w.dialogs->files = {w.song(QStringLiteral("a.mp3"))};
        Find<QToolButton>(&f, "btn_1")->click();
        QVERIFY(!Find<QToolButton>(&f, "btn_1")->isEnabled());
        QCOMPARE(Find<QLabel>(&f, "PanelView")->text(), QStringLiteral("搜索歌词,请稍候..."));
        QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(&f, "PanelView")->text(), QStringLiteral("连接服务器超时"),
                                  20000);
        QVERIFY(Find<QLabel>(&f, "PanelView")->isVisible());
        QVERIFY(Find<QToolButton>(&f, "btn_1")->isEnabled());
        QVERIFY(!Find<QToolButton>(&f, "btn_2")->isEnabled());
        // The browser is reset to about:blank. The 300 ms wait afterwards shows that loading the
        // blank page does not overwrite the time-out text.
        QTRY_COMPARE_WITH_TIMEOUT(Find<TWebBrowser>(&f, "WebBrowser1")->LocationURL(),
                                  QStringLiteral("about:blank"), 10000);
        QTest::qWait(300);
        QCOMPARE(Find<QLabel>(&f, "PanelView")->text(), QStringLiteral("连接服务器超时"));
    }

    void markerWithoutIdListTimesOut()
    {
        TestHttpServer silent;
        silent.server().Get("/LrcPP.asp", [](const httplib::Request &, httplib::Response &res) {
            // The marker and a row are present but no id list is ever sent, so only the answer
            // time-out can end the wait.
            res.set_content("<html><body><div id=\"okhtml\">ok</div><p id=\"reitem0\">-</p></body></html>",
                            "text/html");
        });
        QVERIFY(silent.start());
        Window w(QStringLiteral("127.0.0.1:%1").arg(silent.port()));
        TForm1 &f = *w.form;
        // The time-out is lowered to 500 ms so the test does not wait for the default.
        f.lyrics()->setAnswerTimeout(500);
        w.dialogs->files = {w.song(QStringLiteral("a.mp3"))};
        Find<QToolButton>(&f, "btn_1")->click();
        QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(&f, "PanelView")->text(), QStringLiteral("连接服务器超时"),
                                  20000);
        QVERIFY(Find<QToolButton>(&f, "btn_1")->isEnabled());
    }

    // The answer page sends its id list again once the run has marked its first row. The
    // run must go on with the batch it started with: the buttons stay disabled, the late
    // list changes no id, and a choice of other files cannot replace the batch under it.
    void aLateIdListCannotChangeARunningBatch()
    {
        TestHttpServer page;
        std::atomic<bool> lateSent{false};
        const QByteArray html =
            ReadBytes(QStringLiteral(SORVANE_FIXTURES_DIR "/browser/late_id_list_page.html"));
        page.server().Get("/LrcPP.asp", [html](const httplib::Request &, httplib::Response &res) {
            res.set_content(html.toStdString(), "text/html");
        });
        page.server().Get("/late", [&lateSent](const httplib::Request &, httplib::Response &res) {
            // The page fetches /late when it sends its list again; a 204 reply is enough to raise
            // the flag.
            lateSent = true;
            res.status = 204;
        });
        page.server().Get("/Down.asp", [](const httplib::Request &req, httplib::Response &res) {
            // The echoed lrcid shows which id each written file was fetched with.
            res.set_content("lyrics of " + req.get_param_value("lrcid"), "text/plain");
        });
        QVERIFY(page.start());

        // Hooking askYesNo lets the test act while the run is paused at the question for b's
        // existing file.
        struct AskingDialogs : ScriptedDialogs
        {
            std::function<void()> onAsk;
            bool askYesNo(QWidget *parent, const QString &text) override
            {
                if (onAsk)
                    onAsk();
                return ScriptedDialogs::askYesNo(parent, text);
            }
        };
        auto boxes = std::make_shared<AskingDialogs>();
        Window w(QStringLiteral("127.0.0.1:%1").arg(page.port()), boxes);
        TForm1 &f = *w.form;
        const QStringList files = {w.song(QStringLiteral("a.mp3")), w.song(QStringLiteral("b.mp3"))};
        // An existing b.lrc makes the run stop and ask, which is where onAsk runs.
        QVERIFY(WriteBytes(w.lrc(QStringLiteral("b")), "old b"));
        QVERIFY(w.choose(files));
        QCOMPARE(f.lyrics()->Batch().Items[1].LrcId, QStringLiteral("idB"));

        bool lateArrived = false, chooseEnabled = true, matchEnabled = true;
        // Inside the question: wait for the late list, read both buttons, then try to choose
        // c.mp3. A click on a disabled button does nothing, so c must not enter the batch.
        boxes->onAsk = [&] {
            lateArrived = QTest::qWaitFor([&lateSent] { return lateSent.load(); }, 10000);
            QTest::qWait(300); // the list follows the image request
            chooseEnabled = Find<QToolButton>(&f, "btn_1")->isEnabled();
            matchEnabled = Find<QToolButton>(&f, "btn_2")->isEnabled();
            boxes->files = {w.song(QStringLiteral("c.mp3"))};
            Find<QToolButton>(&f, "btn_1")->click();
        };
        // Answering yes makes b.lrc get overwritten with the fetched lyrics.
        boxes->answers = {true};
        Find<QAction>(&f, "lrc_fexsit_1")->trigger();
        Find<QToolButton>(&f, "btn_2")->click();

        QVERIFY(lateArrived);
        QVERIFY(!chooseEnabled);
        QVERIFY(!matchEnabled);
        QCOMPARE(read(w.lrc(QStringLiteral("a"))), QByteArray("lyrics of idA"));
        QCOMPARE(read(w.lrc(QStringLiteral("b"))), QByteArray("lyrics of idB"));
        QVERIFY(!QFile::exists(w.lrc(QStringLiteral("c"))));
        // Still two items with the original ids, so neither the late list nor the new choice
        // replaced the batch.
        QCOMPARE(f.lyrics()->Batch().Items.size(), 2);
        QCOMPARE(f.lyrics()->Batch().Items[0].LrcId, QStringLiteral("idA"));
        QCOMPARE(boxes->messages.last(), QStringLiteral("歌词配对完毕,谢谢使用"));
        QVERIFY(Find<QToolButton>(&f, "btn_1")->isEnabled());
    }

    // The request goes out as its own text: the names percent-encoded from their GB18030
    // bytes, each followed by the two bytes "||". The answer page sends its id list
    // through a frame, whose address the browser reports with its exact text.
    void requestAndFramedIdListKeepTheirText()
    {
        // The handler runs on a server thread, so the recorded target is read and written under
        // this lock.
        std::mutex lock;
        std::string target;
        TestHttpServer page; // stops before what its handler writes to goes
        const QByteArray html =
            ReadBytes(QStringLiteral(SORVANE_FIXTURES_DIR "/browser/frame_id_list_page.html"));
        page.server().Get("/LrcPP.asp", [&](const httplib::Request &req, httplib::Response &res) {
            const std::lock_guard<std::mutex> hold(lock);
            // req.target is the request line's path and query as sent, not decoded.
            target = req.target;
            res.set_content(html.toStdString(), "text/html");
        });
        QVERIFY(page.start());
        const auto sent = [&] {
            const std::lock_guard<std::mutex> hold(lock);
            return QString::fromStdString(target);
        };
        Window w(QStringLiteral("127.0.0.1:%1").arg(page.port()));
        w.dialogs->files = {w.song(QStringLiteral("晴天.mp3")), w.song(QStringLiteral("a b.mp3"))};
        Find<QToolButton>(w.form.get(), "btn_1")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sent().isEmpty(), 20000);
        // The space in "a b" goes out as "+", the dot as "%2E", and the "||" separators stay
        // literal.
        QCOMPARE(sent(), QStringLiteral("/LrcPP.asp?lrckey=%C7%E7%CC%EC%2Emp3||a+b%2Emp3||"));
        QTRY_VERIFY_WITH_TIMEOUT(Find<QToolButton>(w.form.get(), "btn_2")->isEnabled(), 20000);
        // These ids come from the framed page fixture, in file order.
        QCOMPARE(w.form->lyrics()->Batch().Items[0].LrcId, QStringLiteral("11"));
        QCOMPARE(w.form->lyrics()->Batch().Items[1].LrcId, QStringLiteral("22"));
    }

    void fiftyFilesAtMost()
    {
        Window w(lrcHost());
        TForm1 &f = *w.form;
        QStringList fifty;
        for (int i = 0; i < 50; ++i)
            fifty.append(w.song(QStringLiteral("歌曲 %1.mp3").arg(i)));
        // Exactly 50 files are accepted with no message.
        QVERIFY(w.choose(fifty));
        QCOMPARE(f.lyrics()->Batch().Items.size(), 50);
        QCOMPARE(f.lyrics()->Batch().Items[49].FileName, QStringLiteral("歌曲 49.mp3"));
        QVERIFY(w.dialogs->messages.isEmpty());

        QStringList more = fifty;
        more.append(w.song(QStringLiteral("第51首.mp3")));
        w.dialogs->files = more;
        Find<QToolButton>(&f, "btn_1")->click();
        // A 51st file is refused with a single message. The previous 50-item batch and both
        // buttons stay as they were.
        QCOMPARE(w.dialogs->messages,
                 QStringList{QStringLiteral("为了更好地节约服务器资源,选择的文件数不能大于50.")});
        QCOMPARE(f.lyrics()->Batch().Items.size(), 50);
        QCOMPARE(f.lyrics()->Batch().FileCount, 50);
        QVERIFY(Find<QToolButton>(&f, "btn_1")->isEnabled());
        QVERIFY(Find<QToolButton>(&f, "btn_2")->isEnabled());

        // A cancelled dialog changes nothing.
        w.dialogs->files.clear();
        // An empty file list, as from a cancelled dialog, leaves the batch and buttons unchanged.
        Find<QToolButton>(&f, "btn_1")->click();
        QCOMPARE(f.lyrics()->Batch().Items.size(), 50);
        QVERIFY(Find<QToolButton>(&f, "btn_1")->isEnabled());
    }
};

SORVANE_QTEST_MAIN(LyricsViewTest)
#include "lyrics_view_test.moc"
