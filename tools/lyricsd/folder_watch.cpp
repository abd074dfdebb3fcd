/*
 * Keeps a folder index current. FolderWatch runs the scan callback once on the caller's thread in
 * start. It then waits on a background thread for inotify events and an eventfd wake-up, batching
 * changes into a rescan once they settle, with a periodic full rescan as well. m_scanMutex keeps
 * any two rescans from overlapping. FolderWalk descends the tree, registers each directory with
 * the watch, and reports each wanted regular file with its size and nanosecond times.
 * IndexedFolder and LiesInside confine the walk to the folder's canonical path and reject hidden
 * names.
 */
#include "folder_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

namespace sorvane::lyricsd {

namespace {

// Bounds recursion depth, whatever the folder structure or links.
constexpr int kMaxDepth = 64;
// IN_ONLYDIR makes the watch fail on anything but a directory. IN_EXCL_UNLINK drops events from
// children that are already unlinked.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

bool isHiddenName(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

} // namespace

FolderWatch::FolderWatch(FolderIndexOptions options, std::function<void()> scan)
    : m_options(std::move(options)), m_scan(std::move(scan))
{}

FolderWatch::~FolderWatch()
{
    stop();
}

// Does nothing while the thread is already running. Without an eventfd no thread starts, so there
// are neither event-driven nor periodic rescans, only the initial one made here.
void FolderWatch::start()
{
    if (m_thread.joinable())
        return;
    if (m_options.watch)
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    rescan();
    if (m_wake >= 0)
        m_thread = std::thread([this] { loop(); });
}

// Writing to the eventfd makes poll report fds[0], so loop returns and join completes. Both
// descriptors are then set to -1, so a second stop, such as the one in the destructor, closes
// nothing twice.
void FolderWatch::stop()
{
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    for (int *fd : {&m_inotify, &m_wake}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// The lock serialises the scan callback between the caller of start and the watch thread.
void FolderWatch::rescan()
{
    std::lock_guard scan(m_scanMutex);
    m_scan();
}

void FolderWatch::watchDirectory(const QString &canonicalPath)
{
    // Failing (at the system's watch limit) leaves that folder to the periodic rescan.
    if (m_inotify >= 0)
        ::inotify_add_watch(m_inotify, QFile::encodeName(canonicalPath).constData(), kWatchMask);
}

// Debounces changes: a rescan runs once events stop for settleTime, or at most ten settle periods
// after the first event of a burst, and also at every rescanInterval.
void FolderWatch::loop()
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
        // A due time already past gives a zero or negative wait, which is clamped to 0 so poll
        // returns at once. The 60 s cap bounds a single sleep.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_inotify, POLLIN, 0}};
        const int ready =
            ::poll(fds, m_inotify >= 0 ? 2 : 1, int(std::clamp<decltype(wait)>(wait, 0, 60'000)));
        // Any poll error other than an interrupt ends the thread.
        if (ready < 0 && errno != EINTR)
            return;
        // Any event on the eventfd, including an error, means stop was called.
        if (fds[0].revents)
            return;
        if (m_inotify >= 0 && (fds[1].revents & POLLIN)) {
            bool relevant = false;
            // The descriptor is non-blocking, so this drains every queued record until read
            // returns nothing.
            for (ssize_t n; (n = ::read(m_inotify, buffer.data(), buffer.size())) > 0;) {
                for (ssize_t at = 0; at < n;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(buffer.data() + at);
                    // Hidden names are never listed: their comings and goings change nothing.
                    if ((event->mask & IN_Q_OVERFLOW) || event->len == 0 || event->name[0] != '.')
                        relevant = true;
                    // Each record is a fixed header followed by len bytes of padded name.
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
        // The rescan interval restarts after every rescan, so a debounced rescan also postpones
        // the periodic one.
        const bool settled = changed && (now >= lastChange + settle || now >= firstChange + settle * 10);
        if (settled || now >= nextFullScan) {
            rescan();
            changed = false;
            nextFullScan = Clock::now() + m_options.rescanInterval;
        }
    }
}

// "a.b.mp3" gives "mp3", "name." gives an empty string, and a name without a dot gives an empty
// string.
QString FileSuffix(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// "a.b.mp3" gives "a.b", and a name without a dot is returned whole.
QString FileBaseName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// canonical is set only when the path is an existing directory. An empty canonical makes the walk
// and LiesInside do nothing.
IndexedFolder::IndexedFolder(const QString &given)
{
    if (given.isEmpty())
        return; // not the working directory
    path = QDir::cleanPath(QDir(given).absolutePath());
    const QFileInfo info(path);
    if (info.isDir())
        canonical = info.canonicalFilePath();
}

// The prefix ends with '/' so "/music2" does not count as inside "/music". Any hidden component
// below the folder, as in "/music/.cache/a.mp3", rejects the path.
bool LiesInside(const IndexedFolder &folder, const QString &canonicalPath)
{
    if (folder.canonical.isEmpty())
        return false;
    if (canonicalPath == folder.canonical)
        return true;
    const QString prefix =
        folder.canonical.endsWith(QLatin1Char('/')) ? folder.canonical : folder.canonical + QLatin1Char('/');
    if (!canonicalPath.startsWith(prefix))
        return false;
    const QStringList parts = canonicalPath.mid(prefix.size()).split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(), isHiddenName);
}

void FolderWalk::walk(const IndexedFolder &folder)
{
    if (!folder.canonical.isEmpty())
        directory(folder, folder.path, folder.canonical, 0);
}

// The set of visited canonical paths stops loops and second visits made through links.
void FolderWalk::directory(const IndexedFolder &folder, const QString &path, const QString &canonical,
                           int depth)
{
    if (depth > kMaxDepth || m_directories.contains(canonical))
        return;
    m_directories.insert(canonical);
    m_watch.watchDirectory(canonical);
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return;
    struct Item
    {
        QString name;
        unsigned char type;
    };
    std::vector<Item> items;
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_name[0] != '.')
            items.push_back({QFile::decodeName(e->d_name), e->d_type});
    }
    // Sorted, so that of two names for one file the same one is always found first.
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.name < b.name; });
    const int fd = ::dirfd(dir);
    const QString pathInside = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    const QString realInside =
        canonical.endsWith(QLatin1Char('/')) ? canonical : canonical + QLatin1Char('/');
    for (const Item &item : items) {
        // Names that failed m_wanted are skipped without a stat unless they might be directories
        // or links. DT_UNKNOWN must be statted to learn its type.
        if (item.type != DT_DIR && item.type != DT_LNK && item.type != DT_UNKNOWN && !m_wanted(item.name))
            continue;
        const QByteArray name = QFile::encodeName(item.name);
        struct stat st = {};
        // Does not follow links, so st describes the link itself until the target is statted
        // below.
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Only a link needs resolving: anything else in a folder inside is inside too, at the
        // folder's real path plus its name, which saves a path look-up per file.
        QString target = realInside + item.name;
        const bool link = S_ISLNK(st.st_mode);
        if (link) {
            // A link counts only if its resolved target lies inside the folder. The following stat
            // follows the link for the target's type and size.
            target = QFileInfo(pathInside + item.name).canonicalFilePath();
            if (target.isEmpty() || !LiesInside(folder, target) ||
                ::stat(QFile::encodeName(target).constData(), &st) != 0)
                continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // Recursion passes the path through the link as the path and the resolved target as
            // the canonical path.
            directory(folder, pathInside + item.name, target, depth + 1);
        } else if (S_ISREG(st.st_mode) && m_wanted(item.name)) {
            // A link's target may lie in another folder: it is opened by its real path.
            m_found({pathInside + item.name, target, item.name, qint64(st.st_size),
                     qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                     qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec, link ? AT_FDCWD : fd,
                     link ? QFile::encodeName(target) : name});
        }
    }
    ::closedir(dir);
}

} // namespace sorvane::lyricsd
