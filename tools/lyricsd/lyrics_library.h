#pragma once

#include "folder_watch.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace sorvane::lyricsd {

using LyricsLibraryOptions = FolderIndexOptions;

// The lyrics collection the service answers from: every .lrc file under one folder,
// found by its base name and by its [ar:] and [ti:] tags. Requests read an immutable
// index snapshot and never wait for a scan: after start(), a background thread rescans
// (one scan at a time) when inotify reports a change, and every rescanInterval in case it
// missed one, then swaps in the new snapshot. Without start() the index is built once, by
// the first request, and again only by rescan(). An id is opaque and stands only for an
// indexed file, so no text of a request ever reaches the file system; only regular files
// inside the folder are indexed, and a file is checked again when it is served.
class LyricsLibrary
{
public:
    explicit LyricsLibrary(QString root, LyricsLibraryOptions options = {});
    ~LyricsLibrary();
    LyricsLibrary(const LyricsLibrary &) = delete;
    LyricsLibrary &operator=(const LyricsLibrary &) = delete;

    // Scans once, then keeps the index up to date in the background until stop().
    void start();
    void stop();
    // Builds and publishes a new index; waits for a scan already under way.
    void rescan();

    // The id of the lyrics for a requested audio file name, or an empty string.
    QString match(const QString &audioFileName) const;
    // The stored bytes of the file behind an id.
    std::optional<QByteArray> file(const QString &id) const;
    // How the file behind an id is shown: "artist - title" from its tags, else its base name.
    QString displayName(const QString &id) const;

    int size() const;

    // The key names are compared by (MatchKey).
    static QString normalise(const QString &text);

private:
    struct Entry
    {
        quint64 id = 0;   // the first bytes of a digest of `relative`, shown as 16 hex digits
        QString relative; // as found under the folder
        QString artist;   // from the tags
        QString title;
        qint64 changed = 0;
        qint64 size = 0;
        // What it is found by, kept so that a rescan computes them only for changed files.
        QString keyBase;
        QString keyArtistTitle; // empty without an artist
        QString keyTitleArtist;
        QString keyTitle;
    };
    // Keys and the entries they find, by key and then in the entries' order: a sorted list
    // costs a third of the memory of a hash of lists, and 20,000 files make 80,000 keys.
    using KeyTable = std::vector<std::pair<QString, int>>;
    struct Index
    {
        std::vector<Entry> entries; // by relative path, so that a library always answers the same way
        QHash<quint64, int> byId;
        KeyTable byKey;     // base name, artist+title
        KeyTable bySwapped; // title+artist
        KeyTable byTitle;
    };

    std::shared_ptr<const Index> snapshot() const;
    std::shared_ptr<const Index> snapshotIfAny() const;
    static const Entry *entry(const Index &index, const QString &id);
    void scan();
    static quint64 idFor(const QString &relative);
    static QString idText(quint64 id);
    static QString baseName(const Entry &entry);
    static bool readTags(Entry &entry, int folderFd, const QByteArray &name);
    static void makeKeys(Entry &entry);

    IndexedFolder m_folder;
    mutable std::mutex m_mutex; // guards m_index only
    std::shared_ptr<const Index> m_index;
    mutable std::mutex m_firstScanMutex;
    mutable FolderWatch m_watch; // last: stops scanning before the rest goes
};

} // namespace sorvane::lyricsd
