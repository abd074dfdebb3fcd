// The main window as a user meets it, offscreen: start-up, views and their sizes, the
// layout rules, the shortcut rules, the settings menus and the exit question.

#include "gui/help/about_box.h"
#include "gui/shell/main_window.h"
#include "core/settings/settings.h"
#include "gui/download/task_list_view_model.h"
#include "core/download/task_row.h"
#include "gui/platform/dialogs.h"
#include "gui/widgets/widgets.h"
#include "core/util/encoding.h"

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

class MainFormTest : public QObject
{
    Q_OBJECT

private:
    struct Fixture
    {
        QTemporaryDir programDir;
        std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
        std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
        std::unique_ptr<TForm1> form;

        explicit Fixture(bool show = true, std::shared_ptr<Dialogs> realDialogs = nullptr)
        {
            form = std::make_unique<TForm1>(FormEnvironment{
                programDir.path() + QStringLiteral("/"),
                realDialogs ? realDialogs : std::static_pointer_cast<Dialogs>(dialogs), shell});
            if (show) {
                form->show();
                QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            }
        }
        ~Fixture()
        {
            if (form) {
                // Closing for real would ask; tests that need the question ask it themselves.
                form->hide();
                form.reset();
            }
        }
        QString settingsText() const
        {
            QFile f(form->SettingsFile());
            return f.open(QIODevice::ReadOnly) ? DecodeGb18030(f.readAll()) : QString();
        }
    };

    static void press(QWidget *target, QKeyCombination key)
    {
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
    }

private Q_SLOTS:
    void startsInTheHomeViewCentredWithItsDataFolder()
    {
        Fixture f(false);
        TForm1 &w = *f.form;
        QCOMPARE(w.size(), QSize(500, 330));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto half = [](int v) { return int(std::nearbyint(v / 2.0)); };
        QCOMPARE(w.pos(), QPoint(half(screen.width() - 500), half(screen.height() - 330) - 20));
        QVERIFY(QFileInfo(f.programDir.path() + QStringLiteral("/data")).isDir());
        QCOMPARE(w.DataDir(), QDir::toNativeSeparators(f.programDir.path() + QStringLiteral("/data/")));
        QCOMPARE(w.windowTitle(), QStringLiteral("Mp3Sorvane2005.beta2"));
        QVERIFY(w.Panel7->isVisibleTo(&w));
        QVERIFY(!w.Panel1->isVisibleTo(&w));
        QVERIFY(!w.Panel3->isVisibleTo(&w));
        QVERIFY(!w.M2->menuAction()->isVisible());
        QVERIFY(!w.M3->menuAction()->isVisible());
        QVERIFY(!w.M4->menuAction()->isVisible());
        QVERIFY(w.btn_1->isEnabled());
        QVERIFY(!w.btn_2->isEnabled());

        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // First show: defaults applied, the file not yet written.
        QVERIFY(w.song_downtype_all->isChecked());
        QVERIFY(w.song_downserver_baidu->isChecked());
        QVERIFY(w.lrc_fexsit_1->isChecked());
        QVERIFY(w.song_fexsit_1->isChecked());
        QVERIFY(w.song_downok_0->isChecked());
        QVERIFY(!w.song_downok_1->isChecked());
        QVERIFY(!w.Set_WangGe->isChecked());
        QVERIFY(!w.list_find->showGrid());
        QVERIFY(!w.List_down->showGrid());
        QCOMPARE(w.DownloadFolder, w.DataDir());
        QVERIFY(!QFile::exists(w.SettingsFile()));
        QCOMPARE(w.Panel8->pos(), QPoint(int(std::nearbyint((w.Panel7->width() - 329) / 2.0)),
                                         int(std::nearbyint((w.Panel7->height() - 209) / 2.0))));
    }

    void switchViewSizes_data()
    {
        QTest::addColumn<QSize>("before");
        QTest::addColumn<int>("view");
        QTest::addColumn<QSize>("after");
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
        QTRY_COMPARE(w.size(), before);
        w.SwitchView(view);
        QCOMPARE(w.size(), after);
        QCOMPARE(w.CurrentView(), view);
        QCOMPARE(w.Panel7->isVisible(), view == 0);
        QCOMPARE(w.Panel1->isVisible(), view == 1);
        QCOMPARE(w.Panel3->isVisible(), view == 2);
        QCOMPARE(w.M2->menuAction()->isVisible(), view == 1);
        QCOMPARE(w.M3->menuAction()->isVisible(), view == 2);
        QCOMPARE(w.M4->menuAction()->isVisible(), view != 0);
    }

