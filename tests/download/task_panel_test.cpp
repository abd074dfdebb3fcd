// From a search result to a download task, as a user meets it: the add-task dialog over
// the real window offscreen, its address check against a server on 127.0.0.1, and the
// task list's commands, menu states and double click.

#include "core/download/task_list.h"
#include "core/download/task_row.h"
#include "core/util/encoding.h"
#include "gui/download/add_task_dialog.h"
#include "gui/download/task_list_view_model.h"
#include "gui/download/task_panel.h"
#include "gui/search/result_list_model.h"
#include "gui/search/search_view.h"
#include "gui/shell/main_window.h"

#include "servers/fault_http_server.h"
#include "support/files.h"
#include "support/form_lookup.h"
#include "support/qt_test_main.h"
#include "support/recording_adapters.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using namespace sorvane;
using namespace sorvane::test;
using Resource = FaultHttpServer::Resource;

// One fault server serves every test function. initTestCase gives it the result page and the four
// song addresses, and single tests add more resources, such as "/slow.mp3".
class TaskPanelTest : public QObject
{
    Q_OBJECT

    FaultHttpServer m_server;

    // A whole main window per test, with its own program folder. ScriptedDialogs and
    // RecordingShell stand in for message boxes and opening files. Members are destroyed in
    // reverse order, so the form goes before the folder it uses.
    struct Window
    {
        QTemporaryDir programDir;
        std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
        std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
        std::unique_ptr<TForm1> form;

        // The Baidu host is pointed at the local server and picked as the download server.
        // Downloads go to "songs/" under the program folder.
        explicit Window(int port)
        {
            form = std::make_unique<TForm1>(
                FormEnvironment{programDir.path() + QStringLiteral("/"), dialogs, shell});
            form->show();
            // A window that fails to show only gives a warning, and the test goes on.
            if (!QTest::qWaitForWindowExposed(form.get()))
                qWarning("window not exposed");
            form->Hosts.Host_Baidu = QStringLiteral("127.0.0.1:%1").arg(port);
            form->Settings.Song_DownServer = QStringLiteral("baidu");
            // Finished rows stay in the list unless a test says otherwise.
            form->Settings.Song_DownOk_0 = 0;
            form->DownloadFolder = programDir.path() + QStringLiteral("/songs/");
            form->Settings.Song_DownPath = form->DownloadFolder;
            // Called after the host change, so the search engines are built with the local
            // address.
            form->search()->InitSearchEngines(form->Hosts);
            form->SwitchView(2);
        }
        ~Window() { form->hide(); }

        TaskListViewModel &tasks() const { return form->taskPanel()->Tasks(); }
        QString songFile(const QString &name) const { return form->DownloadFolder + name; }

        // Types a key and presses the find button. Returns true once resultPageRead arrives within
        // 20 s.
        bool search()
        {
            QSignalSpy read(form->search(), &SearchView::resultPageRead);
            Find<QLineEdit>(form.get(), "txt_key")->setText(QStringLiteral("x"));
            Find<QPushButton>(form.get(), "btn_find1")->click();
            return read.wait(20000);
        }
        // Opens the dialog on a result row and lets act() drive it while it is shown.
        void addTask(int row, const std::function<void(Tfrmchkurl *)> &act)
        {
            // Selects exactly one result row, since the add action works on the selection.
            auto *list = Find<QTableView>(form.get(), "list_find");
            list->clearSelection();
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // trigger() returns only after the dialog is done, so act is queued first. It then
            // runs inside the event loop the dialog runs while shown. If the dialog does not
            // appear within 5 s, the QTRY macro returns from the lambda and act never runs.
            QTimer::singleShot(0, form.get(), [this, act] {
                Tfrmchkurl *dialog = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT((dialog = form->findChild<Tfrmchkurl *>()) && dialog->isVisible(),
                                         5000);
                act(dialog);
            });
            Find<QAction>(form.get(), "A1")->trigger();
        }
        // Waits for the check, then names the file and presses 下载.
        static void name(Tfrmchkurl *dialog, const QString &text, bool start = true)
        {
            // The check on the address must finish within 10 s, since the download panel appears
            // only then.
            QTRY_VERIFY_WITH_TIMEOUT(Find<QWidget>(dialog, "Panel_down")->isVisible(), 10000);
            Find<QCheckBox>(dialog, "autodown")->setChecked(start);
            // A null text keeps the name the dialog proposed; any other text, even empty, replaces
            // it.
            if (!text.isNull())
                Find<QLineEdit>(dialog, "txt_fname")->setText(text);
            Find<QPushButton>(dialog, "btn_down")->click();
        }
        // Polls up to 20 s until the row exists and holds the given state code.
        bool waitState(int row, const QString &code)
        {
            return QTest::qWaitFor(
                [&] { return tasks().count() > row && tasks().subItem(row, kSubState) == code; }, 20000);
        }
    };

