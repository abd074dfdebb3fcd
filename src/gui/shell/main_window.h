#pragma once

#include "core/settings/settings.h"
#include "gui/shell/form_context.h"

#include <QMainWindow>

#include <memory>

class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QTimer;

namespace sorvane {

class HelpMenu;
class HomeView;
class LyricsView;
class PlayerStrip;
class SearchView;
class SettingsMenu;
class ShortcutDispatcher;
class TaskPanel;
class TWebBrowser;

// What the window needs from outside: where the program lives and the adapters through
// which it shows dialogs and opens documents. Tests hand in their own folder.
struct FormEnvironment
{
    QString programDir; // with a trailing separator; empty means the program's folder
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<Shell> shell;
    std::shared_ptr<Clipboard> clipboard;
};

// The main window's shell. Three views lie on top of each other (home, lyrics, search)
// and exactly one shows at a time; each view, the task panel, the player strip and the
// settings and help menus are parts of their own that own their widgets and handlers.
// The shell owns the parts and what they share for the whole run: the settings record,
// the download folder in force, the site hosts, the menu bar, the status bar with its
// progress bar, the timers, and start-up and exit.
class TForm1 : public QMainWindow, public FormContext
{
    Q_OBJECT
public:
    explicit TForm1(FormEnvironment env = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    void SwitchView(int view);
    int CurrentView() const { return m_view; }

    TSetIni Settings;
    QString DownloadFolder;
    TSiteHosts Hosts;

    QString ProgramDir() const { return m_programDir; }
    QString DataDir() const { return m_dataDir; }
    QString SettingsFile() const;
    QString TaskListFile() const;
    ShortcutDispatcher *shortcuts() const { return m_shortcuts; }
    QString StatusText() const;

    HomeView *home() const { return m_home; }
    LyricsView *lyrics() const { return m_lyrics; }
    SearchView *search() const { return m_search; }
    TaskPanel *taskPanel() const { return m_tasks; }
    PlayerStrip *player() const { return m_player; }
    SettingsMenu *settingsMenu() const { return m_settingsMenu; }
    HelpMenu *helpMenu() const { return m_help; }
    // The hidden browser that opens the hand-off page, made when first asked for.
    TWebBrowser *tempBrowser();

    // FormContext
    QWidget *formWindow() override { return this; }
    Dialogs &dialogs() override { return *m_env.dialogs; }
    Shell &shell() override { return *m_env.shell; }
    Clipboard &clipboard() override { return *m_env.clipboard; }
    const TSiteHosts &hosts() const override { return Hosts; }
    const TSetIni &settings() const override { return Settings; }
    void setStatusText(const QString &text) override;
    QProgressBar *progressBar() override { return prb; }
    void switchView(int view) override { SwitchView(view); }
    void openHandOffPage(const QString &path) override;

    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void FormResize();

    // Shared timers: the working-set trim, the player's state text, the retry of tasks.
    QTimer *Timer1, *Timer2, *TimerRedown;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildFileMenu();
    void buildStatusBar(QWidget *client);
    void buildTimers();
    void GomainPageClick();
    void Q1Click();
    void Timer1Timer();

    FormEnvironment m_env;
    QString m_programDir;
    QString m_dataDir;
    int m_view = 0;
    bool m_shown = false;

    HomeView *m_home;
    LyricsView *m_lyrics;
    SearchView *m_search;
    TaskPanel *m_tasks;
    PlayerStrip *m_player;
    SettingsMenu *m_settingsMenu;
    HelpMenu *m_help;
    ShortcutDispatcher *m_shortcuts = nullptr;

    QMenu *M1;
    QAction *GomainPage, *N6, *Q1;
    QWidget *stb;
    QLabel *stbPanel0, *stbPanel1;
    QProgressBar *prb;
    TWebBrowser *TempWebBrowser = nullptr;
};

} // namespace sorvane
