#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace sorvane::lyricsd {

// The lyrics collection the service answers from: every .lrc file under one folder,
// found by its base name and by its [ar:] and [ti:] tags. Files added or changed on
// disk are picked up on the next request (at most one rescan every two seconds). An id
// is opaque and stands only for an indexed file, so no text of a request ever reaches
// the file system.
class LyricsLibrary
{
public:
    explicit LyricsLibrary(QString root);

    // The id of the lyrics for a requested audio file name, or an empty string.
    QString match(const QString &audioFileName);
    // The stored bytes of the file behind an id.
    std::optional<QByteArray> file(const QString &id);
    // How the file behind an id is shown: "artist - title" from its tags, else its base name.
    QString displayName(const QString &id);

    int size();
    void rescan();

    // The key names are compared by (MatchKey).
    static QString normalise(const QString &text);

private:
    struct Entry
    {
        QString path;
        QString relative;
        QString base;
        QString artist;
        QString title;
        QDateTime modified;
        qint64 size = 0;
    };
    struct Index
    {
        QHash<QString, Entry> byId;
        QHash<QString, QStringList> byKey;     // base name, artist+title
        QHash<QString, QStringList> bySwapped; // title+artist
        QHash<QString, QStringList> byTitle;
    };

    std::shared_ptr<const Index> current();
    static QString idFor(const QString &relative);
    static void readTags(Entry &entry);

    QString m_root;
    std::mutex m_mutex;
    std::shared_ptr<const Index> m_index;
    std::chrono::steady_clock::time_point m_lastScan{};
};

} // namespace sorvane::lyricsd