    void viewsAreReachedOnlyThroughHome()
    {
        Fixture f;
        TForm1 &w = *f.form;
        QTest::mouseClick(w.Image2, Qt::LeftButton);
        QCOMPARE(w.CurrentView(), 1);
        w.resize(900, 700);
        QTRY_COMPARE(w.size(), QSize(900, 700));
        press(w.Edit1, QKeyCombination(Qt::Key_Escape));
        QCOMPARE(w.CurrentView(), 0);
        QCOMPARE(w.size(), QSize(500, 330));
        QTest::mouseClick(w.Image3, Qt::LeftButton);
        QCOMPARE(w.CurrentView(), 2);
        w.N13->trigger();
        QCOMPARE(w.CurrentView(), 0);
        QTest::mouseClick(w.Image4, Qt::LeftButton);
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
        QCOMPARE(w.prb->geometry(), QRect(80, w.stb->y() + 2, w.stb->width() - 82, 16));

        // A task list panel taller than the view less 10 drops to the view / 2.5.
        w.DownPanel->setPanelHeight(w.Panel3->height() - 10);
        w.Panel3Resize();
        QCOMPARE(w.DownPanel->panelHeight(), w.Panel3->height() - 10);
        w.DownPanel->setPanelHeight(w.Panel3->height() - 9);
        w.Panel3Resize();
        QCOMPARE(w.DownPanel->panelHeight(), int(std::nearbyint(w.Panel3->height() / 2.5)));

        // The rule runs by itself when the view shrinks under the panel.
        w.DownPanel->setPanelHeight(400);
        w.resize(700, 420);
        QTRY_COMPARE(w.size(), QSize(700, 420));
        QTRY_VERIFY(w.DownPanel->panelHeight() < 400);
        QCOMPARE(w.DownPanel->panelHeight(), int(std::nearbyint(w.Panel3->height() / 2.5)));

        w.SwitchView(0);
        QTRY_COMPARE(w.Panel8->pos(), QPoint(int(std::nearbyint((w.Panel7->width() - 329) / 2.0)),
                                             int(std::nearbyint((w.Panel7->height() - 209) / 2.0))));
    }

    void panel3RuleTable_data()
    {
        QTest::addColumn<int>("viewHeight");
        QTest::addColumn<int>("panelHeight");
        QTest::addColumn<int>("expected");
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
        const int chrome = w.height() - w.Panel3->height();
        w.DownPanel->setPanelHeight(panelHeight);
        w.resize(700, viewHeight + chrome);
        QTRY_COMPARE(w.Panel3->height(), viewHeight);
        w.Panel3Resize();
        QCOMPARE(w.DownPanel->panelHeight(), expected);
    }

