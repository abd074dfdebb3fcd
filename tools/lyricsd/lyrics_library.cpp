#include "lyrics_library.h"

#include "core/util/encoding.h"
#include "match_key.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>

namespace sorvane::lyricsd {

namespace {

constexpr qint64 kMaxLyricsFileSize = 4 * 1024 * 1024;

// "artist - title" (or "title - artist") split at its first dash.
std::optional<std::pair<QString, QString>> splitAtDash(const QString &text)
{
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash <= 0 || dash >= text.size() - 1)
        return std::nullopt;
    return std::make_pair(text.left(dash).trimmed(), text.mid(dash + 1).trimmed());
}

// The first bytes of a file in a folder open as `folderFd`, as many as `buffer` holds;
// -1 when it cannot be read.
qsizetype readHead(int folderFd, const char *name, std::span<char> buffer)
{
    // Not through a link, and without waiting should the name now be a pipe.
    const int fd = ::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    ssize_t n;
    do
        n = ::read(fd, buffer.data(), buffer.size());
    while (n < 0 && errno == EINTR);
    ::close(fd);
    return n;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// From "[ar:...]" or "[ti:...]": 'a' or 't', and the bytes from after the colon to the end
// of the line.
std::optional<std::pair<char, QByteArrayView>> idTag(QByteArrayView line)
{
    // A byte order mark may open the file.
    if (line.startsWith("\xEF\xBB\xBF"))
        line = line.sliced(3);
    while (!line.isEmpty() && isBlank(line.front()))
        line = line.sliced(1);
    if (line.size() < 4 || line[0] != '[')
        return std::nullopt;
    const char first = char(line[1] | 0x20); // lower case, for letters
    const char second = char(line[2] | 0x20);
    const char kind = first == 'a' && second == 'r' ? 'a' : first == 't' && second == 'i' ? 't' : 0;
    if (!kind)
        return std::nullopt;
    line = line.sliced(3);
    while (!line.isEmpty() && isBlank(line.front()))
        line = line.sliced(1);
    if (line.isEmpty() || line.front() != ':')
        return std::nullopt;
    return std::make_pair(kind, line.sliced(1));
}

// The value of a tag up to its "]", or nothing without one. A GB18030 character may end in
// the byte of "]", so in such a file the line is decoded before the bracket is looked for.
std::optional<QString> tagValue(QByteArrayView rest, bool utf8)
{
    QString text;
    if (utf8) {
        const qsizetype close = rest.indexOf(']');
        if (close < 0)
            return std::nullopt;
        text = QString::fromUtf8(rest.first(close));
    } else {
        text = DecodeGb18030(rest.toByteArray());
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        text.truncate(close);
    }
    return text.trimmed();
}

// The bytes of a regular file, or nothing when it holds more than `limit`.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit)
{
    // Not through a link, and without waiting should the name now be a pipe.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st = {};
    std::optional<QByteArray> content;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit) {
        // Read to the end, not to the size seen: the file may be growing.
        QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
        qint64 done = 0;
        for (;;) {
            if (done == bytes.size()) {
                if (bytes.size() > limit)
                    break;
                bytes.resize(std::min<qint64>(bytes.size() * 2, limit + 1));
            }
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            if (n == 0) {
                bytes.truncate(qsizetype(done));
                content = std::move(bytes);
                break;
            }
            done += n;
        }
    }
    ::close(fd);
    return content;
}

} // namespace

LyricsLibrary::LyricsLibrary(QString root, LyricsLibraryOptions options)
    : m_folder(root), m_watch(std::move(options), [this] { scan(); })
{}

LyricsLibrary::~LyricsLibrary()
{
    stop();
}

void LyricsLibrary::start()
{
    m_watch.start();
}

void LyricsLibrary::stop()
{
    m_watch.stop();
}

void LyricsLibrary::rescan()
{
    m_watch.rescan();
}

QString LyricsLibrary::normalise(const QString &text)
{
    return MatchKey(text);
}

