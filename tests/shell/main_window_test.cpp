// The main window as a user meets it, offscreen: start-up, views and their sizes, the
// layout rules, the shortcut rules, the settings menus and the exit question.

#include "core/download/task_row.h"
#include "core/settings/settings.h"
#include "core/util/encoding.h"
#include "gui/download/task_list_view_model.h"
#include "gui/download/task_panel.h"
#include "gui/help/about_box.h"
#include "gui/help/help_menu.h"
#include "gui/lyrics/lyrics_view.h"
#include "gui/platform/dialogs.h"
#include "gui/platform/web_browser.h"
#include "gui/search/search_view.h"
#include "gui/shell/main_window.h"
#include "gui/widgets/widgets.h"

#include "support/files.h"
#include "support/form_lookup.h"
#include "support/qt_test_main.h"
#include "support/recording_adapters.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace sorvane;
using namespace sorvane::test;

// Each slot builds its own Fixture, so every test starts from a fresh program folder that holds no
// settings or task list unless the options put files there.
class MainFormTest : public QObject
{
    Q_OBJECT

private:
    // A window on a program folder of its own. The data folder may hold files (or, as a
    // fault, folders in their place) before the window starts.
    struct Fixture
    {
        struct Options
        {
            bool show = true;
            std::shared_ptr<Dialogs> dialogs; // the real boxes instead of the scripted ones
            // Written into data/ before the window starts, as a file name and raw bytes.
            QList<std::pair<QString, QByteArray>> dataFiles;
            // Created inside data/ so that a folder sits where a file is expected.
            QStringList dataFolders;
        };

        QTemporaryDir programDir;
        // Tests read back what the scripted dialogs recorded (messages, errors, the last title and
        // start folder) and preset their answers and folder. The shell records what the window
        // asks to open.
        std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
        std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
        // What the window receives: the dialogs given in Options, or else the scripted ones. It is
        // declared after dialogs so that its initializer can read it, and dialogs stays scripted
        // and unused when real boxes are given.
        std::shared_ptr<Dialogs> boxes;
        std::unique_ptr<TForm1> form;

        Fixture() : Fixture(Options{}) {}
        explicit Fixture(Options options) : boxes(options.dialogs ? options.dialogs : dialogs)
        {
            const QString data = programDir.path() + QStringLiteral("/data/");
            // data/ is only made here when something must go into it; otherwise the window creates
            // it itself, as the start-up test checks.
            if (!options.dataFiles.isEmpty() || !options.dataFolders.isEmpty())
                QDir().mkpath(data);
            for (const auto &[name, bytes] : options.dataFiles)
                QVERIFY(WriteBytes(data + name, bytes));
            for (const QString &folder : options.dataFolders)
                QVERIFY(QDir().mkpath(data + folder));
            form = open(options.show);
        }
        ~Fixture()
        {
            if (form) {
                // Closing for real would ask; tests that need the question ask it themselves.
                form->hide();
                form.reset();
            }
        }
        // Another window on the same folder, as the next start of the program.
        std::unique_ptr<TForm1> open(bool show = true)
        {
            auto w = std::make_unique<TForm1>(
                FormEnvironment{programDir.path() + QStringLiteral("/"), boxes, shell});
            if (show) {
                w->show();
                if (!QTest::qWaitForWindowExposed(w.get()))
                    qWarning("window not exposed");
            }
            return w;
        }
        // Decodes the file as GB18030. A file that cannot be opened, including a missing one,
        // reads as an empty string.
        QString settingsText() const
        {
            QFile f(form->SettingsFile());
            return f.open(QIODevice::ReadOnly) ? DecodeGb18030(f.readAll()) : QString();
        }
    };

