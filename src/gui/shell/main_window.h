#pragma once

#include "core/settings/settings.h"
#include "core/download/worker_slots.h"
#include "core/lyrics/match_batch.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTimer;
class QToolButton;

namespace sorvane {

class ClickLabel;
class Dialogs;
class Shell;
class ShortcutDispatcher;
class SizePanel;
class TAboutBox;
class TaskListViewModel;
class TWebBrowser;

// What the window needs from outside: where the program lives and the adapters through
// which it shows dialogs and opens documents. Tests hand in their own folder.
struct FormEnvironment
{
    QString programDir; // with a trailing separator; empty means the program's folder
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<Shell> shell;
};

// The main window: every user action of the program starts here. Three views lie on top
// of each other (home, lyrics, search) and exactly one shows at a time; the window owns
// the settings record, the download folder in force and the site hosts for the whole
// run. The handlers keep the names the program's design gives them; each reads the
// widgets, calls its subsystem and shows the outcome. Components are public, as a
// form's are, so the subsystems' handler files and the tests reach them by name.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm1(FormEnvironment env = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    // ---- views and layout
    void SwitchView(int view);
    int CurrentView() const { return m_view; }

    // ---- settings
    TSetIni Settings;
    QString DownloadFolder;
    TSiteHosts Hosts;
    void ApplySettings(const TSetIni &settings);
    void SaveSettings(const TSetIni &settings);

    QString ProgramDir() const { return m_programDir; }
    QString DataDir() const { return m_dataDir; }
    QString SettingsFile() const;
    QString TaskListFile() const;
    Dialogs &dialogs() const { return *m_env.dialogs; }
    Shell &shell() const { return *m_env.shell; }
    ShortcutDispatcher *shortcuts() const { return m_shortcuts; }

    void SetStatusText(const QString &text);
    QString StatusText() const;

    // ---- main menu
    QMenu *M1, *M2, *M3, *M4, *M5;
    QAction *GomainPage, *N6, *Q1;
    QAction *O1, *P1, *N17, *N18;
    QAction *N23, *song_downtype_all, *song_downtype_mp3, *song_downtype_wma, *song_downtype_rm;
    QAction *N25, *song_downserver_yisou, *song_downserver_baidu, *song_downserver_tom;
    QAction *song_downpath;
    QAction *N8, *lrc_fexsit_0, *lrc_fexsit_1, *lrc_fexsit_2, *N10;
    QAction *N19, *song_fexsit_0, *song_fexsit_1, *song_fexsit_2;
    QAction *N16, *song_downok_0, *song_downok_1, *N33, *Set_WangGe;
    QAction *N3, *N5, *N4, *N2;

    // ---- context menus
    QMenu *PopupMenu1;
    QAction *pr_0, *pr_1, *pr_2;
    QMenu *PopupMenu2;
    QAction *A1, *pop_02, *pop_03, *P2, *pop_06, *pop_04, *N9, *N15, *R1, *L1, *N1;
    QAction *D1, *pop_07, *pop_08, *pop_09, *N32, *N29, *N30, *N31, *N7, *N11;
    QMenu *PopupMenu3;
    QAction *pop_11, *pop_12, *pop_13, *N37, *pop_17, *pop_18, *pop_19, *N36, *pop_20, *pop_21, *pop_22,
        *pop_23, *N12;
    QAction *pop_down1, *N22, *N21, *N20, *N14, *N26, *N27, *N28, *N24, *N13;

    // ---- home view
    QWidget *Panel7, *Panel8;
    ClickLabel *Image2, *Image3, *Image4;

    // ---- lyrics view
    QWidget *Panel1, *Panel5, *Panel9, *Panel2;
    ClickLabel *Label1;
    QLineEdit *Edit1;
    QToolButton *btn_1, *btn_2;
    TWebBrowser *WebBrowser1, *WebBrowser3;
    QLabel *PanelView;

    // ---- search view
    QWidget *Panel3, *Panel4, *Panel6;
    QLineEdit *txt_key;
    QPushButton *btn_find1;
    QToolButton *btn_find2;
    ClickLabel *btn_prev, *btn_next;
    QLabel *Image1, *PP_vimage, *pp_mod, *pp_song;
    ClickLabel *pp_prev, *pp_play, *pp_stop, *pp_next;
    QTableView *list_find;
    SizePanel *DownPanel;
    QTableView *List_down;
    TaskListViewModel *Tasks; // List_down's rows
    WorkerSlots Slots;
    TWebBrowser *WebBrowser2;

    // ---- on the window
    QWidget *stb;
    QLabel *stbPanel0, *stbPanel1;
    QProgressBar *prb;
    TWebBrowser *TempWebBrowser;
    QTimer *Timer1, *Timer2, *TimerRedown;
    TAboutBox *AboutBox;

    // ---- handlers of this window
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void FormResize();
    void Panel7Resize();
    void Panel3Resize();
    void Image2Click();
    void Image3Click();
    void Image4Click();
    void GomainPageClick();
    void Q1Click();
    void O1Click();
    void P1Click();
    void Label1Click();
    void Timer1Timer();

    // settings menu handlers
    void lrc_fexsit_0Click();
    void lrc_fexsit_1Click();
    void lrc_fexsit_2Click();
    void song_downtype_allClick();
    void song_downtype_mp3Click();
    void song_downtype_wmaClick();
    void song_downtype_rmClick();
    void song_downserver_yisouClick();
    void song_downserver_baiduClick();
    void song_downserver_tomClick();
    void song_fexsit_0Click();
    void song_fexsit_1Click();
    void song_fexsit_2Click();
    void song_downok_0Click();
    void song_downok_1Click();
    void Set_WangGeClick();
    void song_downpathClick();

    // ---- lyrics matching
    MatchBatch Batch;
    void ShowNotice(bool visible, const QString &text);
    void RunPageScript(const QString &script);
    void SetRowCell(int row, const QString &html);
    void btn_1Click();
    void btn_2Click();
    void OnTerminate();
    void WebBrowser1BeforeNavigate2(const QString &address, bool *cancel);
    void WebBrowser1DocumentComplete(const QString &address);
    void WebBrowser1ProgressChange(int progress, int maximum);
    void WebBrowser1DownloadBegin();
    void WebBrowser2DownloadComplete();
    bool HasAnswerMarker();
    bool StoreLyricsIds(const QString &address);
    // An answer page that never delivers its id list counts as no answer after this.
    void setAnswerTimeout(int ms);

    // help menu and about box links
    void N2Click();
    void N3Click();
    void N5Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildHomeView(QWidget *client);
    void buildLyricsView(QWidget *client);
    void buildSearchView(QWidget *client);
    void buildStatusBar(QWidget *client);
    void connectSettingsMenu();
    template <typename T, typename V> void pickSetting(QAction *item, T &field, V value);
    void connectLyrics();
    void answerTimedOut();
    void placeNotice();
    QString makerAddress(const QString &path) const;

    FormEnvironment m_env;
    QString m_programDir;
    QString m_dataDir;
    ShortcutDispatcher *m_shortcuts = nullptr;
    QStandardItemModel *m_findModel = nullptr;
    int m_view = 0;
    QTimer *m_answerTimer = nullptr;
    bool m_idListArrived = false;
    bool m_shown = false;
};

} // namespace sorvane
