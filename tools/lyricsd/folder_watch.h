#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace sorvane::lyricsd {

// How an index over folders keeps itself current.
struct FolderIndexOptions
{
    // A full rescan this often, for changes the file system does not report.
    std::chrono::milliseconds rescanInterval = std::chrono::minutes(1);
    // Reported changes wait for this much quiet (at most ten times as long) before a rescan.
    std::chrono::milliseconds settleTime = std::chrono::milliseconds(300);
    bool watch = true;
    // Runs on the scanning thread between building an index and publishing it.
    std::function<void()> beforePublish;
};

// Runs an index's scan in the background, so that requests only ever read the last
// published index: when inotify reports a change in a folder the scan listed (after a
// short quiet spell, so that copying a thousand files costs one scan, not a thousand),
// and every rescanInterval in case a change went unreported. One scan at a time.
class FolderWatch
{
public:
    FolderWatch(FolderIndexOptions options, std::function<void()> scan);
    ~FolderWatch();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // Scans once, then keeps scanning in the background until stop().
    void start();
    void stop();
    // Scans now; waits for a scan already under way.
    void rescan();
    // Called by the scan for every folder it lists, before listing it, so that nothing
    // added meanwhile goes unreported.
    void watchDirectory(const QString &canonicalPath);

    const FolderIndexOptions &options() const { return m_options; }

private:
    void loop();

    FolderIndexOptions m_options;
    std::function<void()> m_scan;
    std::mutex m_scanMutex;
    int m_inotify = -1;
    int m_wake = -1;
    std::thread m_thread;
};

// A folder an index covers: as given, and its real path (empty when it does not exist).
struct IndexedFolder
{
    explicit IndexedFolder(const QString &path);

    QString path;
    QString canonical;
};

// Whether a real path lies inside the folder, and outside every hidden part of it.
bool LiesInside(const IndexedFolder &folder, const QString &canonicalPath);

// The part of a file name after its last dot, and the part before it.
QString FileSuffix(const QString &name);
QString FileBaseName(const QString &name);

// A regular file a walk found.
struct FoundFile
{
    QString path;      // as found under its folder
    QString canonical; // its real path
    QString name;
    qint64 size = 0;
    qint64 modified = 0; // of its content, ns since the epoch
    qint64 changed = 0;  // of its content or its permissions
    // The folder it is in, open while the walk hands the file over, and its name there:
    // a file opened by these costs no look-up of its whole path.
    int folderFd = -1;
    QByteArray nativeName;
};

// One scan's walk over folders. Only what lies inside a folder is reached: hidden names,
// links leading out of it (or into a hidden part of it) and broken links are skipped,
// and a folder reached twice (through a link, by a loop of links, or by overlapping
// folders) is listed once. Every folder listed is watched first. Only the files whose
// names are wanted cost a look-up, so a folder of other files costs little more than
// its listing.
class FolderWalk
{
public:
    using Wanted = std::function<bool(const QString &name)>;
    using Found = std::function<void(const FoundFile &file)>;

    FolderWalk(FolderWatch &watch, Wanted wanted, Found found)
        : m_watch(watch), m_wanted(std::move(wanted)), m_found(std::move(found))
    {}

    void walk(const IndexedFolder &folder);

private:
    void directory(const IndexedFolder &folder, const QString &path, const QString &canonical, int depth);

    FolderWatch &m_watch;
    Wanted m_wanted;
    Found m_found;
    QSet<QString> m_directories;
};

} // namespace sorvane::lyricsd