    // Splits the combination into the key and the modifiers that QTest::keyClick expects.
    static void press(QWidget *target, QKeyCombination key)
    {
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
    }

private Q_SLOTS:
    void startsInTheHomeViewCentredWithItsDataFolder()
    {
        // Built hidden so the size and centring can be checked before the first show. The window
        // is 500x330, centred with halves rounded and raised 20 pixels: on a 1920x1080 screen, x =
        // 710 and y = 375 - 20 = 355.
        Fixture f(Fixture::Options{.show = false});
        TForm1 &w = *f.form;
        QCOMPARE(w.size(), QSize(500, 330));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto half = [](int v) { return int(std::nearbyint(v / 2.0)); };
        QCOMPARE(w.pos(), QPoint(half(screen.width() - 500), half(screen.height() - 330) - 20));
        QVERIFY(QFileInfo(f.programDir.path() + QStringLiteral("/data")).isDir());
        QCOMPARE(w.DataDir(), QDir::toNativeSeparators(f.programDir.path() + QStringLiteral("/data/")));
        QCOMPARE(w.windowTitle(), QStringLiteral("Mp3Sorvane2005.beta2"));
        QVERIFY(Find<QWidget>(&w, "Panel7")->isVisibleTo(&w));
        QVERIFY(!Find<QWidget>(&w, "Panel1")->isVisibleTo(&w));
        QVERIFY(!Find<QWidget>(&w, "Panel3")->isVisibleTo(&w));
        QVERIFY(!Find<QMenu>(&w, "M2")->menuAction()->isVisible());
        QVERIFY(!Find<QMenu>(&w, "M3")->menuAction()->isVisible());
        QVERIFY(!Find<QMenu>(&w, "M4")->menuAction()->isVisible());
        QVERIFY(Find<QToolButton>(&w, "btn_1")->isEnabled());
        QVERIFY(!Find<QToolButton>(&w, "btn_2")->isEnabled());

        // On the first show the menus are ticked from the defaults because no file exists, and
        // showing does not write the file.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // First show: defaults applied, the file not yet written.
        QVERIFY(Find<QAction>(&w, "song_downtype_all")->isChecked());
        QVERIFY(Find<QAction>(&w, "song_downserver_baidu")->isChecked());
        QVERIFY(Find<QAction>(&w, "lrc_fexsit_1")->isChecked());
        QVERIFY(Find<QAction>(&w, "song_fexsit_1")->isChecked());
        QVERIFY(Find<QAction>(&w, "song_downok_0")->isChecked());
        QVERIFY(!Find<QAction>(&w, "song_downok_1")->isChecked());
        QVERIFY(!Find<QAction>(&w, "Set_WangGe")->isChecked());
        QVERIFY(!Find<QTableView>(&w, "list_find")->showGrid());
        QVERIFY(!Find<QTableView>(&w, "List_down")->showGrid());
        QCOMPARE(w.DownloadFolder, w.DataDir());
        QVERIFY(!QFile::exists(w.SettingsFile()));
        // Panel8, 329x209, is centred inside Panel7 with halves rounded.
        QCOMPARE(Find<QWidget>(&w, "Panel8")->pos(),
                 QPoint(int(std::nearbyint((Find<QWidget>(&w, "Panel7")->width() - 329) / 2.0)),
                        int(std::nearbyint((Find<QWidget>(&w, "Panel7")->height() - 209) / 2.0))));
    }

    // The home view shows no page, so the window starts without the web engine; each
    // browser comes when its view first needs it.
    void browsersComeWhenTheirViewsNeedThem()
    {
        Fixture f;
        TForm1 &w = *f.form;
        QVERIFY(w.findChildren<TWebBrowser *>().isEmpty());
        w.SwitchView(2);
        QVERIFY(w.findChildren<TWebBrowser *>().isEmpty()); // until the first search
        w.SwitchView(1);
        // Switching to the lyrics view creates exactly one browser, inside the lyrics view.
        const QList<TWebBrowser *> lyrics = w.lyrics()->findChildren<TWebBrowser *>();
        QCOMPARE(lyrics.size(), 1);
        QCOMPARE(lyrics.first()->objectName(), QStringLiteral("WebBrowser3")); // the start page
        QVERIFY(lyrics.first()->isVisible());
        // The hidden temporary browser is created on the first call and the same one is returned
        // afterwards.
        TWebBrowser *temp = w.tempBrowser();
        QCOMPARE(temp->objectName(), QStringLiteral("TempWebBrowser"));
        QCOMPARE(w.tempBrowser(), temp);
        QVERIFY(!temp->isVisible());
    }

