#pragma once

#include "folder_watch.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace sorvane::lyricsd {

struct MusicSong
{
    QString id;   // lower-case hex; stands for one file of the library
    QString type; // lower-case extension: mp3, wma, rm, ogg, flac, m4a or wav
    QString title;
    QString artist;
    QString album;
    QString fileName;
    qint64 size = 0;
};

enum class MusicField { Any, Artist, Album };

struct MusicQuery
{
    QString key;  // as typed; an empty key finds nothing
    QString type; // "" or "all": every type; else one extension
    MusicField field = MusicField::Any;
};

struct MusicResults
{
    qsizetype total = 0;          // songs that match
    std::vector<MusicSong> songs; // the requested part of them, best match first
};

// A library file opened for reading, closed with the last reference.
class MusicFile
{
public:
    MusicFile(MusicSong song, int fd, qint64 size);
    ~MusicFile();
    MusicFile(const MusicFile &) = delete;
    MusicFile &operator=(const MusicFile &) = delete;

    const MusicSong &song() const { return m_song; }
    qint64 size() const { return m_size; }
    // Up to `length` bytes from `offset`; fewer only at the end of the file, -1 on an error.
    qint64 read(qint64 offset, char *data, qint64 length) const;

private:
    MusicSong m_song;
    int m_fd;
    qint64 m_size;
};

using MusicLibraryOptions = FolderIndexOptions;

// The songs under the music folders, searched by title, artist, album and file name.
// Requests read an immutable index snapshot and never wait for a scan: a background
// thread rescans (one scan at a time) when inotify reports a change, and every
// rescanInterval in case it missed one, then swaps in the new snapshot. Only files
// inside a folder are indexed: hidden names and symbolic links leading out of the folder
// (or into a hidden part of it) are skipped, and a file is checked again when opened.
class MusicLibrary
{
public:
    explicit MusicLibrary(const QStringList &roots, MusicLibraryOptions options = {});
    ~MusicLibrary();
    MusicLibrary(const MusicLibrary &) = delete;
    MusicLibrary &operator=(const MusicLibrary &) = delete;

    // Scans once, then keeps the index up to date in the background until stop().
    void start();
    void stop();
    // Builds and publishes a new index; waits for a scan already under way.
    void rescan();

    MusicResults search(const MusicQuery &query, qsizetype first, qsizetype count) const;
    // The file behind an id, opened, or null when the id is unknown or the file is gone
    // or no longer inside its folder.
    std::shared_ptr<MusicFile> open(const QString &id) const;
    qsizetype size() const;

    static bool isMusicType(const QString &lowerSuffix);

private:
    struct Entry
    {
        MusicSong song;
        QString path; // as found under its folder
        QString relative;
        int root = 0;
        qint64 modified = 0;
        QString keyTitle, keyArtist, keyAlbum, keyFile, keyArtistTitle, keyTitleArtist;
    };
    struct Index
    {
        std::vector<Entry> entries; // by artist, title and path
        QHash<QString, qsizetype> byId;
    };
    class Walk;

    std::shared_ptr<const Index> snapshot() const;
    void scan();

    std::vector<IndexedFolder> m_roots;
    mutable std::mutex m_mutex; // guards m_index only
    std::shared_ptr<const Index> m_index;
    FolderWatch m_watch; // last: stops scanning before the rest goes
};

} // namespace sorvane::lyricsd
