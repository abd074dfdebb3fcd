/*
 * Implements the header's text and path helpers with plain QString scans. The folder lookups fall
 * back on the kernel's link to the running executable and on the per-user data folder, which is
 * created on the way.
 */
#include "core/util/text_utils.h"

#include "core/util/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace sorvane {

namespace {

QString programFilePath()
{
    // applicationFilePath needs an application object, so it is asked only when one exists;
    // canonicalFilePath resolves the link to the executable itself.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Before the application object exists (or in a tool without one) the kernel knows.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString userWritableDir()
{
    const QString dir = UserDataDir();
    // Created here so that the caller gets a folder it can write into; the path has no trailing
    // separator.
    QDir().mkpath(dir);
    return QDir::toNativeSeparators(dir);
}

} // namespace

void GetSpecialDir(int code, QString &path)
{
    switch (code) {
    case kProgramDir: {
        const QString file = QDir::toNativeSeparators(programFilePath());
        const int cut = file.lastIndexOf(QDir::separator());
        // Everything up to and including the last separator, e.g. /opt/sorvane/bin/sorvane gives
        // /opt/sorvane/bin/; a path without one falls back on the current folder.
        path = cut >= 0 ? file.left(cut + 1)
                        : WithTrailingSeparator(QDir::toNativeSeparators(QDir::currentPath()));
        break;
    }
    case kTempDir:
        path = WithTrailingSeparator(QDir::toNativeSeparators(QDir::tempPath()));
        break;
    case kSystemDir:
    case kWindowsDir:
        path = userWritableDir();
        break;
    default:
        break;
    }
}

QString ReplaceFirst(QString text, const QString &find, const QString &replacement)
{
    // An empty find is treated as absent, so the replacement is prepended rather than matched at
    // position 0.
    const qsizetype p = find.isEmpty() ? -1 : text.indexOf(find);
    if (p >= 0) {
        text.remove(p, find.size());
        text.insert(p, replacement);
    } else {
        text.prepend(replacement);
    }
    return text;
}

int LastPos(const QString &needle, const QString &text)
{
    // The removal loop defines the result for longer needles too; keep it as it is.
    if (needle.isEmpty())
        return -1;
    QString work = text;
    int count = 0;
    int last = 0;
    for (;;) {
        const qsizetype p = work.indexOf(needle);
        if (p < 0)
            break;
        // Removing one character of each match shifts later text left by one, so adding count - 1
        // restores the last match's place: for a in banana, last is 4 after three removals, giving
        // 4 + 3 - 1 = 6.
        work.remove(p, 1);
        ++count;
        last = int(p) + 1;
    }
    return last + count - 1;
}

void SplitText(QString text, const QString &separator, QStringList &list)
{
    list.clear();
    if (text.isEmpty())
        return;
    if (!separator.isEmpty()) {
        qsizetype from = 0;
        for (;;) {
            const qsizetype p = text.indexOf(separator, from);
            if (p < 0)
                break;
            list.append(text.mid(from, p - from));
            from = p + separator.size();
        }
        text = text.mid(from);
    }
    if (!text.isEmpty())
        list.append(text);
}

QString TrimText(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString WithTrailingSeparator(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QDir::separator()))
        return path;
    return path + QDir::separator();
}

} // namespace sorvane