    void switchViewSizes_data()
    {
        QTest::addColumn<QSize>("before");
        QTest::addColumn<int>("view");
        QTest::addColumn<QSize>("after");
        // The rows pin the rule: 510 wide grows to 650 and 340 high grows to 400, while 511 and
        // 341 stay as they are. Larger windows keep their size, and the home view always returns
        // to 500x330.
        QTest::newRow("510x340 lyrics") << QSize(510, 340) << 1 << QSize(650, 400);
        QTest::newRow("511x341 lyrics") << QSize(511, 341) << 1 << QSize(511, 341);
        QTest::newRow("510x341 search") << QSize(510, 341) << 2 << QSize(650, 341);
        QTest::newRow("900x700 lyrics") << QSize(900, 700) << 1 << QSize(900, 700);
        QTest::newRow("900x700 search") << QSize(900, 700) << 2 << QSize(900, 700);
        QTest::newRow("900x700 home") << QSize(900, 700) << 0 << QSize(500, 330);
    }

    void switchViewSizes()
    {
        QFETCH(QSize, before);
        QFETCH(int, view);
        QFETCH(QSize, after);
        Fixture f;
        TForm1 &w = *f.form;
        w.resize(before);
        // QTRY_COMPARE waits, because a resize of a shown window may only be applied once the
        // window system answers.
        QTRY_COMPARE(w.size(), before);
        w.SwitchView(view);
        QCOMPARE(w.size(), after);
        QCOMPARE(w.CurrentView(), view);
        QCOMPARE(Find<QWidget>(&w, "Panel7")->isVisible(), view == 0);
        QCOMPARE(Find<QWidget>(&w, "Panel1")->isVisible(), view == 1);
        QCOMPARE(Find<QWidget>(&w, "Panel3")->isVisible(), view == 2);
        QCOMPARE(Find<QMenu>(&w, "M2")->menuAction()->isVisible(), view == 1);
        QCOMPARE(Find<QMenu>(&w, "M3")->menuAction()->isVisible(), view == 2);
        // M4 shows in both non-home views, while M2 and M3 each belong to one view.
        QCOMPARE(Find<QMenu>(&w, "M4")->menuAction()->isVisible(), view != 0);
    }

    void viewsAreReachedOnlyThroughHome()
    {
        Fixture f;
        TForm1 &w = *f.form;
        QTest::mouseClick(Find<QWidget>(&w, "Image2"), Qt::LeftButton);
        QCOMPARE(w.CurrentView(), 1);
        w.resize(900, 700);
        QTRY_COMPARE(w.size(), QSize(900, 700));
        // Escape in Edit1 and the N13 action both return to the home view and restore 500x330.
        // Image4 only shows a message and stays at home.
        press(Find<QLineEdit>(&w, "Edit1"), QKeyCombination(Qt::Key_Escape));
        QCOMPARE(w.CurrentView(), 0);
        QCOMPARE(w.size(), QSize(500, 330));
        QTest::mouseClick(Find<QWidget>(&w, "Image3"), Qt::LeftButton);
        QCOMPARE(w.CurrentView(), 2);
        Find<QAction>(&w, "N13")->trigger();
        QCOMPARE(w.CurrentView(), 0);
        QTest::mouseClick(Find<QWidget>(&w, "Image4"), Qt::LeftButton);
        QCOMPARE(f.dialogs->messages, QStringList{QStringLiteral("下一版本推出,敬请关注.")});
        QCOMPARE(w.CurrentView(), 0);
    }

    void layoutRules()
    {
        Fixture f;
        TForm1 &w = *f.form;
        w.SwitchView(2);
        w.resize(700, 500);
        QTRY_COMPARE(w.size(), QSize(700, 500));
        // The progress bar lies over the status bar, right of its 80-pixel text panel.
        QCOMPARE(Find<QProgressBar>(&w, "prb")->geometry(),
                 QRect(80, Find<QWidget>(&w, "stb")->y() + 2, Find<QWidget>(&w, "stb")->width() - 82, 16));

        // A task list panel taller than the view less 10 drops to the view / 2.5.
        Find<SizePanel>(&w, "DownPanel")->setPanelHeight(Find<QWidget>(&w, "Panel3")->height() - 10);
        // The limit is the view height less 10: a panel at exactly that height stays, and one
        // pixel more drops it to the view height / 2.5, rounded.
        w.search()->Panel3Resize();
        QCOMPARE(Find<SizePanel>(&w, "DownPanel")->panelHeight(), Find<QWidget>(&w, "Panel3")->height() - 10);
        Find<SizePanel>(&w, "DownPanel")->setPanelHeight(Find<QWidget>(&w, "Panel3")->height() - 9);
        w.search()->Panel3Resize();
        QCOMPARE(Find<SizePanel>(&w, "DownPanel")->panelHeight(),
                 int(std::nearbyint(Find<QWidget>(&w, "Panel3")->height() / 2.5)));

        // The rule runs by itself when the view shrinks under the panel.
        Find<SizePanel>(&w, "DownPanel")->setPanelHeight(400);
        w.resize(700, 420);
        QTRY_COMPARE(w.size(), QSize(700, 420));
        QTRY_VERIFY(Find<SizePanel>(&w, "DownPanel")->panelHeight() < 400);
        QCOMPARE(Find<SizePanel>(&w, "DownPanel")->panelHeight(),
                 int(std::nearbyint(Find<QWidget>(&w, "Panel3")->height() / 2.5)));

        w.SwitchView(0);
        QTRY_COMPARE(Find<QWidget>(&w, "Panel8")->pos(),
                     QPoint(int(std::nearbyint((Find<QWidget>(&w, "Panel7")->width() - 329) / 2.0)),
                            int(std::nearbyint((Find<QWidget>(&w, "Panel7")->height() - 209) / 2.0))));
    }

