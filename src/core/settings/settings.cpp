/*
 * Reads and writes the user's settings record and the hand-edited host list through one
 * ProfileFile, all in the one section kSettingsSection. Three tables pair each key name with a
 * member pointer, so loading, reading hosts and writing all walk the same lists, and a new field
 * needs only a new row. A key the file lacks, or an integer that does not parse, takes its value
 * from DefaultSettings or DefaultSiteHosts. Writing loads the file first, so lines the program
 * does not own survive, then saves it once.
 */
#include "core/settings/settings.h"

#include "core/settings/profile_file.h"
#include "core/util/log_categories.h"
#include "core/util/text_utils.h"

namespace sorvane {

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

TSiteHosts DefaultSiteHosts()
{
    TSiteHosts h;
    h.Host_Maker = QStringLiteral("127.0.0.1:8760");
    h.Host_Lrc = QStringLiteral("127.0.0.1:8760");
    // The bundled service speaks all three engines' page formats over the user's music.
    h.Host_Baidu = QStringLiteral("127.0.0.1:8760");
    h.Host_Yisou = QStringLiteral("127.0.0.1:8760");
    h.Host_Tom = QStringLiteral("127.0.0.1:8760");
    h.Block_Prefix = QStringLiteral("http://0.0.0.0");
    h.Referer_Maker = QStringLiteral("http://127.0.0.1:8760/");
    h.Referer_List = QStringLiteral("http://127.0.0.1:8760/Dravik/");
    h.Aria2_Rpc = QStringLiteral("http://127.0.0.1:6800/jsonrpc");
    return h;
}

namespace {

// The file's keys, in the order the record has them and the file is written in.
const std::pair<const char *, QString TSetIni::*> kSettingsStrings[] = {
    {"Song_DownType", &TSetIni::Song_DownType},
    {"Song_DownServer", &TSetIni::Song_DownServer},
    {"Song_DownPath", &TSetIni::Song_DownPath},
};
// Read through readInteger, so a hand-edited "0x10" or "$10" gives 16, and text such as "ten"
// gives the default.
const std::pair<const char *, qint32 TSetIni::*> kSettingsIntegers[] = {
    {"Song_Fexsit", &TSetIni::Song_Fexsit},     {"Song_DownOk_0", &TSetIni::Song_DownOk_0},
    {"Song_DownOk_1", &TSetIni::Song_DownOk_1}, {"Lrc_Fexsit", &TSetIni::Lrc_Fexsit},
    {"Set_WangGe", &TSetIni::Set_WangGe},
};
// Only ever read: WriteSettings walks no host table, so these lines stay exactly as the user wrote
// them.
const std::pair<const char *, QString TSiteHosts::*> kHostKeys[] = {
    {"Host_Maker", &TSiteHosts::Host_Maker},       {"Host_Lrc", &TSiteHosts::Host_Lrc},
    {"Host_Baidu", &TSiteHosts::Host_Baidu},       {"Host_Yisou", &TSiteHosts::Host_Yisou},
    {"Host_Tom", &TSiteHosts::Host_Tom},           {"Block_Prefix", &TSiteHosts::Block_Prefix},
    {"Referer_Maker", &TSiteHosts::Referer_Maker}, {"Referer_List", &TSiteHosts::Referer_List},
    {"Aria2_Rpc", &TSiteHosts::Aria2_Rpc},         {"Aria2_Secret", &TSiteHosts::Aria2_Secret},
};

// An unreadable file reads as the defaults; the reason goes to the log.
void loadOrWarn(ProfileFile &ini)
{
    QString reason;
    if (!ini.load(&reason))
        qCWarning(lcSettings).noquote() << "cannot read" << ini.path() << "-" << reason;
}

TSiteHosts readSiteHosts(const ProfileFile &ini)
{
    // Each host falls back on its own, so a file naming only Host_Lrc still gets every other
    // default.
    const TSiteHosts defaults = DefaultSiteHosts();
    TSiteHosts hosts;
    for (const auto &[key, field] : kHostKeys)
        hosts.*field = ini.readString(kSettingsSection, QLatin1String(key), defaults.*field);
    return hosts;
}

} // namespace

void LoadSettings(const QString &file, const QString &dataDir, TSetIni &settings, TSiteHosts *hosts)
{
    ProfileFile ini(file);
    loadOrWarn(ini);
    // Taken from the same loaded file as the settings, so both reflect one read.
    if (hosts)
        *hosts = readSiteHosts(ini);
    // The data folder is needed here only as the fallback for a missing Song_DownPath.
    const TSetIni defaults = DefaultSettings(dataDir);
    for (const auto &[key, field] : kSettingsStrings)
        settings.*field = ini.readString(kSettingsSection, QLatin1String(key), defaults.*field);
    for (const auto &[key, field] : kSettingsIntegers)
        settings.*field = ini.readInteger(kSettingsSection, QLatin1String(key), defaults.*field);
}

TSiteHosts LoadSiteHosts(const QString &file)
{
    ProfileFile ini(file);
    loadOrWarn(ini);
    return readSiteHosts(ini);
}

bool WriteSettings(const QString &file, const TSetIni &settings, QString *error)
{
    ProfileFile ini(file);
    QString reason;
    // An unreadable file must not be replaced by one holding only our keys.
    if (!ini.load(&reason)) {
        qCWarning(lcSettings).noquote() << "cannot write" << file << "- cannot read it:" << reason;
        if (error)
            *error = QStringLiteral("cannot read");
        return false;
    }
    for (const auto &[key, field] : kSettingsStrings) {
        // Refused before anything is saved, so the file never holds half a record.
        if (!ini.writeString(kSettingsSection, QLatin1String(key), settings.*field)) {
            qCWarning(lcSettings).noquote() << "cannot write" << file << "-" << key << "holds a line break";
            if (error)
                *error = QStringLiteral("%1 holds a line break").arg(QLatin1String(key));
            return false;
        }
    }
    // writeInteger cannot refuse, so once the strings have passed, the only failure left is the
    // save.
    for (const auto &[key, field] : kSettingsIntegers)
        ini.writeInteger(kSettingsSection, QLatin1String(key), settings.*field);
    // The whole file is replaced in one step; a failed save leaves the old file in place.
    if (!ini.save(&reason)) {
        qCWarning(lcSettings).noquote() << "cannot write" << file << "-" << reason;
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

QString DownloadFolderOf(const TSetIni &settings)
{
    // Worked out again on every call, so it always follows the current Song_DownPath.
    return WithTrailingSeparator(settings.Song_DownPath);
}

} // namespace sorvane