quint64 LyricsLibrary::idFor(const QString &relative)
{
    return qFromBigEndian<quint64>(
        QCryptographicHash::hash(relative.toUtf8(), QCryptographicHash::Sha1).constData());
}

QString LyricsLibrary::idText(quint64 id)
{
    return QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0'));
}

QString LyricsLibrary::baseName(const Entry &entry)
{
    return FileBaseName(entry.relative.mid(entry.relative.lastIndexOf(QLatin1Char('/')) + 1));
}

bool LyricsLibrary::readTags(Entry &entry, int folderFd, const QByteArray &name)
{
    // Tags sit at the top of a lyrics file. The buffer is the thread's own, not one per
    // file: a scan reads thousands.
    thread_local std::array<char, 16 * 1024> buffer;
    const qsizetype n = readHead(folderFd, name.constData(), buffer);
    if (n < 0)
        return false;
    QByteArrayView head(buffer.data(), n);
    // A longer file is cut at a line's end, not inside a character.
    if (n == qsizetype(buffer.size()))
        head = head.first(head.lastIndexOf('\n') + 1);
    // Newer editors write UTF-8, older ones GB18030 (GBK).
    const bool utf8 = head.isValidUtf8();
    while (!head.isEmpty()) {
        const qsizetype end = head.indexOf('\n');
        const QByteArrayView line = end < 0 ? head : head.first(end);
        head = end < 0 ? QByteArrayView() : head.sliced(end + 1);
        const auto tag = idTag(line);
        if (!tag)
            continue;
        if (std::optional<QString> value = tagValue(tag->second, utf8))
            (tag->first == 'a' ? entry.artist : entry.title) = std::move(*value);
    }
    return true;
}

void LyricsLibrary::makeKeys(Entry &e)
{
    const QString base = baseName(e);
    e.keyBase = normalise(base);
    QString title = e.title;
    QString artist = e.artist;
    if (title.isEmpty()) {
        const auto parts = splitAtDash(base);
        title = parts ? parts->second : base;
        if (parts && artist.isEmpty())
            artist = parts->first;
    }
    if (!artist.isEmpty()) {
        e.keyArtistTitle = normalise(artist + title);
        e.keyTitleArtist = normalise(title + artist);
    }
    e.keyTitle = normalise(title);
}

void LyricsLibrary::scan()
{
    const std::shared_ptr<const Index> old = snapshotIfAny();
    QHash<QString, const Entry *> known;
    if (old) {
        known.reserve(qsizetype(old->entries.size()));
        for (const Entry &e : old->entries)
            known.insert(e.relative, &e);
    }
    auto index = std::make_shared<Index>();
    const QString prefix =
        m_folder.path.endsWith(QLatin1Char('/')) ? m_folder.path : m_folder.path + QLatin1Char('/');
    const auto isLyrics = [](const QString &name) {
        return name.endsWith(QLatin1String(".lrc"), Qt::CaseInsensitive);
    };
    FolderWalk walk(m_watch, isLyrics, [&](const FoundFile &found) {
        if (found.size > kMaxLyricsFileSize)
            return;
        Entry e;
        e.relative = found.path.mid(prefix.size());
        e.changed = found.changed;
        e.size = found.size;
        const Entry *same = known.value(e.relative);
        if (same && same->changed == e.changed && same->size == e.size) {
            index->entries.push_back(*same);
            return;
        }
        // Unreadable files are left out: their ids would only ever lead to an error.
        if (!readTags(e, found.folderFd, found.nativeName))
            return;
        e.id = idFor(e.relative);
        makeKeys(e);
        index->entries.push_back(std::move(e));
    });
    walk.walk(m_folder);

    std::sort(index->entries.begin(), index->entries.end(),
              [](const Entry &a, const Entry &b) { return a.relative < b.relative; });
    const size_t count = index->entries.size();
    index->byId.reserve(qsizetype(count));
    index->byKey.reserve(count * 2);
    index->bySwapped.reserve(count);
    index->byTitle.reserve(count);
    for (int i = 0; i < int(count); ++i) {
        const Entry &e = index->entries[size_t(i)];
        index->byId.insert(e.id, i);
        index->byKey.emplace_back(e.keyBase, i);
        if (!e.keyArtistTitle.isEmpty()) {
            index->byKey.emplace_back(e.keyArtistTitle, i);
            index->bySwapped.emplace_back(e.keyTitleArtist, i);
        }
        index->byTitle.emplace_back(e.keyTitle, i);
    }
    // Stable: the entries of one key stay in the entries' order.
    for (KeyTable *table : {&index->byKey, &index->bySwapped, &index->byTitle})
        std::stable_sort(table->begin(), table->end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });

    if (m_watch.options().beforePublish)
        m_watch.options().beforePublish();
    {
        std::lock_guard lock(m_mutex);
        m_index = std::move(index);
    }
    // The index before the last one is gone by now (requests hold one only while they
    // are answered): give its pages back, or each rescan leaves the heap larger.
    ::malloc_trim(0);
}