    void panel3RuleTable_data()
    {
        QTest::addColumn<int>("viewHeight");
        QTest::addColumn<int>("panelHeight");
        QTest::addColumn<int>("expected");
        // View 300 gives a limit of 290, so 295 drops to round(300 / 2.5) = 120 and 290 stays.
        // View 335 gives a limit of 325, so 326 drops to 134 and 325 stays.
        QTest::newRow("300/295") << 300 << 295 << 120;
        QTest::newRow("300/290") << 300 << 290 << 290;
        QTest::newRow("335/326") << 335 << 326 << 134;
        QTest::newRow("335/325") << 335 << 325 << 325;
    }

    void panel3RuleTable()
    {
        QFETCH(int, viewHeight);
        QFETCH(int, panelHeight);
        QFETCH(int, expected);
        Fixture f;
        TForm1 &w = *f.form;
        w.SwitchView(2);
        // The window height outside Panel3, measured once so that the window can be resized to
        // give Panel3 exactly viewHeight.
        const int chrome = w.height() - Find<QWidget>(&w, "Panel3")->height();
        Find<SizePanel>(&w, "DownPanel")->setPanelHeight(panelHeight);
        w.resize(700, viewHeight + chrome);
        QTRY_COMPARE(Find<QWidget>(&w, "Panel3")->height(), viewHeight);
        w.search()->Panel3Resize();
        QCOMPARE(Find<SizePanel>(&w, "DownPanel")->panelHeight(), expected);
    }

