#include "music_library.h"

#include "match_key.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/tag.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace sorvane::lyricsd {

namespace {

constexpr int kMaxDepth = 64;
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// Tags of that era often hold GBK bytes where Latin-1 belongs. Bytes that read as
// GB18030 without an error are taken as such, anything else stays Latin-1.
QString decodeLegacyTagBytes(const TagLib::ByteVector &data)
{
    QByteArray bytes(data.data(), qsizetype(data.size()));
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
    if (gb18030.isValid()) {
        const QString text = gb18030.decode(bytes);
        if (!gb18030.hasError())
            return text;
    }
    return QString::fromLatin1(bytes);
}

TagLib::String toTagString(const QString &text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

class LegacyId3v1Strings : public TagLib::ID3v1::StringHandler
{
public:
    TagLib::String parse(const TagLib::ByteVector &data) const override
    {
        return toTagString(decodeLegacyTagBytes(data).trimmed());
    }
};

class LegacyId3v2Strings : public TagLib::ID3v2::Latin1StringHandler
{
public:
    TagLib::String parse(const TagLib::ByteVector &data) const override
    {
        return toTagString(decodeLegacyTagBytes(data));
    }
};

void installTagDecoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static const LegacyId3v1Strings id3v1;
        static const LegacyId3v2Strings id3v2;
        TagLib::ID3v1::Tag::setStringHandler(&id3v1);
        TagLib::ID3v2::Tag::setLatin1StringHandler(&id3v2);
    });
}

// Text fit for a page: no control characters, no blanks around it.
QString cleanText(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    return text.trimmed();
}

QString fromTag(const TagLib::String &text)
{
    return cleanText(QString::fromStdString(text.to8Bit(true)));
}

QString idFor(const QString &canonicalRoot, const QString &relative)
{
    const QByteArray path = (canonicalRoot + QLatin1Char('\n') + relative).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).left(8).toHex());
}

// How well a key matches one field: 0 equal, 1 its start, 2 inside it, -1 not at all.
int fieldRank(const QString &field, const QString &key)
{
    if (field == key)
        return 0;
    if (field.startsWith(key))
        return 1;
    return field.contains(key) ? 2 : -1;
}

int bestRank(std::initializer_list<const QString *> fields, const QString &key)
{
    int best = -1;
    for (const QString *field : fields) {
        const int rank = fieldRank(*field, key);
        if (rank >= 0 && (best < 0 || rank < best))
            best = rank;
    }
    return best;
}

} // namespace

MusicFile::MusicFile(MusicSong song, int fd, qint64 size) : m_song(std::move(song)), m_fd(fd), m_size(size) {}

MusicFile::~MusicFile()
{
    ::close(m_fd);
}

qint64 MusicFile::read(qint64 offset, char *data, qint64 length) const
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_fd, data + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// One scan: walks the folders, reuses the tags of files that did not change since the
// last index, and collects the new index.
class MusicLibrary::Walk
{
public:
    Walk(MusicLibrary &library, const Index &old) : m_library(library)
    {
        for (const Entry &e : old.entries)
            m_known.insert(e.path, &e);
    }

    void folder(int rootIndex)
    {
        const Root &root = m_library.m_roots[size_t(rootIndex)];
        if (!root.canonical.isEmpty())
            directory(rootIndex, root.path, root.canonical, 0);
    }

