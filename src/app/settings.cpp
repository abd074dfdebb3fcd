/*
 * Builds the default settings and site-host tables, reads them from a profile file, and writes the
 * settings back into that file. Every read falls back, key by key, to the matching default, so a
 * profile with missing keys still fills every field. All keys live in kSettingsSection. Writing
 * first loads the existing file and changes only the settings keys, so the host keys and any other
 * entries stay as they were.
 */
#include "app/settings.h"

#include "app/profile_file.h"
#include "util/text_utils.h"

namespace sorvane {

// The download folder defaults to dataDir passed through WithTrailingSeparator. The other fields
// get fixed text or 0/1 values.
TSetIni DefaultSettings(const QString &dataDir)
{
    TSetIni s;
    s.Song_DownType = QStringLiteral("All");
    s.Song_DownServer = QStringLiteral("baidu");
    s.Song_DownPath = WithTrailingSeparator(dataDir);
    s.Song_Fexsit = 1;
    s.Song_DownOk_0 = 1;
    s.Song_DownOk_1 = 0;
    s.Lrc_Fexsit = 1;
    s.Set_WangGe = 0;
    return s;
}

// Both host entries for the local service point at the same address. The two referers are full
// URLs, which the host entries are not.
TSiteHosts DefaultSiteHosts()
{
    TSiteHosts h;
    h.Host_Maker = QStringLiteral("127.0.0.1:8760");
    h.Host_Lrc = QStringLiteral("127.0.0.1:8760");
    h.Host_Baidu = QStringLiteral("mp3.baidu.com");
    h.Host_Yisou = QStringLiteral("mp3.yisou.com");
    h.Host_Tom = QStringLiteral("search.tom.com");
    h.Block_Prefix = QStringLiteral("http://0.0.0.0");
    h.Referer_Maker = QStringLiteral("http://127.0.0.1:8760/");
    h.Referer_List = QStringLiteral("http://127.0.0.1:8760/Dravik/");
    return h;
}

namespace {

// Each key takes its default from DefaultSiteHosts, so a profile that sets only Host_Baidu still
// gets the seven other entries from the defaults.
TSiteHosts readSiteHosts(const ProfileFile &ini)
{
    const TSiteHosts d = DefaultSiteHosts();
    const QString &sec = kSettingsSection;
    TSiteHosts h;
    h.Host_Maker = ini.readString(sec, QStringLiteral("Host_Maker"), d.Host_Maker);
    h.Host_Lrc = ini.readString(sec, QStringLiteral("Host_Lrc"), d.Host_Lrc);
    h.Host_Baidu = ini.readString(sec, QStringLiteral("Host_Baidu"), d.Host_Baidu);
    h.Host_Yisou = ini.readString(sec, QStringLiteral("Host_Yisou"), d.Host_Yisou);
    h.Host_Tom = ini.readString(sec, QStringLiteral("Host_Tom"), d.Host_Tom);
    h.Block_Prefix = ini.readString(sec, QStringLiteral("Block_Prefix"), d.Block_Prefix);
    h.Referer_Maker = ini.readString(sec, QStringLiteral("Referer_Maker"), d.Referer_Maker);
    h.Referer_List = ini.readString(sec, QStringLiteral("Referer_List"), d.Referer_List);
    return h;
}

} // namespace

// hosts may be null, and then the host table is not read at all. The result of load() is not
// checked here, and the settings fields take their defaults from DefaultSettings(dataDir) wherever
// readString or readInteger fall back.
void LoadSettings(const QString &file, const QString &dataDir, TSetIni &settings, TSiteHosts *hosts)
{
    ProfileFile ini(file);
    ini.load();
    if (hosts)
        *hosts = readSiteHosts(ini);
    const TSetIni d = DefaultSettings(dataDir);
    const QString &sec = kSettingsSection;
    settings.Song_DownType = ini.readString(sec, QStringLiteral("Song_DownType"), d.Song_DownType);
    settings.Song_DownServer = ini.readString(sec, QStringLiteral("Song_DownServer"), d.Song_DownServer);
    settings.Song_DownPath = ini.readString(sec, QStringLiteral("Song_DownPath"), d.Song_DownPath);
    settings.Song_Fexsit = ini.readInteger(sec, QStringLiteral("Song_Fexsit"), d.Song_Fexsit);
    settings.Song_DownOk_0 = ini.readInteger(sec, QStringLiteral("Song_DownOk_0"), d.Song_DownOk_0);
    settings.Song_DownOk_1 = ini.readInteger(sec, QStringLiteral("Song_DownOk_1"), d.Song_DownOk_1);
    settings.Lrc_Fexsit = ini.readInteger(sec, QStringLiteral("Lrc_Fexsit"), d.Lrc_Fexsit);
    settings.Set_WangGe = ini.readInteger(sec, QStringLiteral("Set_WangGe"), d.Set_WangGe);
}

// Reads the same host table as LoadSettings, for callers that need no settings.
TSiteHosts LoadSiteHosts(const QString &file)
{
    ProfileFile ini(file);
    ini.load();
    return readSiteHosts(ini);
}

// Writes only the eight settings keys. error may be null, and the return value is whatever save
// reports.
bool WriteSettings(const QString &file, const TSetIni &settings, QString *error)
{
    ProfileFile ini(file);
    // An unreadable file must not be replaced by one holding only our keys.
    if (!ini.load()) {
        if (error)
            *error = QStringLiteral("cannot read");
        return false;
    }
    const QString &sec = kSettingsSection;
    ini.writeString(sec, QStringLiteral("Song_DownType"), settings.Song_DownType);
    ini.writeString(sec, QStringLiteral("Song_DownServer"), settings.Song_DownServer);
    ini.writeString(sec, QStringLiteral("Song_DownPath"), settings.Song_DownPath);
    ini.writeInteger(sec, QStringLiteral("Song_Fexsit"), settings.Song_Fexsit);
    ini.writeInteger(sec, QStringLiteral("Song_DownOk_0"), settings.Song_DownOk_0);
    ini.writeInteger(sec, QStringLiteral("Song_DownOk_1"), settings.Song_DownOk_1);
    ini.writeInteger(sec, QStringLiteral("Lrc_Fexsit"), settings.Lrc_Fexsit);
    ini.writeInteger(sec, QStringLiteral("Set_WangGe"), settings.Set_WangGe);
    return ini.save(error);
}

// Stored paths get the same treatment as the default folder, so callers can append a file name
// directly.
QString DownloadFolderOf(const TSetIni &settings)
{
    return WithTrailingSeparator(settings.Song_DownPath);
}

} // namespace sorvane