    void shortcutRules()
    {
        Fixture f;
        TForm1 &w = *f.form;
        QSignalSpy start(Find<QAction>(&w, "pop_11"), &QAction::triggered);
        QSignalSpy chooseFiles(Find<QToolButton>(&w, "btn_1"), &QToolButton::clicked);
        QSignalSpy match(Find<QToolButton>(&w, "btn_2"), &QToolButton::clicked);
        QSignalSpy thunder(Find<QAction>(&w, "pop_09"), &QAction::triggered);
        QSignalSpy thunderAll(Find<QAction>(&w, "N29"), &QAction::triggered);

        w.SwitchView(2);
        // F5 belongs to "开始(&S)" while the task list has the focus ...
        Find<QTableView>(&w, "List_down")->setFocus();
        press(Find<QTableView>(&w, "List_down"), QKeyCombination(Qt::Key_F5));
        QCOMPARE(start.count(), 1);
        // Taken by the list's item, the key does not also reach the page-opening shortcut.
        QVERIFY(f.shell->opened.isEmpty());
        // ... and a disabled item swallows its key instead of passing it on.
        Find<QAction>(&w, "pop_11")->setEnabled(false);
        press(Find<QTableView>(&w, "List_down"), QKeyCombination(Qt::Key_F5));
        QCOMPARE(start.count(), 1);
        QVERIFY(f.shell->opened.isEmpty());
        Find<QAction>(&w, "pop_11")->setEnabled(true);
        // Elsewhere F5 opens the new-version page.
        Find<QLineEdit>(&w, "txt_key")->setFocus();
        press(Find<QLineEdit>(&w, "txt_key"), QKeyCombination(Qt::Key_F5));
        QCOMPARE(f.shell->opened, QStringList{QStringLiteral("http://127.0.0.1:8760/Qavot/beta/")});
        // F1 opens the help page from anywhere, even while the task list has the focus.
        press(Find<QTableView>(&w, "List_down"), QKeyCombination(Qt::Key_F1));
        QCOMPARE(f.shell->opened.last(), QStringLiteral("http://127.0.0.1:8760/Qavot/help/"));

        // Ctrl+O works in the search view, where the lyrics menu is hidden.
        press(Find<QLineEdit>(&w, "txt_key"), QKeyCombination(Qt::ControlModifier, Qt::Key_O));
        QCOMPARE(chooseFiles.count(), 1);
        // Ctrl+P does nothing while "开始配对" is disabled.
        press(Find<QLineEdit>(&w, "txt_key"), QKeyCombination(Qt::ControlModifier, Qt::Key_P));
        QCOMPARE(match.count(), 0);

        // Two items carry Shift+4: the first in menu order takes it; the symbol a US
        // keyboard sends for Shift+4 counts as the same key.
        Find<QTableView>(&w, "list_find")->setFocus();
        QTest::keyClick(Find<QTableView>(&w, "list_find"), Qt::Key_Dollar, Qt::ShiftModifier);
        QCOMPARE(thunder.count(), 1);
        QCOMPARE(thunderAll.count(), 0);
        // A submenu whose item above is disabled swallows the keys below it.
        Find<QAction>(&w, "D1")->setEnabled(false);
        press(Find<QTableView>(&w, "list_find"), QKeyCombination(Qt::ShiftModifier, Qt::Key_4));
        QCOMPARE(thunder.count(), 1);

        // Ctrl+W of the hidden settings menu works in the home view.
        w.SwitchView(0);
        press(Find<QWidget>(&w, "Panel7"), QKeyCombination(Qt::ControlModifier, Qt::Key_W));
        QVERIFY(Find<QAction>(&w, "Set_WangGe")->isChecked());
        // The shortcut both ticks the item and updates the stored Settings record.
        QCOMPARE(w.Settings.Set_WangGe, 1);
    }

