#include "lyrics_library.h"

#include "core/util/encoding.h"
#include "match_key.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace sorvane::lyricsd {

namespace {

constexpr auto kRescanInterval = std::chrono::seconds(2);
constexpr qint64 kMaxLyricsFileSize = 4 * 1024 * 1024;

// Only regular files whose real path lies inside the library: a link may name any file
// of the machine.
bool insideLibrary(const QFileInfo &info, const QString &canonicalRootWithSlash)
{
    const QString real = info.canonicalFilePath();
    return !real.isEmpty() && QFileInfo(real).isFile() && real.startsWith(canonicalRootWithSlash);
}

QString decodeLyrics(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return DecodeGb18030(bytes);
}

// "artist - title" (or "title - artist") split at its first dash.
std::optional<std::pair<QString, QString>> splitAtDash(const QString &text)
{
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash <= 0 || dash >= text.size() - 1)
        return std::nullopt;
    return std::make_pair(text.left(dash).trimmed(), text.mid(dash + 1).trimmed());
}

QString firstOf(const QHash<QString, QStringList> &map, const QString &key)
{
    const auto it = map.constFind(key);
    return it == map.cend() || it->isEmpty() ? QString() : it->first();
}

} // namespace

LyricsLibrary::LyricsLibrary(QString root) : m_root(std::move(root)) {}

QString LyricsLibrary::normalise(const QString &text)
{
    return MatchKey(text);
}

QString LyricsLibrary::idFor(const QString &relative)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(relative.toUtf8(), QCryptographicHash::Sha1).left(8).toHex());
}

void LyricsLibrary::readTags(Entry &entry)
{
    QFile f(entry.path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Tags sit at the top of a lyrics file.
    const QString head = decodeLyrics(f.read(16 * 1024));
    static const QRegularExpression tag(QStringLiteral(R"(^\s*\[(ar|ti)\s*:\s*([^\]\r\n]*)\])"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::MultilineOption);
    auto it = tag.globalMatch(head);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString value = m.captured(2).trimmed();
        if (m.captured(1).compare(QLatin1String("ar"), Qt::CaseInsensitive) == 0)
            entry.artist = value;
        else
            entry.title = value;
    }
}

void LyricsLibrary::rescan()
{
    std::shared_ptr<const Index> old;
    {
        std::lock_guard lock(m_mutex);
        old = m_index;
    }
    auto index = std::make_shared<Index>();
    if (m_root.isEmpty()) {
        // No lyrics folder given: an empty root would otherwise mean the working directory.
        std::lock_guard lock(m_mutex);
        m_index = index;
        m_lastScan = std::chrono::steady_clock::now();
        return;
    }
    QHash<QString, const Entry *> oldByPath;
    if (old) {
        for (const Entry &e : old->byId)
            oldByPath.insert(e.path, &e);
    }
    QDirIterator walk(m_root, QDir::Files | QDir::Readable,
                      QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    const QDir root(m_root);
    const QString inside = QDir(m_root).canonicalPath() + QLatin1Char('/');
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo info = walk.fileInfo();
        if (info.suffix().compare(QLatin1String("lrc"), Qt::CaseInsensitive) != 0 ||
            info.size() > kMaxLyricsFileSize || !insideLibrary(info, inside))
            continue;
        Entry entry;
        entry.path = info.absoluteFilePath();
        entry.relative = root.relativeFilePath(entry.path);
        entry.base = info.completeBaseName();
        entry.modified = info.lastModified();
        entry.size = info.size();
        const Entry *known = oldByPath.value(entry.path);
        if (known && known->modified == entry.modified && known->size == entry.size) {
            entry.artist = known->artist;
            entry.title = known->title;
        } else {
            readTags(entry);
        }
        index->byId.insert(idFor(entry.relative), entry);
    }

    // Sorted so that the same library always answers the same way.
    QStringList ids = index->byId.keys();
    std::sort(ids.begin(), ids.end(), [&index](const QString &a, const QString &b) {
        return index->byId[a].relative < index->byId[b].relative;
    });
    for (const QString &id : ids) {
        const Entry &e = index->byId[id];
        index->byKey[normalise(e.base)].append(id);
        QString title = e.title;
        QString artist = e.artist;
        if (title.isEmpty()) {
            const auto parts = splitAtDash(e.base);
            title = parts ? parts->second : e.base;
            if (parts && artist.isEmpty())
                artist = parts->first;
        }
        if (!artist.isEmpty()) {
            index->byKey[normalise(artist + title)].append(id);
            index->bySwapped[normalise(title + artist)].append(id);
        }
        QStringList &titled = index->byTitle[normalise(title)];
        if (!titled.contains(id))
            titled.append(id);
    }

    std::lock_guard lock(m_mutex);
    m_index = index;
    m_lastScan = std::chrono::steady_clock::now();
}

std::shared_ptr<const LyricsLibrary::Index> LyricsLibrary::current()
{
    bool stale = false;
    {
        std::lock_guard lock(m_mutex);
        stale = !m_index || std::chrono::steady_clock::now() - m_lastScan >= kRescanInterval;
    }
    if (stale)
        rescan();
    std::lock_guard lock(m_mutex);
    return m_index;
}

QString LyricsLibrary::match(const QString &audioFileName)
{
    const auto index = current();
    QString stem = audioFileName;
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        stem = stem.left(dot);
    const QString key = normalise(stem);
    if (key.isEmpty())
        return {};

    if (QString id = firstOf(index->byKey, key); !id.isEmpty())
        return id;

    // "title - artist" asked for, "artist - title" stored, or the other way round.
    if (QString id = firstOf(index->bySwapped, key); !id.isEmpty())
        return id;
    const auto parts = splitAtDash(stem);
    if (parts) {
        if (QString id = firstOf(index->byKey, normalise(parts->second + parts->first)); !id.isEmpty())
            return id;
    }

    // The title alone, when exactly one file has it.
    QStringList candidates{key};
    if (parts)
        candidates << normalise(parts->first) << normalise(parts->second);
    for (const QString &candidate : candidates) {
        const QStringList ids = index->byTitle.value(candidate);
        if (ids.size() == 1)
            return ids.first();
    }
    return {};
}

std::optional<QByteArray> LyricsLibrary::file(const QString &id)
{
    const auto index = current();
    const auto it = index->byId.constFind(id);
    if (it == index->byId.cend())
        return std::nullopt;
    // Checked again now: the file may have been replaced by a link leading out, or have
    // grown past the cap, since it was indexed.
    const QFileInfo info(it->path);
    if (!insideLibrary(info, QDir(m_root).canonicalPath() + QLatin1Char('/')))
        return std::nullopt;
    QFile f(it->path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = f.read(kMaxLyricsFileSize + 1);
    if (content.size() > kMaxLyricsFileSize)
        return std::nullopt;
    return content;
}

QString LyricsLibrary::displayName(const QString &id)
{
    const auto index = current();
    const auto it = index->byId.constFind(id);
    if (it == index->byId.cend())
        return {};
    if (!it->artist.isEmpty() && !it->title.isEmpty())
        return it->artist + QStringLiteral(" - ") + it->title;
    return it->base;
}

int LyricsLibrary::size()
{
    return int(current()->byId.size());
}

} // namespace sorvane::lyricsd
