/*
 * Keeps upstream answers as one compact JSON file per key in the cache folder, with a memory
 * fallback for found answers that could not be written. KeyFor reduces a song name to 32 hex
 * digits, and load and store accept only such keys, so pathOf never builds a path from anything
 * else. load looks in memory first, then on disk; fresh decides whether a loaded answer is still
 * believed. store writes atomically and drops the memory copy once the file exists.
 */
#include "lyrics_cache.h"

#include "core/util/atomic_file.h"
#include "match_key.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace sorvane::lyricsd {

namespace {

Q_LOGGING_CATEGORY(lcCache, "sorvane.lyricsd.cache")

// An entry holds one lyric of at most the upstream's answer limit; JSON escapes can
// double that, and nothing larger is read.
constexpr qint64 kMaxEntryFileSize = 4 * 1024 * 1024;
// Bounds the memory fallback; when full it is emptied at once rather than trimmed.
constexpr qsizetype kMaxUnsaved = 256;

} // namespace

LyricsCache::LyricsCache(QString dir, std::chrono::seconds notFoundLifetime)
    : m_dir(std::move(dir)), m_notFoundLifetime(notFoundLifetime)
{}

QString LyricsCache::DefaultDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/sorvane/lyrics");
}

QString LyricsCache::KeyFor(const QString &requestedName)
{
    QString stem = requestedName;
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps a name whose only dot is its first character, such as ".lrc", whole instead of
    // emptying it.
    if (dot > 0)
        stem.truncate(dot);
    const QString key = MatchKey(stem);
    if (key.isEmpty())
        return {};
    // The first 16 bytes of SHA-256 in hex give exactly the 32 lower-case digits IsKey demands.
    return QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).left(16).toHex());
}

bool LyricsCache::IsKey(QStringView key)
{
    if (key.size() != 32)
        return false;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

QString LyricsCache::pathOf(const QString &key) const
{
    return m_dir + QLatin1Char('/') + key + QStringLiteral(".json");
}

std::optional<LyricsCache::Entry> LyricsCache::load(const QString &key)
{
    if (!IsKey(key))
        return std::nullopt;
    {
        std::lock_guard lock(m_mutex);
        // An entry in memory comes from a store whose write failed, so it is preferred over any
        // file an earlier write left.
        const auto it = m_unsaved.constFind(key);
        if (it != m_unsaved.cend())
            return *it;
    }
    QFile f(pathOf(key));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past the limit tells a file of exactly the limit from a larger one.
    const QByteArray bytes = f.read(kMaxEntryFileSize + 1);
    if (bytes.size() > kMaxEntryFileSize)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (!doc.isObject()) {
        qCWarning(lcCache) << "unreadable cache entry" << f.fileName() << error.errorString();
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    Entry e;
    e.fetched = QDateTime::fromString(o.value(QLatin1String("fetched")).toString(), Qt::ISODate);
    e.found = o.value(QLatin1String("found")).toBool();
    e.synced = o.value(QLatin1String("synced")).toBool();
    e.artist = o.value(QLatin1String("artist")).toString();
    e.title = o.value(QLatin1String("title")).toString();
    e.album = o.value(QLatin1String("album")).toString();
    e.lyrics = o.value(QLatin1String("lyrics")).toString();
    // A missing or malformed date, or a found entry without lyrics, counts as no entry, so the
    // song is asked for again.
    if (!e.fetched.isValid() || (e.found && e.lyrics.isEmpty()))
        return std::nullopt;
    return e;
}

bool LyricsCache::fresh(const Entry &entry, const QDateTime &now) const
{
    if (entry.found)
        return true;
    // A negative age, after the clock went back, counts as stale: fetched at 10:00 and checked at
    // 09:00 gives -3600.
    const qint64 age = entry.fetched.secsTo(now);
    return age >= 0 && age < m_notFoundLifetime.count();
}

bool LyricsCache::store(const QString &key, const Entry &entry)
{
    if (!IsKey(key))
        return false;
    QJsonObject o;
    o.insert(QLatin1String("fetched"), entry.fetched.toUTC().toString(Qt::ISODate));
    o.insert(QLatin1String("found"), entry.found);
    if (entry.found) {
        o.insert(QLatin1String("synced"), entry.synced);
        o.insert(QLatin1String("artist"), entry.artist);
        o.insert(QLatin1String("title"), entry.title);
        o.insert(QLatin1String("album"), entry.album);
        o.insert(QLatin1String("lyrics"), entry.lyrics);
    }
    QString error;
    const bool written =
        QDir().mkpath(m_dir) &&
        WriteFileAtomically(pathOf(key), QJsonDocument(o).toJson(QJsonDocument::Compact), &error);
    // The mutex guards only the map; the file write above runs outside it.
    std::lock_guard lock(m_mutex);
    if (written) {
        m_unsaved.remove(key);
        return true;
    }
    qCWarning(lcCache) << "cannot write the lyrics cache in" << m_dir << error;
    // Only found answers are kept in memory; a lost "not found" just means asking again.
    if (entry.found) {
        if (m_unsaved.size() >= kMaxUnsaved)
            m_unsaved.clear();
        m_unsaved.insert(key, entry);
    }
    return false;
}

} // namespace sorvane::lyricsd
