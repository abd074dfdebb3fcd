/*
 * Indexes the songs under several folders and answers searches and file opens from an immutable
 * snapshot. On each scan, started by the FolderWatch callback, a Walk covers every root with one
 * FolderWalk. It reuses tags and keys from the previous snapshot for files whose path,
 * modification time and size are unchanged, and otherwise reads tags with TagLib. The entries are
 * then sorted and published under m_mutex. search() ranks entries by how the query key meets their
 * key fields and returns one page. open() checks that the file is still a regular file inside its
 * root before wrapping a descriptor in MusicFile.
 */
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
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sorvane::lyricsd {

namespace {

// Tags of that era often hold GBK bytes where Latin-1 belongs. Bytes that read as
// GB18030 without an error are taken as such, anything else stays Latin-1.
QString decodeLegacyTagBytes(const TagLib::ByteVector &data)
{
    // The bytes are cut at the first NUL, so padding of fixed-width tag fields is dropped before
    // decoding.
    QByteArray bytes(data.data(), qsizetype(data.size()));
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    // Stateless, so each call decodes on its own. If this Qt build lacks the codec, isValid is
    // false and Latin-1 is used.
    QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
    if (gb18030.isValid()) {
        const QString text = gb18030.decode(bytes);
        if (!gb18030.hasError())
            return text;
    }
    // Latin-1 maps every byte, so this fallback cannot fail.
    return QString::fromLatin1(bytes);
}

TagLib::String toTagString(const QString &text)
{
    // Built from UTF-8 so the decoded Unicode text survives inside TagLib.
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
    // TagLib's string handlers are process-wide, so they are installed once however many libraries
    // exist. The handler objects are static, so they outlive every tag read.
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
    // Control characters, DEL included, become spaces: "a\tb\n" becomes "a b".
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    return text.trimmed();
}

QString fromTag(const TagLib::String &text)
{
    // to8Bit(true) yields UTF-8.
    return cleanText(QString::fromStdString(text.to8Bit(true)));
}

QString idFor(const QString &canonicalRoot, const QString &relative)
{
    // The newline separates the root from the path in the hashed text.
    const QByteArray path = (canonicalRoot + QLatin1Char('\n') + relative).toUtf8();
    // First 8 bytes of the SHA-1, as 16 lowercase hex digits. The same relative path under the
    // same canonical root keeps its id across scans and restarts.
    return QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).left(8).toHex());
}

// How well a key matches one field: 0 equal, 1 its start, 2 inside it, -1 not at all.
int fieldRank(const QString &field, const QString &key)
{
    // For key "love": "love" gives 0, "lovesong" 1, "mylove" 2. An empty field never matches a
    // non-empty key.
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
        // Keeps the lowest non-negative rank, so the best-matching field wins; -1 only when no
        // field matches.
        if (rank >= 0 && (best < 0 || rank < best))
            best = rank;
    }
    return best;
}

} // namespace

// Takes ownership of fd; the destructor closes it.
MusicFile::MusicFile(MusicSong song, int fd, qint64 size) : m_song(std::move(song)), m_fd(fd), m_size(size) {}

MusicFile::~MusicFile()
{
    ::close(m_fd);
}