    void contextMenuItemsKeepTheStateTheirOpenHandlerGave()
    {
        Fixture f;
        TForm1 &w = *f.form;
        // An open handler that disables "开始(&S)", as the task commands' does for a
        // running row; the key follows what it last set, without opening the menu again.
        connect(Find<QMenu>(&w, "PopupMenu3"), &QMenu::aboutToShow, &w,
                [&w] { Find<QAction>(&w, "pop_11")->setEnabled(false); });
        QSignalSpy start(Find<QAction>(&w, "pop_11"), &QAction::triggered);
        w.SwitchView(2);
        Find<QTableView>(&w, "List_down")->setFocus();
        press(Find<QTableView>(&w, "List_down"), QKeyCombination(Qt::Key_F5));
        QCOMPARE(start.count(), 1);
        // Opening the menu runs the handler, which disables the item. After the menu closes, F5 is
        // swallowed and not passed on to the page shortcut.
        Find<QMenu>(&w, "PopupMenu3")->popup(Find<QTableView>(&w, "List_down")->mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY(Find<QMenu>(&w, "PopupMenu3")->isVisible());
        Find<QMenu>(&w, "PopupMenu3")->hide();
        press(Find<QTableView>(&w, "List_down"), QKeyCombination(Qt::Key_F5));
        QCOMPARE(start.count(), 1);
        QVERIFY(f.shell->opened.isEmpty());
    }

    void settingsMenusRoundTripThroughTheFile()
    {
        Fixture f;
        TForm1 &w = *f.form;
        // The first change creates the settings file.
        Find<QAction>(&w, "song_downserver_tom")->trigger();
        QVERIFY(Find<QAction>(&w, "song_downserver_tom")->isChecked());
        QVERIFY(!Find<QAction>(&w, "song_downserver_baidu")->isChecked());
        QVERIFY(f.settingsText().contains(QStringLiteral("Song_DownServer=tom\r\n")));

        // Clicking the ticked item rewrites the file and leaves the tick where it was.
        QFile::remove(w.SettingsFile());
        Find<QAction>(&w, "song_downserver_tom")->trigger();
        QVERIFY(Find<QAction>(&w, "song_downserver_tom")->isChecked());
        QVERIFY(f.settingsText().contains(QStringLiteral("Song_DownServer=tom\r\n")));

        Find<QAction>(&w, "song_downtype_all")->trigger(); // already ticked: stays "All"
        QVERIFY(f.settingsText().contains(QStringLiteral("Song_DownType=All\r\n")));
        // Choosing all after another item writes a lowercase "all", while the untouched default
        // was written as "All"; either way the same item is ticked.
        Find<QAction>(&w, "song_downtype_mp3")->trigger();
        Find<QAction>(&w, "song_downtype_all")->trigger();
        QVERIFY(f.settingsText().contains(QStringLiteral("Song_DownType=all\r\n")));
        QVERIFY(Find<QAction>(&w, "song_downtype_all")->isChecked());

        Find<QAction>(&w, "lrc_fexsit_2")->trigger();
        QCOMPARE(w.Settings.Lrc_Fexsit, 2);
        Find<QAction>(&w, "song_fexsit_0")->trigger();
        // Items in a group untick each other, so choosing song_downok_1 clears song_downok_0.
        Find<QAction>(&w, "song_downok_0")->trigger();
        Find<QAction>(&w, "song_downok_1")->trigger();
        QVERIFY(!Find<QAction>(&w, "song_downok_0")->isChecked());
        QVERIFY(Find<QAction>(&w, "song_downok_1")->isChecked());

        Find<QAction>(&w, "Set_WangGe")->trigger();
        QVERIFY(Find<QTableView>(&w, "list_find")->showGrid());
        QVERIFY(Find<QTableView>(&w, "List_down")->showGrid());

        // The scripted folder stands for the user's choice. The dialog opens at the data folder,
        // and the stored path has no trailing separator while DownloadFolder gains one.
        f.dialogs->folder = QStringLiteral("/media/songs");
        Find<QAction>(&w, "song_downpath")->trigger();
        QCOMPARE(f.dialogs->lastTitle, QStringLiteral("选择下载歌曲保存的路径"));
        QCOMPARE(f.dialogs->lastInitialDir, w.DataDir());
        QCOMPARE(w.DownloadFolder, QStringLiteral("/media/songs/"));
        // With no folder set, the scripted dialog reports a cancel.
        f.dialogs->folder.reset();
        Find<QAction>(&w, "song_downpath")->trigger(); // cancelled: nothing changes
        QCOMPARE(w.Settings.Song_DownPath, QStringLiteral("/media/songs"));

        // A new window reads back exactly what the menus stored.
        const QString text = f.settingsText();
        for (const char *line :
             {"Song_DownType=all", "Song_DownServer=tom", "Song_DownPath=/media/songs", "Song_Fexsit=0",
              "Song_DownOk_0=0", "Song_DownOk_1=1", "Lrc_Fexsit=2", "Set_WangGe=1"})
            QVERIFY2(text.contains(QLatin1String(line) + QStringLiteral("\r\n")), line);
        // The second window reads the file and ticks the same items. It is hidden before it goes,
        // as the fixture does, so no exit question is asked.
        const std::unique_ptr<TForm1> again = f.open();
        QCOMPARE(again->Settings, w.Settings);
        QVERIFY(Find<QAction>(again.get(), "lrc_fexsit_2")->isChecked());
        QVERIFY(Find<QAction>(again.get(), "song_fexsit_0")->isChecked());
        QVERIFY(Find<QAction>(again.get(), "Set_WangGe")->isChecked());
        QVERIFY(Find<QTableView>(again.get(), "List_down")->showGrid());
        again->hide();
    }

    void oddValuesTickTheFallbackItems()
    {
        // Values no item matches still load as stored, and Song_Fexsit stays 7, but the menus tick
        // the fallback items. The capitalised "MP3" ticks all, and 7 ticks the item for 1.
        Fixture f(Fixture::Options{
            .dataFiles = {{QStringLiteral("Qavotsetup.dll"),
                           "[Qavot]\r\nSong_DownType=MP3\r\nSong_Fexsit=7\r\nSong_DownServer=yisou\r\n"}}});
        TForm1 &w = *f.form;
        QVERIFY(Find<QAction>(&w, "song_downtype_all")->isChecked());
        QVERIFY(Find<QAction>(&w, "song_fexsit_1")->isChecked());
        QCOMPARE(w.Settings.Song_Fexsit, 7);
        QVERIFY(Find<QAction>(&w, "song_downserver_yisou")->isChecked());
    }

    void failedWriteIsReported()
    {
        Fixture f;
        TForm1 &w = *f.form;
        Find<QAction>(&w, "song_downserver_tom")->trigger();
        // The first trigger created the file and it is now read-only. The second change is kept in
        // memory and reported through the error dialog, while the file keeps the old value.
        QFile::setPermissions(w.SettingsFile(), QFileDevice::ReadOwner);
        Find<QAction>(&w, "song_downserver_yisou")->trigger();
        QCOMPARE(f.dialogs->errors, QStringList{QStringLiteral("Unable to write to ") + w.SettingsFile()});
        QCOMPARE(w.Settings.Song_DownServer, QStringLiteral("yisou"));
        QVERIFY(f.settingsText().contains(QStringLiteral("Song_DownServer=tom\r\n")));
        QFile::setPermissions(w.SettingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void downloadFolderWithALineBreakIsRefused()
    {
        Fixture f;
        TForm1 &w = *f.form;
        const TSetIni before = w.Settings;
        // The refusal comes as a message, not an error. Neither the settings nor the file change,
        // so no injected host entry appears.
        f.dialogs->folder = QStringLiteral("/media/x\nHost_Lrc=elsewhere:80");
        Find<QAction>(&w, "song_downpath")->trigger();
        QCOMPARE(f.dialogs->messages,
                 QStringList{QStringLiteral("保存目录的名称不能包含换行符,请另选一个目录.")});
        QVERIFY(f.dialogs->errors.isEmpty());
        QCOMPARE(w.Settings, before);
        QCOMPARE(w.DownloadFolder, DownloadFolderOf(before));
        QCOMPARE(LoadSiteHosts(w.SettingsFile()), DefaultSiteHosts());
    }

    void smallCommands()
    {
        Fixture f;
        TForm1 &w = *f.form;
        Find<QLineEdit>(&w, "Edit1")->setText(QStringLiteral("/music/"));
        // A double click opens the edit's text through the shell, and clicking Label1 opens one
        // more entry.
        QTest::mouseDClick(Find<QLineEdit>(&w, "Edit1"), Qt::LeftButton);
        QCOMPARE(f.shell->opened, QStringList{QStringLiteral("/music/")});
        QTest::mouseClick(Find<ClickLabel>(w.lyrics(), "Label1"), Qt::LeftButton);
        QCOMPARE(f.shell->opened.size(), 2);

        QSignalSpy chooseFiles(Find<QToolButton>(&w, "btn_1"), &QToolButton::clicked);
        // O1 and P1 click their buttons only while those are enabled; btn_2 starts disabled, so P1
        // first does nothing.
        Find<QAction>(&w, "O1")->trigger();
        QCOMPARE(chooseFiles.count(), 1);
        Find<QToolButton>(&w, "btn_1")->setEnabled(false);
        Find<QAction>(&w, "O1")->trigger();
        QCOMPARE(chooseFiles.count(), 1);
        QSignalSpy match(Find<QToolButton>(&w, "btn_2"), &QToolButton::clicked);
        Find<QAction>(&w, "P1")->trigger();
        QCOMPARE(match.count(), 0);
        Find<QToolButton>(&w, "btn_2")->setEnabled(true);
        Find<QAction>(&w, "P1")->trigger();
        QCOMPARE(match.count(), 1);
    }

    void exitQuestion()
    {
        // Uses the real message box. The zero-delay timer fires inside the modal loop that the
        // trigger starts and answers from there.
        Fixture f(Fixture::Options{.dialogs = std::make_shared<QtDialogs>()});
        TForm1 &w = *f.form;
        QString asked;
        // Esc answers No: the window stays.
        QTimer::singleShot(0, this, [&asked] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            // Title and text are joined with '|' so that one check covers both.
            asked = box->windowTitle() + QLatin1Char('|') + box->text();
            QCOMPARE(box->defaultButton()->text(), QStringLiteral("&Yes"));
            QTest::keyClick(box, Qt::Key_Escape);
        });
        Find<QAction>(&w, "Q1")->trigger();
        QCOMPARE(asked, QStringLiteral("Warning|确认要退出【Sorvane】吗?"));
        QVERIFY(w.isVisible());
        // Answering No writes no task list.
        QVERIFY(!QFile::exists(w.TaskListFile()));

        QTimer::singleShot(0, this, [] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QTest::keyClick(box, Qt::Key_Return);
        });
        // close returns true once the Yes answer has accepted it.
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        // Yes writes the task list, even an empty one.
        QVERIFY(QFile::exists(w.TaskListFile()));
        QCOMPARE(QFileInfo(w.TaskListFile()).size(), 0);
    }

    void taskListComesBackAfterARestart()
    {
        // The second line has too few fields and is not loaded, so one task comes back.
        Fixture f(Fixture::Options{
            .dataFiles = {{QStringLiteral("DefaultList.qavot"),
                           EncodeGb18030(QStringLiteral(
                               "晴天.mp3#Qavot#5000#Qavot#1200#Qavot#24 "
                               "%#Qavot#下载中...#Qavot#http://h/a.mp3#Qavot#/m/晴天.mp3#Qavot#"
                               "0#Qavot#0#Qavot#0#Qavot#0#Qavot#2#Qavot#\r\nshort#Qavot#\r\n"))}}});
        TForm1 &w = *f.form;
        const TaskListModel &tasks = w.taskPanel()->Tasks();
        const QAbstractItemModel *shown = Find<QTableView>(&w, "List_down")->model();
        QCOMPARE(tasks.count(), 1);
        QCOMPARE(shown->index(0, 0).data().toString(), QStringLiteral("晴天.mp3"));
        QCOMPARE(shown->index(0, 4).data().toString(), QStringLiteral("下载中..."));
        QVERIFY(!shown->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        // A running row is saved as stopped by the user.
        w.taskPanel()->Tasks().setSubItem(0, kSubState, QStringLiteral("1"));
        // One scripted Yes answers the exit question.
        f.dialogs->answers = {true};
        QVERIFY(w.close());
        f.form.reset();

        const std::unique_ptr<TForm1> again = f.open();
        const TaskListModel &reread = again->taskPanel()->Tasks();
        QCOMPARE(reread.count(), 1);
        QCOMPARE(reread.subItem(0, kSubStatus), QStringLiteral("用户终止"));
        QCOMPARE(reread.subItem(0, kSubState), QStringLiteral("2"));
        QCOMPARE(reread.subItem(0, kSubDone), QStringLiteral("1200"));
        again->hide();
    }

    void unreadableTaskListDoesNotStopTheStart()
    {
        // A folder under the task list's name cannot be read or written. The window starts with no
        // tasks and closes without reporting an error.
        Fixture f(
            Fixture::Options{.dataFolders = {QStringLiteral("DefaultList.qavot")}}); // a folder, not a file
        TForm1 &w = *f.form;
        QCOMPARE(w.taskPanel()->Tasks().count(), 0);
        f.dialogs->answers = {true};
        QVERIFY(w.close()); // the save fails quietly and the window closes all the same
        QVERIFY(f.dialogs->errors.isEmpty());
    }

    void aboutBoxAndLinks()
    {
        Fixture f;
        TForm1 &w = *f.form;
        QCOMPARE(w.helpMenu()->AboutBox()->windowTitle(), QStringLiteral("About"));
        QCOMPARE(w.helpMenu()->AboutBox()->size(), QSize(298, 205));
        // F2 opens the about box modally, and the timer drives it from inside that loop. Escape
        // does not close it, the two labels each open their link, and Return closes it.
        QTimer::singleShot(0, this, [&w] {
            QTRY_VERIFY(w.helpMenu()->AboutBox()->isVisible());
            QTest::keyClick(w.helpMenu()->AboutBox(), Qt::Key_Escape); // no cancel button: stays open
            QVERIFY(w.helpMenu()->AboutBox()->isVisible());
            QTest::mouseClick(w.helpMenu()->AboutBox()->Copyright, Qt::LeftButton);
            QTest::mouseClick(w.helpMenu()->AboutBox()->Label1, Qt::LeftButton);
            QTest::keyClick(w.helpMenu()->AboutBox(), Qt::Key_Return);
        });
        press(Find<QWidget>(&w, "Panel7"), QKeyCombination(Qt::Key_F2));
        QVERIFY(!w.helpMenu()->AboutBox()->isVisible());
        QCOMPARE(f.shell->opened, (QStringList{QStringLiteral("http://127.0.0.1:8760/"),
                                               QStringLiteral("mailto:sorvane@localhost")}));
    }
};

SORVANE_QTEST_MAIN(MainFormTest)
#include "main_window_test.moc"
