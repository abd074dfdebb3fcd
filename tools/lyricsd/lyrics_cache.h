#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringView>

#include <chrono>
#include <mutex>
#include <optional>

namespace sorvane::lyricsd {

// The upstream's answers on disk, one small file per requested song, so that a song asked
// for again is answered without asking again, and the id of a lyric keeps naming it after
// a restart (a manual retry may come a day later). A found lyric is kept until the user
// clears the folder; "not found" is believed for a while only, since the database grows.
// An answer that could not be written is kept in memory instead, so that its id still
// works while the service runs.
class LyricsCache
{
public:
    struct Entry
    {
        QDateTime fetched; // UTC
        bool found = false;
        bool synced = false; // time-tagged lines, else plain text
        QString artist;
        QString title;
        QString album;
        QString lyrics;
    };

    static constexpr std::chrono::seconds kNotFoundLifetime = std::chrono::hours(24);

    explicit LyricsCache(QString dir, std::chrono::seconds notFoundLifetime = kNotFoundLifetime);

    // The key of a requested song file name: a hash of its name without the extension in
    // the form names are compared by, so "周杰伦 - 晴天.mp3" and "周杰伦-晴天.wma" share
    // one. Empty when nothing of the name counts.
    static QString KeyFor(const QString &requestedName);
    // Exactly the form KeyFor gives (32 lower-case hex digits): nothing else ever becomes
    // part of a file name here.
    static bool IsKey(QStringView key);

    std::optional<Entry> load(const QString &key);
    // False for a "not found" older than its lifetime, which is then asked again.
    bool fresh(const Entry &entry, const QDateTime &now) const;
    bool store(const QString &key, const Entry &entry);

    QString dir() const { return m_dir; }

    // The default folder: $XDG_CACHE_HOME/sorvane/lyrics.
    static QString DefaultDir();

private:
    QString pathOf(const QString &key) const;

    QString m_dir;
    std::chrono::seconds m_notFoundLifetime;
    std::mutex m_mutex;
    QHash<QString, Entry> m_unsaved;
};

} // namespace sorvane::lyricsd
