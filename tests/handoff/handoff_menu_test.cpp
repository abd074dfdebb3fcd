// The "外部下载" commands of both lists in the real window: what they hand over, the page
// they write, the notice, and aria2 taking the addresses or being absent.

#include "core/download/task_row.h"
#include "core/handoff/handoff_page.h"
#include "core/search/result_page.h"
#include "core/util/encoding.h"
#include "core/util/text_utils.h"
#include "gui/download/task_list_view_model.h"
#include "gui/download/task_panel.h"
#include "gui/handoff/handoff_menu.h"
#include "gui/search/result_list_model.h"
#include "gui/shell/main_window.h"

#include "handoff/aria2_process.h"
#include "support/files.h"
#include "support/form_lookup.h"
#include "support/qt_test_main.h"
#include "support/recording_adapters.h"
#include "support/test_http_server.h"

#include <QAction>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>

using namespace sorvane;
using namespace sorvane::test;

// Each Qt Test slot builds its own Fixture window, selects rows, triggers an action by object
// name, and then compares the saved page, the scripted dialog text or the status label. Pointing
// the RPC address at a FreePort port stands in for aria2 being absent.
class HandOffMenuTest : public QObject
{
    Q_OBJECT

private:
    // A window whose settings point aria2's address at rpc, with five result rows and
    // three task rows.
    struct Fixture
    {
        // programDir holds data/Qavotsetup.dll, the settings file the window is built from;
        // downloads is the folder named by Song_DownPath.
        QTemporaryDir programDir;
        QTemporaryDir downloads;
        // Collects the messages and errors the window would show, so the tests can compare them.
        std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
        std::unique_ptr<TForm1> form;