    void shortcutRules()
    {
        Fixture f;
        TForm1 &w = *f.form;
        QSignalSpy start(w.pop_11, &QAction::triggered);
        QSignalSpy chooseFiles(w.btn_1, &QToolButton::clicked);
        QSignalSpy match(w.btn_2, &QToolButton::clicked);
        QSignalSpy thunder(w.pop_09, &QAction::triggered);
        QSignalSpy thunderAll(w.N29, &QAction::triggered);

        w.SwitchView(2);
        // F5 belongs to "开始(&S)" while the task list has the focus ...
        w.List_down->setFocus();
        press(w.List_down, QKeyCombination(Qt::Key_F5));
        QCOMPARE(start.count(), 1);
        QVERIFY(f.shell->opened.isEmpty());
        // ... and a disabled item swallows its key instead of passing it on.
        w.pop_11->setEnabled(false);
        press(w.List_down, QKeyCombination(Qt::Key_F5));
        QCOMPARE(start.count(), 1);
        QVERIFY(f.shell->opened.isEmpty());
        w.pop_11->setEnabled(true);
        // Elsewhere F5 opens the new-version page.
        w.txt_key->setFocus();
        press(w.txt_key, QKeyCombination(Qt::Key_F5));
        QCOMPARE(f.shell->opened, QStringList{QStringLiteral("http://127.0.0.1:8760/Qavot/beta/")});
        press(w.List_down, QKeyCombination(Qt::Key_F1));
        QCOMPARE(f.shell->opened.last(), QStringLiteral("http://127.0.0.1:8760/Qavot/help/"));

        // Ctrl+O works in the search view, where the lyrics menu is hidden.
        press(w.txt_key, QKeyCombination(Qt::ControlModifier, Qt::Key_O));
        QCOMPARE(chooseFiles.count(), 1);
        // Ctrl+P does nothing while "开始配对" is disabled.
        press(w.txt_key, QKeyCombination(Qt::ControlModifier, Qt::Key_P));
        QCOMPARE(match.count(), 0);

        // Two items carry Shift+4: the first in menu order takes it; the symbol a US
        // keyboard sends for Shift+4 counts as the same key.
        w.list_find->setFocus();
        QTest::keyClick(w.list_find, Qt::Key_Dollar, Qt::ShiftModifier);
        QCOMPARE(thunder.count(), 1);
        QCOMPARE(thunderAll.count(), 0);
        // A submenu whose item above is disabled swallows the keys below it.
        w.D1->setEnabled(false);
        press(w.list_find, QKeyCombination(Qt::ShiftModifier, Qt::Key_4));
        QCOMPARE(thunder.count(), 1);

        // Ctrl+W of the hidden settings menu works in the home view.
        w.SwitchView(0);
        press(w.Panel7, QKeyCombination(Qt::ControlModifier, Qt::Key_W));
        QVERIFY(w.Set_WangGe->isChecked());
        QCOMPARE(w.Settings.Set_WangGe, 1);
    }

    void contextMenuItemsKeepTheStateTheirOpenHandlerGave()
    {
        Fixture f;
        TForm1 &w = *f.form;
        // An open handler that disables "开始(&S)", as the task commands' does for a
        // running row; the key follows what it last set, without opening the menu again.
        connect(w.PopupMenu3, &QMenu::aboutToShow, &w, [&w] { w.pop_11->setEnabled(false); });
        QSignalSpy start(w.pop_11, &QAction::triggered);
        w.SwitchView(2);
        w.List_down->setFocus();
        press(w.List_down, QKeyCombination(Qt::Key_F5));
        QCOMPARE(start.count(), 1);
        w.PopupMenu3->popup(w.List_down->mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY(w.PopupMenu3->isVisible());
        w.PopupMenu3->hide();
        press(w.List_down, QKeyCombination(Qt::Key_F5));
        QCOMPARE(start.count(), 1);
        QVERIFY(f.shell->opened.isEmpty());
    }

    void settingsMenusRoundTripThroughTheFile()
    {
        Fixture f;
        TForm1 &w = *f.form;
        w.song_downserver_tom->trigger();
        QVERIFY(w.song_downserver_tom->isChecked());
        QVERIFY(!w.song_downserver_baidu->isChecked());
        QVERIFY(f.settingsText().contains(QStringLiteral("Song_DownServer=tom\r\n")));

        // Clicking the ticked item rewrites the file and leaves the tick where it was.
        QFile::remove(w.SettingsFile());
        w.song_downserver_tom->trigger();
        QVERIFY(w.song_downserver_tom->isChecked());
        QVERIFY(f.settingsText().contains(QStringLiteral("Song_DownServer=tom\r\n")));

        w.song_downtype_all->trigger(); // already ticked: stays "All"
        QVERIFY(f.settingsText().contains(QStringLiteral("Song_DownType=All\r\n")));
        w.song_downtype_mp3->trigger();
        w.song_downtype_all->trigger();
        QVERIFY(f.settingsText().contains(QStringLiteral("Song_DownType=all\r\n")));
        QVERIFY(w.song_downtype_all->isChecked());

        w.lrc_fexsit_2->trigger();
        QCOMPARE(w.Settings.Lrc_Fexsit, 2);
        w.song_fexsit_0->trigger();
        w.song_downok_0->trigger();
        w.song_downok_1->trigger();
        QVERIFY(!w.song_downok_0->isChecked());
        QVERIFY(w.song_downok_1->isChecked());

        w.Set_WangGe->trigger();
        QVERIFY(w.list_find->showGrid());
        QVERIFY(w.List_down->showGrid());

        f.dialogs->folder = QStringLiteral("/media/songs");
        w.song_downpath->trigger();
        QCOMPARE(f.dialogs->lastTitle, QStringLiteral("选择下载歌曲保存的路径"));
        QCOMPARE(f.dialogs->lastInitialDir, w.DataDir());
        QCOMPARE(w.DownloadFolder, QStringLiteral("/media/songs/"));
        f.dialogs->folder.reset();
        w.song_downpath->trigger(); // cancelled: nothing changes
        QCOMPARE(w.Settings.Song_DownPath, QStringLiteral("/media/songs"));

        // A new window reads back exactly what the menus stored.
        const QString text = f.settingsText();
        for (const char *line :
             {"Song_DownType=all", "Song_DownServer=tom", "Song_DownPath=/media/songs", "Song_Fexsit=0",
              "Song_DownOk_0=0", "Song_DownOk_1=1", "Lrc_Fexsit=2", "Set_WangGe=1"})
            QVERIFY2(text.contains(QLatin1String(line) + QStringLiteral("\r\n")), line);
        TForm1 again(FormEnvironment{f.programDir.path() + QStringLiteral("/"), f.dialogs, f.shell});
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.Settings, w.Settings);
        QVERIFY(again.lrc_fexsit_2->isChecked());
        QVERIFY(again.song_fexsit_0->isChecked());
        QVERIFY(again.Set_WangGe->isChecked());
        QVERIFY(again.List_down->showGrid());
        again.hide();
    }

