#pragma once

#include <QString>

// The user's settings: eight values the menus change, kept in the section "Qavot" of the
// settings file data/Qavotsetup.dll (a plain profile text file despite its name), plus
// the web hosts, which the user edits by hand in the same section and the menus never
// write. The record is loaded once when the main window is first shown and written back
// whole after every change made through the menus.

namespace sorvane {

inline const QString kSettingsSection = QStringLiteral("Qavot");
inline const QString kSettingsFileName = QStringLiteral("Qavotsetup.dll");

struct TSetIni
{
    QString Song_DownType;
    QString Song_DownServer;
    QString Song_DownPath;
    qint32 Song_Fexsit = 0;
    qint32 Song_DownOk_0 = 0;
    qint32 Song_DownOk_1 = 0;
    qint32 Lrc_Fexsit = 0;
    qint32 Set_WangGe = 0;

    bool operator==(const TSetIni &) const = default;
};

// Hosts are host[:port]; the prefix and the referrers are whole addresses.
struct TSiteHosts
{
    QString Host_Maker;
    QString Host_Lrc;
    QString Host_Baidu;
    QString Host_Yisou;
    QString Host_Tom;
    QString Block_Prefix;
    QString Referer_Maker;
    QString Referer_List;
    // The download manager the hand-off commands also reach: aria2's JSON-RPC address
    // and its token (never logged or shown).
    QString Aria2_Rpc;
    QString Aria2_Secret;

    bool operator==(const TSiteHosts &) const = default;
};

// Callers pass the settings file's full path; dataDir (the data folder in use, with its
// trailing separator) is the default download folder.
// The hosts come from the same read when asked for.
void LoadSettings(const QString &file, const QString &dataDir, TSetIni &settings,
                  TSiteHosts *hosts = nullptr);
TSiteHosts LoadSiteHosts(const QString &file);

// Writes every field in the order of the record; other lines of the file stay.
// On failure the file is as it was and error holds the reason; a text field holding CR
// or LF is such a failure, since the file has no way to keep it on one line.
bool WriteSettings(const QString &file, const TSetIni &settings, QString *error = nullptr);

TSetIni DefaultSettings(const QString &dataDir);
TSiteHosts DefaultSiteHosts();

// DownloadFolder as the program uses it: Song_DownPath with a trailing separator unless
// it is empty.
QString DownloadFolderOf(const TSetIni &settings);

} // namespace sorvane