    // A Baidu page of four songs: good, good again without singer, a dead address, and one
    // whose address ends with "." and so has an empty type.
    static std::string resultPage(int port)
    {
        // Each anchor carries its song address inside its title text and the song's text as its
        // content. The page is encoded in GB18030 and labelled gbk.
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        auto song = [&](const QString &path, const QString &text) {
            return QStringLiteral("<a title=\"请点击左键！来源网址：%1%2 请参照百度权利声明使用\">%3</a>")
                .arg(base, path, text);
        };
        const QString html = QStringLiteral("<html><head><meta charset=\"gbk\"></head><body>") +
                             song(QStringLiteral("song.mp3"), QStringLiteral("晴天 - 周杰伦 - 叶惠美")) +
                             song(QStringLiteral("other.mp3"), QStringLiteral("雨 -    ")) +
                             song(QStringLiteral("dead.mp3"), QStringLiteral("无效 - 某人")) +
                             song(QStringLiteral("notype."), QStringLiteral("无类型 -  ")) +
                             QStringLiteral("</body></html>");
        return EncodeGb18030(html).toStdString();
    }

private Q_SLOTS:
    // "/dead.mp3" answers 404 so its address check fails. "/notype." ends in a dot, giving the
    // dialog an empty type.
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_server.add("/m", FaultHttpServer::Page(resultPage(m_server.port()), "text/html; charset=gbk"));
        m_server.add("/song.mp3", Resource{.size = 50000});
        m_server.add("/other.mp3", Resource{.size = 50000});
        m_server.add("/notype.", Resource{.size = 100});
        m_server.add("/dead.mp3", Resource{.size = 10, .status = 404});
    }

    // NameProblem returns the message to show, or an empty string when the name and type are
    // accepted. Each of the nine forbidden characters gets its own row, named by the character
    // itself.
    void nameProblems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        const QString forbidden = QStringLiteral("文件名包含有非法字符 /\\:*?\"<>| ");
        QTest::newRow("blanks") << QStringLiteral(" \t ") << QStringLiteral("mp3")
                                << QStringLiteral("请输入文件名称.");
        // QByteArray built from the literal holds its nine characters without the terminating
        // zero, so the loop makes exactly nine rows.
        for (const char c : QByteArray("/\\:*?\"<>|"))
            QTest::newRow(QByteArray(1, c).constData())
                << QStringLiteral("a") + QLatin1Char(c) << QStringLiteral("mp3") << forbidden;
        QTest::newRow("dot") << QStringLiteral("a.b") << QStringLiteral("mp3") << QString();
        QTest::newRow("no type") << QStringLiteral("a") << QString() << QString();
        // The type is checked like the name: a path in it or a control character is refused with
        // the same message.
        QTest::newRow("type with a folder")
            << QStringLiteral("a") << QStringLiteral("mp3/../../x") << forbidden;
        QTest::newRow("type with a control") << QStringLiteral("a") << QStringLiteral("mp\n3") << forbidden;
        QTest::newRow("dot dot") << QStringLiteral(".") << QString() << forbidden;
    }

    void nameProblems()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, message);
        QCOMPARE(Tfrmchkurl::NameProblem(name, type), message);
    }

    // For a dead address the dialog shows, closes by itself when the check fails, and marks the
    // result with kIconBadAddress. No task is added and no message is shown.
    void aDeadAddressMarksTheResultAndAddsNothing()
    {
        Window w(m_server.port());
        QVERIFY(w.search());
        bool shown = false;
        w.addTask(2, [&](Tfrmchkurl *) { shown = true; });
        QVERIFY(shown);
        QCOMPARE(w.form->search()->Results().rowAt(2).Icon, int(kIconBadAddress));
        QCOMPARE(w.tasks().count(), 0);
        QVERIFY(w.dialogs->messages.isEmpty());
    }

    void theProposedNameAndTheAddedTask()
    {
        Window w(m_server.port());
        QVERIFY(w.search());
        QString proposed;
        // The proposed name joins the first two parts of "晴天 - 周杰伦 - 叶惠美" with "-" and no blanks,
        // giving "晴天-周杰伦". A blank name is refused with one message and the dialog stays open.
        w.addTask(0, [&](Tfrmchkurl *d) {
            QTRY_VERIFY_WITH_TIMEOUT(Find<QWidget>(d, "Panel_down")->isVisible(), 10000);
            proposed = Find<QLineEdit>(d, "txt_fname")->text();
            // Refused names keep the dialog open with the name as typed.
            Find<QLineEdit>(d, "txt_fname")->setText(QStringLiteral("  "));
            Find<QPushButton>(d, "btn_down")->click();
            QVERIFY(d->isVisible());
            // " 晴天.live " is trimmed and given the type mp3, giving "晴天.live.mp3". With autodown
            // off the task is only added, in state kAdded.
            Window::name(d, QStringLiteral(" 晴天.live "), false);
        });
        QCOMPARE(proposed, QStringLiteral("晴天-周杰伦"));
        QCOMPARE(w.dialogs->messages, QStringList{QStringLiteral("请输入文件名称.")});
        QCOMPARE(w.tasks().count(), 1);
        QCOMPARE(w.tasks().rowAt(0).caption, QStringLiteral("晴天.live.mp3"));
        QCOMPARE(w.tasks().subItem(0, kSubSaveFile), w.songFile(QStringLiteral("晴天.live.mp3")));
        QCOMPARE(w.tasks().subItem(0, kSubState), state::kAdded);
        // Nothing in this test made the download folder, so adding the task must have created it.
        QVERIFY(QFileInfo(w.form->DownloadFolder).isDir());

        // A singer of blanks proposes the song alone; an empty type ends the name with ".".
        w.addTask(1, [&](Tfrmchkurl *d) {
            QTRY_VERIFY_WITH_TIMEOUT(Find<QWidget>(d, "Panel_down")->isVisible(), 10000);
            proposed = Find<QLineEdit>(d, "txt_fname")->text();
            // Closing the dialog adds nothing.
            Find<QPushButton>(d, "btn_close")->click();
        });
        QCOMPARE(proposed, QStringLiteral("雨"));
        w.addTask(3, [&](Tfrmchkurl *d) { Window::name(d, QStringLiteral("无类型"), false); });
        QCOMPARE(w.tasks().rowAt(1).caption, QStringLiteral("无类型."));

        // The same file again: the listed row is selected, nothing is added.
        w.tasks().setSelected(0, false);
        w.addTask(0, [&](Tfrmchkurl *d) { Window::name(d, QStringLiteral("晴天.live")); });
        QCOMPARE(w.dialogs->messages.last(), QStringLiteral("当前歌曲的下载地址已经存在任务列表中"));
        QCOMPARE(w.tasks().count(), 2);
        QVERIFY(w.tasks().isSelected(0));
    }

    // Song_Fexsit 0 continues the 1000-byte file to the whole 50000 bytes. 1 asks, and yes
    // replaces the file while no leaves the task added and the file as it was. 2 refuses with a
    // message.
    void anExistingSongFollowsTheSetting_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QByteArray>("file");
        const QByteArray whole = QByteArray::fromStdString(FaultHttpServer::defaultBytes(0, 50000));
        const QByteArray kept = QByteArray::fromStdString(FaultHttpServer::defaultBytes(0, 1000));
        QTest::newRow("0 continues") << 0 << false << state::kFinished << whole;
        QTest::newRow("1 yes replaces") << 1 << true << state::kFinished << whole;
        QTest::newRow("1 no leaves it") << 1 << false << state::kAdded << kept;
        QTest::newRow("2 cancels") << 2 << false << state::kAdded << kept;
    }

    void anExistingSongFollowsTheSetting()
    {
        QFETCH(int, policy);
        QFETCH(bool, answer);
        QFETCH(QString, state);
        QFETCH(QByteArray, file);
        Window w(m_server.port());
        w.form->Settings.Song_Fexsit = policy;
        // The only answer scripted is for the single question policy 1 asks.
        w.dialogs->answers = {answer};
        QVERIFY(w.search());
        QDir().mkpath(w.form->DownloadFolder);
        // A 1000-byte true prefix, saved under the name the dialog will build from "晴天" and the
        // type mp3.
        QVERIFY(WriteBytes(w.songFile(QStringLiteral("晴天.mp3")),
                           QByteArray::fromStdString(FaultHttpServer::defaultBytes(0, 1000))));
        w.addTask(0, [&](Tfrmchkurl *d) { Window::name(d, QStringLiteral("晴天")); });
        QVERIFY(w.waitState(0, state));
        // Polled, because the file can still be changing when the state is reached.
        QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(w.songFile(QStringLiteral("晴天.mp3"))), file, 20000);
        QCOMPARE(w.dialogs->questions.size(), policy == 1 ? 1 : 0);
        QCOMPARE(w.dialogs->messages,
                 policy == 2 ? QStringList{QStringLiteral("歌曲已经存在.")} : QStringList());
    }

    // The popup's seven items read as a string of 1s and 0s in order. With nothing selected all
    // are off, and five other items are on in every case. A bare TaskRow with only its state set
    // is enough to drive each table line.
    void menuStatesFollowTheSelectedRow()
    {
        Window w(m_server.port());
        auto *menu = Find<QMenu>(w.form.get(), "PopupMenu3");
        const char *items[] = {"pop_11", "pop_12", "pop_13", "pop_21", "pop_22", "pop_23", "pop_down1"};
        auto states = [&] {
            // Emitting aboutToShow runs the menu's update without opening the menu.
            Q_EMIT menu->aboutToShow();
            QString out;
            for (const char *item : items)
                out += Find<QAction>(w.form.get(), item)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
            return out;
        };
        QCOMPARE(states(), QStringLiteral("0000000"));
        for (const char *always : {"pop_17", "pop_18", "pop_19", "pop_20", "N13"})
            QVERIFY(Find<QAction>(w.form.get(), always)->isEnabled());
        const std::pair<QString, const char *> table[] = {{state::kRunning, "0101001"},
                                                          {state::kFinished, "0011111"},
                                                          {state::kFailed, "1011001"},
                                                          {state::kStopped, "1011001"}};
        for (const auto &[code, expected] : table) {
            TaskRow row;
            row.sub[kSubState] = code;
            w.tasks().clear();
            w.tasks().append(row);
            w.tasks().setSelected(0, true);
            QCOMPARE(states(), QString::fromLatin1(expected));
        }
    }

    void startStopRestartAndTheDoubleClick()
    {
        Window w(m_server.port());
        // The stall after 2000 bytes keeps a running download in transfer long enough to stop it.
        m_server.add("/slow.mp3", Resource{.size = 400000, .stallAfter = 2000});
        QDir().mkpath(w.form->DownloadFolder);
        auto addRow = [&](const QString &name, const char *path, const QString &code, const QString &status) {
            TaskRow row;
            row.caption = name;
            row.sub[kSubAddress] =
                QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.port()).arg(QLatin1String(path));
            row.sub[kSubSaveFile] = w.songFile(name);
            // Here the loop stops before kSubState, which is set separately below.
            for (int s = kSubSlot; s < kSubState; ++s)
                row.sub[size_t(s)] = QStringLiteral("0");
            row.sub[kSubStatus] = status;
            row.sub[kSubState] = code;
            w.tasks().append(row);
        };
        // After "用户终止" F5 continues without a question; after "下载出错" it asks.
        w.form->Settings.Song_Fexsit = 1;
        addRow(QStringLiteral("a.mp3"), "/song.mp3", state::kStopped, status::kUserStopped);
        addRow(QStringLiteral("b.mp3"), "/song.mp3", state::kFailed, status::kError);
        // Both rows get a 100-byte true prefix, so continuing has a file to extend.
        for (const QString &name : {QStringLiteral("a.mp3"), QStringLiteral("b.mp3")})
            QVERIFY(WriteBytes(w.songFile(name),
                               QByteArray::fromStdString(FaultHttpServer::defaultBytes(0, 100))));
        auto *list = Find<QTableView>(w.form.get(), "List_down");
        list->setFocus();
        w.tasks().setSelected(0, true);
        QTest::keyClick(list, Qt::Key_F5);
        QVERIFY(w.waitState(0, state::kFinished));
        QVERIFY(w.dialogs->questions.isEmpty());
        w.tasks().setSelected(0, false);
        w.tasks().setSelected(1, true);
        // Answering no leaves the failed row failed and starts nothing.
        w.dialogs->answers = {false};
        QTest::keyClick(list, Qt::Key_F5);
        QCOMPARE(w.dialogs->questions, QStringList{QStringLiteral("歌曲已经存在,是否覆盖现在文件?")});
        QCOMPARE(w.tasks().subItem(1, kSubState), state::kFailed);

        // F6 stops a running row as stopped by the user; a double click on it continues.
        w.tasks().setSelected(1, false);
        addRow(QStringLiteral("c.mp3"), "/slow.mp3", state::kAdded, QString());
        w.tasks().setSelected(2, true);
        QVERIFY(w.form->taskPanel()->StartTask(2, false));
        // F6 is sent only once the transfer is under way, so the stop falls in the body.
        QVERIFY(QTest::qWaitFor([&] { return w.tasks().subItem(2, kSubStatus) == status::kTransferring; },
                                20000));
        QTest::keyClick(list, Qt::Key_F6);
        QVERIFY(w.waitState(2, state::kStopped));
        QCOMPARE(w.tasks().subItem(2, kSubStatus), status::kUserStopped);
        // A stop by the user leaves no retry pending.
        QCOMPARE(w.tasks().subItem(2, kSubRetryPending), QStringLiteral("0"));
        Q_EMIT list->doubleClicked(list->model()->index(2, 0));
        QVERIFY(QTest::qWaitFor([&] { return w.tasks().subItem(2, kSubStatus) == status::kTransferring; },
                                20000));
        // With 2000 bytes kept, the continued request starts one byte back, at 1999.
        QCOMPARE(m_server.seen("/slow.mp3").lastRange, "bytes=1999-");
        // Stopped directly through the queue, so the stalled transfer does not run on into the
        // next steps.
        w.form->taskPanel()->Queue().StopTask(2, false);
        QVERIFY(w.waitState(2, state::kStopped));

        // Restart writes the caption in the download folder from the beginning.
        w.tasks().setSelected(2, false);
        w.tasks().setSelected(1, true);
        // pop_13 restarts row b. The file is rewritten from the start to the full 50000 bytes,
        // whatever the 100-byte prefix held.
        Find<QAction>(w.form.get(), "pop_13")->trigger();
        QVERIFY(w.waitState(1, state::kFinished));
        QCOMPARE(ReadBytes(w.songFile(QStringLiteral("b.mp3"))).size(), 50000);

        // A double click on a finished row plays it while 播放已经下载的歌曲 is enabled.
        QStringList played;
        // The player is replaced by a recorder of "title|path".
        w.form->taskPanel()->setPlaySong(
            [&](const QString &t, const QString &a) { played << t + QLatin1Char('|') + a; });
        // Brings the menu's enabled states up to date for the selected finished row before the
        // double click.
        Q_EMIT Find<QMenu>(w.form.get(), "PopupMenu3")->aboutToShow();
        Q_EMIT list->doubleClicked(list->model()->index(1, 0));
        QCOMPARE(played, QStringList{QStringLiteral("b.mp3|") + w.songFile(QStringLiteral("b.mp3"))});

        // F9 opens the download folder; 外部播放歌曲 the song.
        QTest::keyClick(list, Qt::Key_F9);
        Find<QAction>(w.form.get(), "pop_23")->trigger();
        // The shell records opens in order: the folder from Song_DownPath, then the song file.
        QCOMPARE(w.shell->opened,
                 (QStringList{w.form->Settings.Song_DownPath, w.songFile(QStringLiteral("b.mp3"))}));
    }

    void aFinishedDownloadFollowsTheSettings_data()
    {
        // remove sets Song_DownOk_0 and play sets Song_DownOk_1. The four rows cover every
        // combination.
        QTest::addColumn<int>("remove");
        QTest::addColumn<int>("play");
        QTest::newRow("keep") << 0 << 0;
        QTest::newRow("remove") << 1 << 0;
        QTest::newRow("play") << 0 << 1;
        QTest::newRow("both") << 1 << 1;
    }

    void aFinishedDownloadFollowsTheSettings()
    {
        QFETCH(int, remove);
        QFETCH(int, play);
        Window w(m_server.port());
        w.form->Settings.Song_DownOk_0 = remove;
        w.form->Settings.Song_DownOk_1 = play;
        QStringList played;
        w.form->taskPanel()->setPlaySong(
            [&](const QString &t, const QString &a) { played << t + QLatin1Char('|') + a; });
        QVERIFY(w.search());
        w.addTask(0, [&](Tfrmchkurl *d) { Window::name(d, QStringLiteral("晴天")); });
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Done when no worker remains for the row and the row is finished or already
                // removed. Id 0 is passed once the list is empty.
                return !w.form->taskPanel()->Queue().workerFor(w.tasks().count() ? w.tasks().rowAt(0).id
                                                                                 : 0) &&
                       (w.tasks().count() == 0 || w.tasks().subItem(0, kSubState) == state::kFinished);
            },
            20000));
        QCOMPARE(w.tasks().count(), remove ? 0 : 1);
        QCOMPARE(played,
                 play ? QStringList{QStringLiteral("晴天.mp3|") + w.songFile(QStringLiteral("晴天.mp3"))}
                      : QStringList());
        // The downloaded file stays on disk even when the finished row is removed.
        QCOMPARE(ReadBytes(w.songFile(QStringLiteral("晴天.mp3"))).size(), 50000);
    }
};

SORVANE_QTEST_MAIN(TaskPanelTest)
#include "task_panel_test.moc"