    void oddValuesTickTheFallbackItems()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + QStringLiteral("/data"));
        QFile file(dir.path() + QStringLiteral("/data/Qavotsetup.dll"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Qavot]\r\nSong_DownType=MP3\r\nSong_Fexsit=7\r\nSong_DownServer=yisou\r\n");
        file.close();
        auto dialogs = std::make_shared<ScriptedDialogs>();
        TForm1 w(
            FormEnvironment{dir.path() + QStringLiteral("/"), dialogs, std::make_shared<RecordingShell>()});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.song_downtype_all->isChecked());
        QVERIFY(w.song_fexsit_1->isChecked());
        QCOMPARE(w.Settings.Song_Fexsit, 7);
        QVERIFY(w.song_downserver_yisou->isChecked());
        w.hide();
    }

    void failedWriteIsReported()
    {
        Fixture f;
        TForm1 &w = *f.form;
        w.song_downserver_tom->trigger();
        QFile::setPermissions(w.SettingsFile(), QFileDevice::ReadOwner);
        w.song_downserver_yisou->trigger();
        QCOMPARE(f.dialogs->errors, QStringList{QStringLiteral("Unable to write to ") + w.SettingsFile()});
        QCOMPARE(w.Settings.Song_DownServer, QStringLiteral("yisou"));
        QVERIFY(f.settingsText().contains(QStringLiteral("Song_DownServer=tom\r\n")));
        QFile::setPermissions(w.SettingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void smallCommands()
    {
        Fixture f;
        TForm1 &w = *f.form;
        w.Edit1->setText(QStringLiteral("/music/"));
        QTest::mouseDClick(w.Edit1, Qt::LeftButton);
        QCOMPARE(f.shell->opened, QStringList{QStringLiteral("/music/")});
        QTest::mouseClick(w.Label1, Qt::LeftButton);
        QCOMPARE(f.shell->opened.size(), 2);

        QSignalSpy chooseFiles(w.btn_1, &QToolButton::clicked);
        w.O1->trigger();
        QCOMPARE(chooseFiles.count(), 1);
        w.btn_1->setEnabled(false);
        w.O1->trigger();
        QCOMPARE(chooseFiles.count(), 1);
        QSignalSpy match(w.btn_2, &QToolButton::clicked);
        w.P1->trigger();
        QCOMPARE(match.count(), 0);
        w.btn_2->setEnabled(true);
        w.P1->trigger();
        QCOMPARE(match.count(), 1);
    }

    void exitQuestion()
    {
        Fixture f(true, std::make_shared<QtDialogs>());
        TForm1 &w = *f.form;
        QString asked;
        // Esc answers No: the window stays.
        QTimer::singleShot(0, this, [&asked] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            asked = box->windowTitle() + QLatin1Char('|') + box->text();
            QCOMPARE(box->defaultButton()->text(), QStringLiteral("&Yes"));
            QTest::keyClick(box, Qt::Key_Escape);
        });
        w.Q1->trigger();
        QCOMPARE(asked, QStringLiteral("Warning|确认要退出【Sorvane】吗?"));
        QVERIFY(w.isVisible());
        QVERIFY(!QFile::exists(w.TaskListFile()));

        QTimer::singleShot(0, this, [] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QTest::keyClick(box, Qt::Key_Return);
        });
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        // Yes writes the task list, even an empty one.
        QVERIFY(QFile::exists(w.TaskListFile()));
        QCOMPARE(QFileInfo(w.TaskListFile()).size(), 0);
    }

    void taskListComesBackAfterARestart()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + QStringLiteral("/data"));
        QFile file(dir.path() + QStringLiteral("/data/DefaultList.qavot"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            EncodeGb18030(QStringLiteral("晴天.mp3#Qavot#5000#Qavot#1200#Qavot#24 "
                                         "%#Qavot#下载中...#Qavot#http://h/a.mp3#Qavot#/m/晴天.mp3#Qavot#"
                                         "0#Qavot#0#Qavot#0#Qavot#0#Qavot#2#Qavot#\r\nshort#Qavot#\r\n")));
        file.close();
        auto dialogs = std::make_shared<ScriptedDialogs>();
        dialogs->answers = {true};
        {
            TForm1 w(FormEnvironment{dir.path() + QStringLiteral("/"), dialogs,
                                     std::make_shared<RecordingShell>()});
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QCOMPARE(w.Tasks->count(), 1);
            QCOMPARE(w.List_down->model()->index(0, 0).data().toString(), QStringLiteral("晴天.mp3"));
            QCOMPARE(w.List_down->model()->index(0, 4).data().toString(), QStringLiteral("下载中..."));
            QVERIFY(!w.List_down->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
            // A running row is saved as stopped by the user.
            w.Tasks->setSubItem(0, kSubState, QStringLiteral("1"));
            QVERIFY(w.close());
        }
        TForm1 again(
            FormEnvironment{dir.path() + QStringLiteral("/"), dialogs, std::make_shared<RecordingShell>()});
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.Tasks->count(), 1);
        QCOMPARE(again.Tasks->subItem(0, kSubStatus), QStringLiteral("用户终止"));
        QCOMPARE(again.Tasks->subItem(0, kSubState), QStringLiteral("2"));
        QCOMPARE(again.Tasks->subItem(0, kSubDone), QStringLiteral("1200"));
        again.hide();
    }

    void unreadableTaskListDoesNotStopTheStart()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + QStringLiteral("/data/DefaultList.qavot")); // a folder, not a file
        auto dialogs = std::make_shared<ScriptedDialogs>();
        TForm1 w(
            FormEnvironment{dir.path() + QStringLiteral("/"), dialogs, std::make_shared<RecordingShell>()});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.Tasks->count(), 0);
        dialogs->answers = {true};
        QVERIFY(w.close()); // the save fails quietly and the window closes all the same
        QVERIFY(dialogs->errors.isEmpty());
    }

    void aboutBoxAndLinks()
    {
        Fixture f;
        TForm1 &w = *f.form;
        QCOMPARE(w.AboutBox->windowTitle(), QStringLiteral("About"));
        QCOMPARE(w.AboutBox->size(), QSize(298, 205));
        QTimer::singleShot(0, this, [&w] {
            QTRY_VERIFY(w.AboutBox->isVisible());
            QTest::keyClick(w.AboutBox, Qt::Key_Escape); // no cancel button: stays open
            QVERIFY(w.AboutBox->isVisible());
            QTest::mouseClick(w.AboutBox->Copyright, Qt::LeftButton);
            QTest::mouseClick(w.AboutBox->Label1, Qt::LeftButton);
            QTest::keyClick(w.AboutBox, Qt::Key_Return);
        });
        press(w.Panel7, QKeyCombination(Qt::Key_F2));
        QVERIFY(!w.AboutBox->isVisible());
        QCOMPARE(f.shell->opened, (QStringList{QStringLiteral("http://127.0.0.1:8760/"),
                                               QStringLiteral("mailto:sorvane@localhost")}));
    }
};

SORVANE_QTEST_MAIN(MainFormTest)
#include "main_window_test.moc"
