// The settings menus: every change is stored at once and the menus mirror the record.

#include "gui/shell/main_window.h"

#include "gui/platform/dialogs.h"

#include <QAction>
#include <QTableView>

namespace sorvane {

void TForm1::connectSettingsMenu()
{
    const std::pair<QAction *, void (TForm1::*)()> handlers[] = {
        {lrc_fexsit_0, &TForm1::lrc_fexsit_0Click},
        {lrc_fexsit_1, &TForm1::lrc_fexsit_1Click},
        {lrc_fexsit_2, &TForm1::lrc_fexsit_2Click},
        {song_downtype_all, &TForm1::song_downtype_allClick},
        {song_downtype_mp3, &TForm1::song_downtype_mp3Click},
        {song_downtype_wma, &TForm1::song_downtype_wmaClick},
        {song_downtype_rm, &TForm1::song_downtype_rmClick},
        {song_downserver_yisou, &TForm1::song_downserver_yisouClick},
        {song_downserver_baidu, &TForm1::song_downserver_baiduClick},
        {song_downserver_tom, &TForm1::song_downserver_tomClick},
        {song_fexsit_0, &TForm1::song_fexsit_0Click},
        {song_fexsit_1, &TForm1::song_fexsit_1Click},
        {song_fexsit_2, &TForm1::song_fexsit_2Click},
        {song_downok_0, &TForm1::song_downok_0Click},
        {song_downok_1, &TForm1::song_downok_1Click},
        {Set_WangGe, &TForm1::Set_WangGeClick},
        {song_downpath, &TForm1::song_downpathClick},
    };
    for (const auto &[action, handler] : handlers)
        connect(action, &QAction::triggered, this, handler);
}

void TForm1::ApplySettings(const TSetIni &settings)
{
    (settings.Song_Fexsit == 0   ? song_fexsit_0
     : settings.Song_Fexsit == 2 ? song_fexsit_2
                                 : song_fexsit_1)
        ->setChecked(true);
    song_downok_0->setChecked(settings.Song_DownOk_0 == 1);
    song_downok_1->setChecked(settings.Song_DownOk_1 == 1);
    Set_WangGe->setChecked(settings.Set_WangGe == 1);
    list_find->setShowGrid(Set_WangGe->isChecked());
    List_down->setShowGrid(Set_WangGe->isChecked());

    const QString &type = settings.Song_DownType;
    (type == QLatin1String("mp3")   ? song_downtype_mp3
     : type == QLatin1String("wma") ? song_downtype_wma
     : type == QLatin1String("rm")  ? song_downtype_rm
                                    : song_downtype_all)
        ->setChecked(true);
    const QString &server = settings.Song_DownServer;
    (server == QLatin1String("baidu") ? song_downserver_baidu
     : server == QLatin1String("tom") ? song_downserver_tom
                                      : song_downserver_yisou)
        ->setChecked(true);
    DownloadFolder = DownloadFolderOf(settings);
    (settings.Lrc_Fexsit == 0   ? lrc_fexsit_0
     : settings.Lrc_Fexsit == 2 ? lrc_fexsit_2
                                : lrc_fexsit_1)
        ->setChecked(true);
}

void TForm1::SaveSettings(const TSetIni &settings)
{
    if (!WriteSettings(SettingsFile(), settings)) {
        // The new value stays in Settings; the menus show the user's click as it is.
        dialogs().showError(this, QStringLiteral("Unable to write to %1").arg(SettingsFile()));
        return;
    }
    ApplySettings(Settings);
}

// Qt has already inverted the item's tick (and unticked its radio siblings) when the
// handler runs, so "now ticked" is the item's state. A click on the ticked radio item
// unticks it and stores nothing; the save ticks it again.
template <typename T, typename V> void TForm1::pickSetting(QAction *item, T &field, V value)
{
    if (item->isChecked())
        field = value;
    SaveSettings(Settings);
}

void TForm1::lrc_fexsit_0Click()
{
    pickSetting(lrc_fexsit_0, Settings.Lrc_Fexsit, 0);
}

void TForm1::lrc_fexsit_1Click()
{
    pickSetting(lrc_fexsit_1, Settings.Lrc_Fexsit, 1);
}

void TForm1::lrc_fexsit_2Click()
{
    pickSetting(lrc_fexsit_2, Settings.Lrc_Fexsit, 2);
}

void TForm1::song_fexsit_0Click()
{
    pickSetting(song_fexsit_0, Settings.Song_Fexsit, 0);
}

void TForm1::song_fexsit_1Click()
{
    pickSetting(song_fexsit_1, Settings.Song_Fexsit, 1);
}

void TForm1::song_fexsit_2Click()
{
    pickSetting(song_fexsit_2, Settings.Song_Fexsit, 2);
}

void TForm1::song_downtype_allClick()
{
    pickSetting(song_downtype_all, Settings.Song_DownType, QStringLiteral("all"));
}

void TForm1::song_downtype_mp3Click()
{
    pickSetting(song_downtype_mp3, Settings.Song_DownType, QStringLiteral("mp3"));
}

void TForm1::song_downtype_wmaClick()
{
    pickSetting(song_downtype_wma, Settings.Song_DownType, QStringLiteral("wma"));
}

void TForm1::song_downtype_rmClick()
{
    pickSetting(song_downtype_rm, Settings.Song_DownType, QStringLiteral("rm"));
}

void TForm1::song_downserver_yisouClick()
{
    pickSetting(song_downserver_yisou, Settings.Song_DownServer, QStringLiteral("yisou"));
}

void TForm1::song_downserver_baiduClick()
{
    pickSetting(song_downserver_baidu, Settings.Song_DownServer, QStringLiteral("baidu"));
}

void TForm1::song_downserver_tomClick()
{
    pickSetting(song_downserver_tom, Settings.Song_DownServer, QStringLiteral("tom"));
}

void TForm1::song_downok_0Click()
{
    Settings.Song_DownOk_0 = song_downok_0->isChecked() ? 1 : 0;
    SaveSettings(Settings);
}

void TForm1::song_downok_1Click()
{
    Settings.Song_DownOk_1 = song_downok_1->isChecked() ? 1 : 0;
    SaveSettings(Settings);
}

void TForm1::Set_WangGeClick()
{
    Settings.Set_WangGe = Set_WangGe->isChecked() ? 1 : 0;
    SaveSettings(Settings);
    list_find->setShowGrid(Set_WangGe->isChecked());
    List_down->setShowGrid(Set_WangGe->isChecked());
}

void TForm1::song_downpathClick()
{
    const std::optional<QString> chosen =
        dialogs().selectDirectory(this, QStringLiteral("选择下载歌曲保存的路径"), DownloadFolder);
    if (!chosen)
        return;
    Settings.Song_DownPath = *chosen;
    SaveSettings(Settings);
}

} // namespace sorvane