std::shared_ptr<const LyricsLibrary::Index> LyricsLibrary::snapshotIfAny() const
{
    std::lock_guard lock(m_mutex);
    return m_index;
}

std::shared_ptr<const LyricsLibrary::Index> LyricsLibrary::snapshot() const
{
    if (auto index = snapshotIfAny())
        return index;
    // Never scanned (not started): the first request builds the index, the others that
    // come meanwhile wait for it instead of scanning again.
    std::lock_guard first(m_firstScanMutex);
    if (auto index = snapshotIfAny())
        return index;
    m_watch.rescan();
    return snapshotIfAny();
}

const LyricsLibrary::Entry *LyricsLibrary::entry(const Index &index, const QString &id)
{
    if (id.size() != 16 || !std::all_of(id.begin(), id.end(), [](QChar c) {
            return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                   (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        }))
        return nullptr;
    const auto it = index.byId.constFind(id.toULongLong(nullptr, 16));
    return it == index.byId.cend() ? nullptr : &index.entries[size_t(*it)];
}

QString LyricsLibrary::match(const QString &audioFileName) const
{
    const auto index = snapshot();
    QString stem = audioFileName;
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        stem = stem.left(dot);
    const QString key = normalise(stem);
    if (key.isEmpty())
        return {};

    const auto found = [](const KeyTable &table, const QString &k) {
        return std::equal_range(table.begin(), table.end(), std::make_pair(k, 0),
                                [](const auto &a, const auto &b) { return a.first < b.first; });
    };
    const auto firstOf = [&](const KeyTable &table, const QString &k) {
        const auto [first, last] = found(table, k);
        return first == last ? QString() : idText(index->entries[size_t(first->second)].id);
    };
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
        const auto [first, last] = found(index->byTitle, candidate);
        if (last - first == 1)
            return idText(index->entries[size_t(first->second)].id);
    }
    return {};
}

std::optional<QByteArray> LyricsLibrary::file(const QString &id) const
{
    const auto index = snapshot();
    const Entry *e = entry(*index, id);
    if (!e)
        return std::nullopt;
    // Checked again now: the file may have been replaced by a link leading out, or have
    // grown past the cap, since it was indexed.
    const QString canonical = QFileInfo(m_folder.path + QLatin1Char('/') + e->relative).canonicalFilePath();
    if (canonical.isEmpty() || !LiesInside(m_folder, canonical))
        return std::nullopt;
    return readRegularFile(canonical, kMaxLyricsFileSize);
}

QString LyricsLibrary::displayName(const QString &id) const
{
    const auto index = snapshot();
    const Entry *e = entry(*index, id);
    if (!e)
        return {};
    if (!e->artist.isEmpty() && !e->title.isEmpty())
        return e->artist + QStringLiteral(" - ") + e->title;
    return baseName(*e);
}

int LyricsLibrary::size() const
{
    return int(snapshot()->entries.size());
}

} // namespace sorvane::lyricsd