    std::shared_ptr<Index> finish()
    {
        std::sort(m_index->entries.begin(), m_index->entries.end(), [](const Entry &a, const Entry &b) {
            return std::tie(a.keyArtist, a.keyTitle, a.relative, a.root) <
                   std::tie(b.keyArtist, b.keyTitle, b.relative, b.root);
        });
        for (qsizetype i = 0; i < qsizetype(m_index->entries.size()); ++i)
            m_index->byId.insert(m_index->entries[size_t(i)].song.id, i);
        return std::move(m_index);
    }

private:
    void directory(int rootIndex, const QString &path, const QString &canonical, int depth)
    {
        // The set also ends loops of linked folders.
        if (depth > kMaxDepth || m_directories.contains(canonical))
            return;
        m_directories.insert(canonical);
        // Watched before it is listed, so that nothing added meanwhile goes unreported.
        m_library.watchDirectory(canonical);
        const Root &root = m_library.m_roots[size_t(rootIndex)];
        const QFileInfoList infos = QDir(path).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo &info : infos) {
            if (info.fileName().startsWith(QLatin1Char('.')))
                continue;
            const QString target = info.canonicalFilePath();
            if (target.isEmpty() || !m_library.isInside(root, target))
                continue;
            if (info.isDir())
                directory(rootIndex, info.absoluteFilePath(), target, depth + 1);
            else if (info.isFile() && isMusicType(info.suffix().toLower()))
                file(rootIndex, info, target);
        }
    }

    void file(int rootIndex, const QFileInfo &info, const QString &canonical)
    {
        // A file reached twice (through a link, or by overlapping folders) is listed once.
        if (m_files.contains(canonical))
            return;
        const Root &root = m_library.m_roots[size_t(rootIndex)];
        Entry e;
        e.path = info.absoluteFilePath();
        e.relative = QDir(root.path).relativeFilePath(e.path);
        e.root = rootIndex;
        e.modified = info.lastModified();
        e.song.id = idFor(root.canonical, e.relative);
        if (m_ids.contains(e.song.id))
            return;
        e.song.type = info.suffix().toLower();
        e.song.fileName = info.fileName();
        e.song.size = info.size();
        const Entry *known = m_known.value(e.path);
        if (known && known->modified == e.modified && known->song.size == e.song.size) {
            e.song.title = known->song.title;
            e.song.artist = known->song.artist;
            e.song.album = known->song.album;
        } else {
            readTags(e, info.completeBaseName());
        }
        e.keyTitle = MatchKey(e.song.title);
        e.keyArtist = MatchKey(e.song.artist);
        e.keyAlbum = MatchKey(e.song.album);
        e.keyFile = MatchKey(info.completeBaseName());
        e.keyArtistTitle = e.keyArtist + e.keyTitle;
        e.keyTitleArtist = e.keyTitle + e.keyArtist;
        m_files.insert(canonical);
        m_ids.insert(e.song.id);
        m_index->entries.push_back(std::move(e));
    }

    static void readTags(Entry &e, const QString &baseName)
    {
        TagLib::FileRef ref(QFile::encodeName(e.path).constData(), false);
        if (!ref.isNull() && ref.tag()) {
            e.song.title = fromTag(ref.tag()->title());
            e.song.artist = fromTag(ref.tag()->artist());
            e.song.album = fromTag(ref.tag()->album());
        }
        if (!e.song.title.isEmpty())
            return;
        // "artist - title" by the usual naming of song files.
        const QString base = cleanText(baseName);
        const qsizetype dash = base.indexOf(QStringLiteral(" - "));
        const QString title = dash > 0 ? base.mid(dash + 3).trimmed() : QString();
        if (title.isEmpty()) {
            e.song.title = base;
            return;
        }
        e.song.title = title;
        if (e.song.artist.isEmpty())
            e.song.artist = base.left(dash).trimmed();
    }

    MusicLibrary &m_library;
    QHash<QString, const Entry *> m_known;
    QSet<QString> m_directories;
    QSet<QString> m_files;
    QSet<QString> m_ids;
    std::shared_ptr<Index> m_index = std::make_shared<Index>();
};

MusicLibrary::MusicLibrary(const QStringList &roots, MusicLibraryOptions options)
    : m_options(std::move(options)), m_index(std::make_shared<Index>())
{
    installTagDecoders();
    for (const QString &root : roots) {
        const QString path = QDir::cleanPath(QDir(root).absolutePath());
        m_roots.push_back({path, QFileInfo(path).isDir() ? QFileInfo(path).canonicalFilePath() : QString()});
    }
}

MusicLibrary::~MusicLibrary()
{
    stop();
}

bool MusicLibrary::isMusicType(const QString &lowerSuffix)
{
    static const QSet<QString> types = {QStringLiteral("mp3"), QStringLiteral("wma"),  QStringLiteral("rm"),
                                        QStringLiteral("ogg"), QStringLiteral("flac"), QStringLiteral("m4a"),
                                        QStringLiteral("wav")};
    return types.contains(lowerSuffix);
}

bool MusicLibrary::isInside(const Root &root, const QString &canonicalPath) const
{
    if (root.canonical.isEmpty())
        return false;
    if (canonicalPath == root.canonical)
        return true;
    const QString prefix =
        root.canonical.endsWith(QLatin1Char('/')) ? root.canonical : root.canonical + QLatin1Char('/');
    if (!canonicalPath.startsWith(prefix))
        return false;
    const QStringList parts = canonicalPath.mid(prefix.size()).split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(),
                        [](const QString &part) { return part.startsWith(QLatin1Char('.')); });
}

void MusicLibrary::start()
{
    if (m_watcher.joinable())
        return;
    if (m_options.watch)
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    rescan();
    if (m_wake >= 0)
        m_watcher = std::thread([this] { watchLoop(); });
}

