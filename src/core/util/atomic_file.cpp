#include "core/util/atomic_file.h"

#include "core/util/log_categories.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

bool IsReadOnlyFile(const QString &path)
{
    // Owner bits, not the effective user's: root may write anything.
    return QFile::exists(path) && !(QFile::permissions(path) & QFileDevice::WriteOwner);
}

bool OpenForAtomicWrite(QSaveFile &file, QString *error)
{
    QString reason;
    // QSaveFile opens a nameless temporary file even without a target; the failure would
    // come only at commit, after the caller has done its work.
    if (file.fileName().isEmpty()) {
        reason = QStringLiteral("no file name");
    } else if (IsReadOnlyFile(file.fileName())) {
        // A read-only target must fail like a direct write would, not be replaced behind
        // the user's back through the folder's write permission.
        reason = QStringLiteral("the file is read-only");
    } else {
        file.setDirectWriteFallback(false);
        // Unbuffered, so that every write reaches the file system at once and reports its
        // own failure: Qt 6.4's commit() drops the error of the final flush of its buffer,
        // and on a full disk would rename a short or empty file over the old one and call
        // that a success.
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return true;
        reason = file.errorString();
    }
    qCWarning(lcFiles).noquote() << "cannot write" << file.fileName() << "-" << reason;
    if (error)
        *error = reason;
    return false;
}

bool CommitAtomicWrite(QSaveFile &file, QString *error)
{
    // commit() flushes too but would not say if that failed. An unbuffered file has nothing
    // left to flush; the checked flush keeps it so should that ever change.
    QString reason;
    if (!file.flush()) {
        reason = file.errorString();
        file.cancelWriting();
    } else if (file.commit()) {
        return true;
    } else {
        reason = file.errorString();
    }
    qCWarning(lcFiles).noquote() << "cannot write" << file.fileName() << "-" << reason;
    if (error)
        *error = reason;
    return false;
}

bool WriteFileAtomically(const QString &path, const QByteArray &content, QString *error)
{
    QSaveFile file(path);
    if (!OpenForAtomicWrite(file, error))
        return false;
    if (file.write(content) != content.size()) {
        // The reason first: cancelling replaces it with its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        qCWarning(lcFiles).noquote() << "cannot write" << path << "-" << reason;
        if (error)
            *error = reason;
        return false;
    }
    return CommitAtomicWrite(file, error);
}

ReplacingFile::ReplacingFile(QString target) : m_target(std::move(target)) {}

ReplacingFile::~ReplacingFile()
{
    cancel();
}

bool ReplacingFile::open(QString *error)
{
    QString reason;
    if (m_target.isEmpty()) {
        reason = QStringLiteral("no file name");
    } else if (IsReadOnlyFile(m_target)) {
        reason = QStringLiteral("the file is read-only");
    } else {
        // The name RemoveStaleTemporaries knows: the target, a dot and six letters.
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            QString name = m_target + QLatin1Char('.');
            for (int i = 0; i < 6; ++i)
                name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
            m_fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0)
                m_temporary = name;
            else if (errno != EEXIST)
                break;
        }
        if (m_fd >= 0) {
            struct stat old;
            if (::stat(QFile::encodeName(m_target).constData(), &old) == 0)
                ::fchmod(m_fd, old.st_mode & 07777);
            return true;
        }
        reason = QString::fromLocal8Bit(std::strerror(errno));
    }
    qCWarning(lcFiles).noquote() << "cannot write" << m_target << "-" << reason;
    if (error)
        *error = reason;
    return false;
}

bool ReplacingFile::write(const char *data, qint64 size, QString *error)
{
    while (m_fd >= 0 && size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        data += n;
        size -= n;
    }
    return m_fd >= 0;
}

bool ReplacingFile::commit(QString *error)
{
    if (m_fd < 0) {
        if (error)
            *error = QStringLiteral("not open");
        return false;
    }
    QString reason;
    const QByteArray target = QFile::encodeName(m_target);
    const bool replacing = ::access(target.constData(), F_OK) == 0;
    if (replacing && ::fdatasync(m_fd) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    // close() reports write-back errors some file systems keep until then.
    if (::close(m_fd) != 0 && reason.isEmpty())
        reason = QString::fromLocal8Bit(std::strerror(errno));
    m_fd = -1;
    if (reason.isEmpty() && ::rename(QFile::encodeName(m_temporary).constData(), target.constData()) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    if (reason.isEmpty()) {
        m_temporary.clear();
        return true;
    }
    cancel();
    qCWarning(lcFiles).noquote() << "cannot write" << m_target << "-" << reason;
    if (error)
        *error = reason;
    return false;
}

void ReplacingFile::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        m_temporary.clear();
    }
}

void SyncFileSystemOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::syncfs(fd) != 0)
        qCWarning(lcFiles) << "cannot sync the file system of" << path << "-" << std::strerror(errno);
    ::close(fd);
}

int RemoveStaleTemporaries(const QString &dir, const QStringList &targets)
{
    int removed = 0;
    const QDir folder(dir);
    for (const QString &target : targets) {
        // Qt's temporary names are the target, a dot and six letters or digits.
        const QStringList stale =
            folder.entryList({target + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
        for (const QString &name : stale) {
            const QString tail = name.mid(target.size() + 1);
            const bool ours = std::all_of(tail.cbegin(), tail.cend(),
                                          [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; });
            if (!ours)
                continue;
            if (QFile::remove(folder.filePath(name)))
                ++removed;
            else
                qCWarning(lcFiles) << "cannot remove the stale temporary file" << folder.filePath(name);
        }
    }
    return removed;
}

} // namespace sorvane