        // Port 9 is only used to form the addresses written into rows and pages. Only the aria2
        // test passes a real server base.
        explicit Fixture(const QString &rpc, const QString &songBase = QStringLiteral("http://127.0.0.1:9/"))
        {
            const QString data = programDir.path() + QStringLiteral("/data/");
            QDir().mkpath(data);
            // The settings use CRLF lines under [Qavot] and are stored GB18030-encoded.
            // Referer_Maker becomes the referrer of a single hand-over and Referer_List that of a
            // list, as the expected pages below show.
            const QString settings =
                QStringLiteral("[Qavot]\r\nSong_DownPath=%1\r\nAria2_Rpc=%2\r\nAria2_Secret=%3\r\n"
                               "Referer_Maker=http://maker.example/\r\n"
                               "Referer_List=http://partner.example/Dravik/\r\n")
                    .arg(downloads.path(), rpc, QLatin1String(Aria2Process::kSecret));
            QVERIFY(WriteBytes(data + QStringLiteral("Qavotsetup.dll"), EncodeGb18030(settings)));
            form = std::make_unique<TForm1>(FormEnvironment{programDir.path() + QStringLiteral("/"), dialogs,
                                                            std::make_shared<RecordingShell>()});
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            form->SwitchView(2);
            QList<ResultRow> rows;
            // Result row i is named 歌曲i with address songs/i.mp3. Task i is named task i.mp3 with
            // address tasks/i.mp3. So the page's addresses reveal which list a command read.
            for (int i = 0; i < 5; ++i)
                rows << ResultRow{QStringLiteral("歌曲%1").arg(i), QStringLiteral("歌手"), QString(),
                                  QStringLiteral("mp3"), songBase + QStringLiteral("songs/%1.mp3").arg(i)};
            results()->appendRows(rows);
            for (int i = 0; i < 3; ++i) {
                TaskRow task;
                task.caption = QStringLiteral("task%1.mp3").arg(i);
                task.sub[kSubAddress] = songBase + QStringLiteral("tasks/%1.mp3").arg(i);
                form->taskPanel()->Tasks().append(task);
            }
        }
        ~Fixture()
        {
            // The window is hidden before it is destroyed.
            if (form) {
                form->hide();
                form.reset();
            }
        }
        ResultListModel *results() const
        {
            // Yields null if the view's model is not a ResultListModel.
            return qobject_cast<ResultListModel *>(Find<QTableView>(form.get(), "list_find")->model());
        }
        void selectResults(const QList<int> &rows) const
        {
            // Clears the selection first, then selects whole rows. The order given does not
            // matter: selecting {4, 1, 3} hands over rows 1, 3 and 4 in row order.
            QTableView *list = Find<QTableView>(form.get(), "list_find");
            list->clearSelection();
            for (int row : rows)
                list->selectionModel()->select(list->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        void selectTasks(const QList<int> &rows) const
        {
            // Sets every row's flag, so rows not listed are deselected.
            TaskListViewModel &tasks = form->taskPanel()->Tasks();
            for (int row = 0; row < tasks.count(); ++row)
                tasks.setSelected(row, rows.contains(row));
        }
        void trigger(const char *item) const { Find<QAction>(form.get(), item)->trigger(); }
        static QString page()
        {
            // The page's file name is fixed, and its folder comes from GetSpecialDir, which
            // initTestCase redirects through XDG_DATA_HOME.
            QString folder;
            GetSpecialDir(kSystemDir, folder);
            return QDir(folder).filePath(kHandOffPageName);
        }
        QString status() const { return Find<QLabel>(form.get(), "stbPanel0")->text(); }
    };

    QTemporaryDir m_home;

    // Builds the expected list request with the partner referrer written into the settings.
    static HandOffRequest ListOf(ManagerKind kind, const QStringList &urls, const QStringList &names)
    {
        HandOffRequest r;
        r.kind = kind;
        r.list = true;
        r.urls = urls;
        r.names = names;
        r.listReferrer = QStringLiteral("http://partner.example/Dravik/");
        return r;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The page goes to the user's data folder: one of the test's own.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    }

    // Removes the page before each test, so a leftover file cannot satisfy an existence check.
    void init() { QFile::remove(Fixture::page()); }

    // Each entry reads objectName|text|shortcut, and separators show empty text and shortcut.
    // Every item must be enabled even with nothing selected, and both submenus must match their
    // table in order.
    void bothSubmenusFollowOneTable()
    {
        Fixture f(QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(FreePort()));
        const struct
        {
            const char *menu;
            std::vector<const char *> items;
        } menus[] = {
            {"D1",
             {"pop_07|用迅雷下载|Shift+1", "pop_08|用网际快车下载|Shift+3", "pop_09|用网络蚂蚁下载|Shift+4",
              "N32||", "N29|迅雷下载全部选中|Shift+4", "N30|网际快车下载全部选中|Shift+5",
              "N31|网络蚂蚁下载全部选中|Shift+6"}},
            {"pop_down1",
             {"N22|用迅雷下载|Ctrl+1", "N21|用网际快车下载|Ctrl+2", "N20|用网络蚂蚁下载|Ctrl+3", "N14||",
              "N26|迅雷下载全部选中|Ctrl+4", "N27|网际快车下载全部选中|Ctrl+5",
              "N28|网络蚂蚁下载全部选中|Ctrl+6"}},
        };
        for (const auto &m : menus) {
            QAction *submenu = Find<QAction>(f.form.get(), m.menu);
            QCOMPARE(submenu->text(), QStringLiteral("外部下载(&D)"));
            QStringList seen;
            for (QAction *item : submenu->menu()->actions()) {
                QVERIFY(item->isEnabled());
                seen << item->objectName() + QLatin1Char('|') + item->text() + QLatin1Char('|') +
                            item->shortcut().toString();
            }
            QStringList expected;
            for (const char *item : m.items)
                expected << QString::fromUtf8(item);
            QCOMPARE(seen, expected);
        }
    }

    void nothingSelectedDoesNothing()
    {
        // Six commands are triggered over an empty selection; none may show a message or write a
        // page.
        Fixture f(QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(FreePort()));
        for (const char *item : {"pop_07", "N29", "N30", "N22", "N26", "N28"})
            f.trigger(item);
        QVERIFY(f.dialogs->messages.isEmpty());
        QVERIFY(!QFile::exists(Fixture::page()));
    }

    // Without aria2 the page is still written and opened, and the user gets the page's
    // own message; the notice comes first for Thunder only.
    void pagesAndMessagesWithoutAria2()
    {
        Fixture f(QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(FreePort()));
        // The selection is made out of row order to show that the page lists rows in table order.
        f.selectResults({4, 1, 3});
        f.trigger("N30");
        QCOMPARE(ReadBytes(Fixture::page()),
                 HandOffPageBytes(
                     ListOf(ManagerKind::FlashGet,
                            {QStringLiteral("http://127.0.0.1:9/songs/1.mp3"),
                             QStringLiteral("http://127.0.0.1:9/songs/3.mp3"),
                             QStringLiteral("http://127.0.0.1:9/songs/4.mp3")},
                            {QStringLiteral("歌曲1"), QStringLiteral("歌曲3"), QStringLiteral("歌曲4")})));
        // FlashGet gets only the manager-missing message, with no ActiveX notice before it.
        QCOMPARE(f.dialogs->messages, QStringList{ManagerMissingMessage(ManagerKind::FlashGet)});

        f.dialogs->messages.clear();
        // With rows 1, 3 and 4 still selected, the single Thunder command takes row 1 and uses the
        // maker referrer.
        f.trigger("pop_07");
        QCOMPARE(f.dialogs->messages,
                 (QStringList{HandOffMenu::kActiveXNotice, ManagerMissingMessage(ManagerKind::Thunder)}));
        HandOffRequest single;
        single.kind = ManagerKind::Thunder;
        single.url = QStringLiteral("http://127.0.0.1:9/songs/1.mp3");
        single.name = QStringLiteral("歌曲1");
        single.referrer = QStringLiteral("http://maker.example/");
        QCOMPARE(ReadBytes(Fixture::page()), HandOffPageBytes(single));
        QCOMPARE(EncodeGb18030(HandOffMenu::kActiveXNotice).size(), 132);

        // The task list's commands read the task list's selection, whatever the result
        // list's is.
        f.dialogs->messages.clear();
        // Rows 1, 3 and 4 stay selected in the result list while tasks 0 and 2 are selected.
        f.selectTasks({0, 2});
        f.trigger("N28");
        QCOMPARE(ReadBytes(Fixture::page()),
                 HandOffPageBytes(ListOf(ManagerKind::NetAnts,
                                         {QStringLiteral("http://127.0.0.1:9/tasks/0.mp3"),
                                          QStringLiteral("http://127.0.0.1:9/tasks/2.mp3")},
                                         {QStringLiteral("task0.mp3"), QStringLiteral("task2.mp3")})));
        QCOMPARE(f.dialogs->messages, QStringList{ManagerMissingMessage(ManagerKind::NetAnts)});
    }

    void aPageThatCannotBeSavedIsReportedAndNotOpened()
    {
        Fixture f(QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(FreePort()));
        // A folder sitting at the page's path makes saving the file fail.
        QVERIFY(QDir().mkpath(Fixture::page())); // a folder where the page goes
        f.selectResults({0});
        f.trigger("pop_08");
        QCOMPARE(f.dialogs->errors.size(), 1);
        QVERIFY(f.dialogs->messages.isEmpty()); // aria2 is not asked either
        // init's QFile::remove cannot delete a folder, so this cleanup keeps later tests from
        // failing to save.
        QVERIFY(QDir().rmdir(Fixture::page()));
    }

    void aria2DownloadsTheSelectedSongsIntoTheDownloadFolder()
    {
        if (!Aria2Process::installed())
            QSKIP("aria2c is not installed (./test.sh installs it)");
        TestHttpServer songs;
        songs.server().Get(R"(/songs/(\d)\.mp3)", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(std::string(2000 + req.matches[1].str()[0], 'm'), "audio/mpeg");
        });
        QVERIFY(songs.start());
        QTemporaryDir elsewhere;
        Aria2Process aria2;
        // aria2's own default folder is elsewhere, so the files must arrive in Song_DownPath for
        // the next checks to pass; elsewhere must stay empty.
        QVERIFY(aria2.start(elsewhere.path()));
        Fixture f(aria2.rpcUrl(), QString::fromStdString(songs.base()) + QLatin1Char('/'));
        f.selectResults({0, 2, 3});
        f.trigger("N30");
        // When aria2 takes the addresses, no message is shown, and the status bar reports how many
        // were handed over.
        QVERIFY(f.dialogs->messages.isEmpty());
        QCOMPARE(f.status(), QStringLiteral("交给aria2: 3"));
        for (int i : {0, 2, 3}) {
            const QString file = QDir(f.downloads.path()).filePath(QStringLiteral("歌曲%1.mp3").arg(i));
            // Waits with QTest::qWait so the window keeps processing events between polls.
            QVERIFY2(Aria2Process::arrived(file, 2000 + '0' + i, [](int ms) { QTest::qWait(ms); }),
                     qPrintable(file));
        }
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    }
};

SORVANE_QTEST_MAIN(HandOffMenuTest)
#include "handoff_menu_test.moc"