void MusicLibrary::stop()
{
    if (m_watcher.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
        m_watcher.join();
    }
    for (int *fd : {&m_inotify, &m_wake}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void MusicLibrary::watchDirectory(const QString &canonicalPath)
{
    // Failing (at the system's watch limit) leaves that folder to the periodic rescan.
    if (m_inotify >= 0)
        ::inotify_add_watch(m_inotify, QFile::encodeName(canonicalPath).constData(), kWatchMask);
}

void MusicLibrary::rescan()
{
    std::lock_guard scan(m_scanMutex);
    Walk walk(*this, *snapshot());
    for (int i = 0; i < int(m_roots.size()); ++i)
        walk.folder(i);
    std::shared_ptr<const Index> index = walk.finish();
    if (m_options.beforePublish)
        m_options.beforePublish();
    std::lock_guard lock(m_mutex);
    m_index = std::move(index);
}

void MusicLibrary::watchLoop()
{
    using Clock = std::chrono::steady_clock;
    const auto settle = m_options.settleTime;
    auto nextFullScan = Clock::now() + m_options.rescanInterval;
    bool changed = false; // reported, not yet rescanned
    Clock::time_point firstChange;
    Clock::time_point lastChange;
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    for (;;) {
        auto due = nextFullScan;
        if (changed)
            due = std::min({due, lastChange + settle, firstChange + settle * 10});
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_inotify, POLLIN, 0}};
        const int ready =
            ::poll(fds, m_inotify >= 0 ? 2 : 1, int(std::clamp<decltype(wait)>(wait, 0, 60'000)));
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        if (m_inotify >= 0 && (fds[1].revents & POLLIN)) {
            bool relevant = false;
            for (ssize_t n; (n = ::read(m_inotify, buffer.data(), buffer.size())) > 0;) {
                for (ssize_t at = 0; at < n;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(buffer.data() + at);
                    // Hidden names are never listed: their comings and goings change nothing.
                    if ((event->mask & IN_Q_OVERFLOW) || event->len == 0 || event->name[0] != '.')
                        relevant = true;
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
            if (relevant) {
                lastChange = Clock::now();
                if (!changed)
                    firstChange = lastChange;
                changed = true;
            }
        }
        const auto now = Clock::now();
        const bool settled = changed && (now >= lastChange + settle || now >= firstChange + settle * 10);
        if (settled || now >= nextFullScan) {
            rescan();
            changed = false;
            nextFullScan = Clock::now() + m_options.rescanInterval;
        }
    }
}

std::shared_ptr<const MusicLibrary::Index> MusicLibrary::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_index;
}

qsizetype MusicLibrary::size() const
{
    return qsizetype(snapshot()->entries.size());
}

MusicResults MusicLibrary::search(const MusicQuery &query, qsizetype first, qsizetype count) const
{
    MusicResults results;
    const QString key = MatchKey(query.key);
    if (key.isEmpty())
        return results;
    const QString type = query.type.toLower();
    const bool anyType = type.isEmpty() || type == QLatin1String("all");
    const auto index = snapshot();
    std::vector<std::pair<int, qsizetype>> hits; // rank, entry
    for (qsizetype i = 0; i < qsizetype(index->entries.size()); ++i) {
        const Entry &e = index->entries[size_t(i)];
        if (!anyType && e.song.type != type)
            continue;
        int rank = -1;
        switch (query.field) {
        case MusicField::Artist:
            rank = fieldRank(e.keyArtist, key);
            break;
        case MusicField::Album:
            rank = fieldRank(e.keyAlbum, key);
            break;
        case MusicField::Any:
            rank = bestRank({&e.keyTitle, &e.keyArtist, &e.keyArtistTitle, &e.keyTitleArtist}, key);
            if (rank < 0) {
                rank = bestRank({&e.keyAlbum, &e.keyFile}, key);
                rank = rank < 0 ? -1 : 3 + rank;
            }
            break;
        }
        if (rank >= 0)
            hits.emplace_back(rank, i);
    }
    // Stable: equal ranks keep the index order of artist, title and path.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    results.total = qsizetype(hits.size());
    first = std::clamp<qsizetype>(first, 0, results.total);
    const qsizetype last = first + std::clamp<qsizetype>(count, 0, results.total - first);
    for (qsizetype i = first; i < last; ++i)
        results.songs.push_back(index->entries[size_t(hits[size_t(i)].second)].song);
    return results;
}

std::shared_ptr<MusicFile> MusicLibrary::open(const QString &id) const
{
    const auto index = snapshot();
    const auto it = index->byId.constFind(id);
    if (it == index->byId.cend())
        return nullptr;
    const Entry &e = index->entries[size_t(*it)];
    // The folder may have changed since the scan: the file must still be inside it.
    const QString canonical = QFileInfo(e.path).canonicalFilePath();
    if (canonical.isEmpty() || !isInside(m_roots[size_t(e.root)], canonical))
        return nullptr;
    const int fd = ::open(QFile::encodeName(canonical).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<MusicFile>(e.song, fd, qint64(st.st_size));
}

} // namespace sorvane::lyricsd