// pread does not move a shared offset, so concurrent reads on one MusicFile do not disturb each
// other.
qint64 MusicFile::read(qint64 offset, char *data, qint64 length) const
{
    qint64 done = 0;
    while (done < length) {
        // Loops until length bytes are read or end of file. An EINTR is retried, any other error
        // returns -1 even after a partial read, and at end of file the short count is returned.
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
    // The file callback reads m_root at call time; folder() sets it before each walk, so every
    // found file knows its root. m_known maps a path to its entry in the old snapshot.
    Walk(MusicLibrary &library, const Index &old)
        : m_library(library),
          m_walk(
              library.m_watch, [](const QString &name) { return isMusicType(FileSuffix(name).toLower()); },
              [this](const FoundFile &found) { file(m_root, found); })
    {
        for (const Entry &e : old.entries)
            m_known.insert(e.path, &e);
    }

    void folder(int rootIndex)
    {
        m_root = rootIndex;
        m_walk.walk(m_library.m_roots[size_t(rootIndex)]);
    }

    std::shared_ptr<Index> finish()
    {
        // Relative path and root break ties, so equal artist and title keys still give one fixed
        // order.
        std::sort(m_index->entries.begin(), m_index->entries.end(), [](const Entry &a, const Entry &b) {
            return std::tie(a.keyArtist, a.keyTitle, a.relative, a.root) <
                   std::tie(b.keyArtist, b.keyTitle, b.relative, b.root);
        });
        // byId is filled only after sorting, because the sort moves entries.
        for (qsizetype i = 0; i < qsizetype(m_index->entries.size()); ++i)
            m_index->byId.insert(m_index->entries[size_t(i)].song.id, i);
        return std::move(m_index);
    }

private:
    void file(int rootIndex, const FoundFile &found)
    {
        // A file reached twice (through a link, or by overlapping folders) is listed once.
        if (m_files.contains(found.canonical))
            return;
        // The first visit wins: an id already taken keeps its first file.
        const IndexedFolder &root = m_library.m_roots[size_t(rootIndex)];
        Entry e;
        e.path = found.path;
        // Relative to the root as given, not to its canonical form.
        e.relative = QDir(root.path).relativeFilePath(e.path);
        e.root = rootIndex;
        e.modified = found.modified;
        e.song.id = idFor(root.canonical, e.relative);
        if (m_ids.contains(e.song.id))
            return;
        e.song.type = FileSuffix(found.name).toLower();
        e.song.fileName = found.name;
        e.song.size = found.size;
        const Entry *known = m_known.value(e.path);
        // Tags and keys are reused only when path, modification time and size are all unchanged;
        // otherwise the file is read again.
        if (known && known->modified == e.modified && known->song.size == e.song.size) {
            e.song.title = known->song.title;
            e.song.artist = known->song.artist;
            e.song.album = known->song.album;
            e.keyTitle = known->keyTitle;
            e.keyArtist = known->keyArtist;
            e.keyAlbum = known->keyAlbum;
            e.keyFile = known->keyFile;
        } else {
            const QString base = FileBaseName(found.name);
            readTags(e, base);
            e.keyTitle = MatchKey(e.song.title);
            e.keyArtist = MatchKey(e.song.artist);
            e.keyAlbum = MatchKey(e.song.album);
            e.keyFile = MatchKey(base);
        }
        // The combined keys are rebuilt every time from the single keys, so "artist title" and
        // "title artist" queries both match.
        e.keyArtistTitle = e.keyArtist + e.keyTitle;
        e.keyTitleArtist = e.keyTitle + e.keyArtist;
        // Recorded only after the id check passes, so a skipped file does not claim its canonical
        // path.
        m_files.insert(found.canonical);
        m_ids.insert(e.song.id);
        m_index->entries.push_back(std::move(e));
    }

    static void readTags(Entry &e, const QString &baseName)
    {
        // false skips the audio properties; only the tags are needed.
        TagLib::FileRef ref(QFile::encodeName(e.path).constData(), false);
        if (!ref.isNull() && ref.tag()) {
            e.song.title = fromTag(ref.tag()->title());
            e.song.artist = fromTag(ref.tag()->artist());
            e.song.album = fromTag(ref.tag()->album());
        }
        // Falls back to the file name only when the tag has no title.
        if (!e.song.title.isEmpty())
            return;
        // "artist - title" by the usual naming of song files.
        const QString base = cleanText(baseName);
        // "Singer - Song" gives title "Song", and artist "Singer" if the tag had none. " - x"
        // (dash at 0) or "Song - " (empty title) keep the whole base name as the title.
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
    // One walk for all folders: a folder inside two of them is listed once.
    FolderWalk m_walk;
    // Index of the root being walked.
    int m_root = 0;
    QHash<QString, const Entry *> m_known;
    QSet<QString> m_files;
    QSet<QString> m_ids;
    std::shared_ptr<Index> m_index = std::make_shared<Index>();
};

MusicLibrary::MusicLibrary(const QStringList &roots, MusicLibraryOptions options)
    : m_index(std::make_shared<Index>()), m_watch(std::move(options), [this] { scan(); })
{
    installTagDecoders();
    for (const QString &root : roots)
        m_roots.emplace_back(root);
}

MusicLibrary::~MusicLibrary()
{
    stop();
}

// The caller must lower-case the suffix; the set is built once.
bool MusicLibrary::isMusicType(const QString &lowerSuffix)
{
    static const QSet<QString> types = {QStringLiteral("mp3"), QStringLiteral("wma"),  QStringLiteral("rm"),
                                        QStringLiteral("ogg"), QStringLiteral("flac"), QStringLiteral("m4a"),
                                        QStringLiteral("wav")};
    return types.contains(lowerSuffix);
}

void MusicLibrary::start()
{
    m_watch.start();
}

void MusicLibrary::stop()
{
    m_watch.stop();
}

void MusicLibrary::rescan()
{
    m_watch.rescan();
}

void MusicLibrary::scan()
{
    // The old snapshot lets unchanged files reuse their tags.
    Walk walk(*this, *snapshot());
    for (int i = 0; i < int(m_roots.size()); ++i)
        walk.folder(i);
    std::shared_ptr<const Index> index = walk.finish();
    // The hook runs before the swap and outside the lock.
    if (m_watch.options().beforePublish)
        m_watch.options().beforePublish();
    // The lock covers only the pointer swap; readers keep whatever snapshot they already hold.
    std::lock_guard lock(m_mutex);
    m_index = std::move(index);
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
    // A query of only blanks or punctuation, such as "!!!", gives an empty key and no results,
    // with total 0.
    if (key.isEmpty())
        return results;
    const QString type = query.type.toLower();
    // An empty type or "all" accepts every type; otherwise the lower-cased type must equal the
    // song's exactly.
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
                // Album and file-name matches rank 3 to 5, always after the title and artist
                // fields at 0 to 2. A key that starts only the album ranks 4.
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
    // With total 10: first 8 and count 5 give songs 8 and 9; first -1 becomes 0; first 20 becomes
    // 10 and yields nothing.
    first = std::clamp<qsizetype>(first, 0, results.total);
    const qsizetype last = first + std::clamp<qsizetype>(count, 0, results.total - first);
    for (qsizetype i = first; i < last; ++i)
        results.songs.push_back(index->entries[size_t(hits[size_t(i)].second)].song);
    return results;
}

std::shared_ptr<MusicFile> MusicLibrary::open(const QString &id) const
{
    // The local snapshot keeps the entry alive while it is used.
    const auto index = snapshot();
    const auto it = index->byId.constFind(id);
    if (it == index->byId.cend())
        return nullptr;
    const Entry &e = index->entries[size_t(*it)];
    // The folder may have changed since the scan: the file must still be inside it.
    const QString canonical = QFileInfo(e.path).canonicalFilePath();
    if (canonical.isEmpty() || !LiesInside(m_roots[size_t(e.root)], canonical))
        return nullptr;
    // O_NOFOLLOW refuses a final symlink put in place after the check; O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(canonical).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    struct stat st = {};
    // fstat checks what was actually opened, and the size comes from it rather than from the scan.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<MusicFile>(e.song, fd, qint64(st.st_size));
}

} // namespace sorvane::lyricsd
