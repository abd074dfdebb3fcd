#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sorvane::test {

// A tiny tmpfs mounted on a temporary folder, so that a test can run a disk full without
// going near a real one. Mounting needs root (as CI runs); otherwise skipReason() says
// why there is no file system and the test should skip.
class SmallFileSystem
{
public:
    static constexpr qint64 kBlock = 4096;

    explicit SmallFileSystem(qint64 size = 64 * 1024)
    {
        if (::geteuid() != 0) {
            m_skipReason = QStringLiteral("mounting a small tmpfs needs root");
            return;
        }
        if (!m_dir.isValid()) {
            m_skipReason = QStringLiteral("no temporary folder: ") + m_dir.errorString();
            return;
        }
        const QByteArray where = QFile::encodeName(m_dir.path());
        const QByteArray options = "size=" + QByteArray::number(size);
        if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            m_skipReason =
                QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }

    ~SmallFileSystem()
    {
        // Detached, so that a file a failed test left open cannot keep the mount alive;
        // the folder itself goes with m_dir.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }

    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    const QString &skipReason() const { return m_skipReason; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString fillerPath() const { return filePath(QStringLiteral("filler")); }

    qint64 freeBytes() const
    {
        struct statvfs st
        {};
        if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &st) != 0)
            return -1;
        return qint64(st.f_bavail) * qint64(st.f_frsize);
    }

    // Takes every free block with a filler file, then gives back enough whole blocks for
    // `leaveFree` bytes. False when the file system did not end up with exactly that room.
    bool fill(qint64 leaveFree = 0)
    {
        const int fd =
            ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(int(kBlock), 'f');
        qint64 written = 0;
        const qint64 maxBlocks = freeBytes() / kBlock + 16;
        for (qint64 i = 0; i < maxBlocks; ++i) {
            const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
            if (n <= 0)
                break;
            written += n;
        }
        const qint64 giveBack = (leaveFree + kBlock - 1) / kBlock * kBlock;
        const bool ok = written >= giveBack && ::ftruncate(fd, written - giveBack) == 0;
        ::close(fd);
        return ok && freeBytes() == giveBack;
    }

    // Every name in the folder, hidden ones included, so a stray temporary file shows.
    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private:
    QTemporaryDir m_dir; // destroyed after the file system on it is unmounted
    bool m_mounted = false;
    QString m_skipReason;
};

} // namespace sorvane::test
