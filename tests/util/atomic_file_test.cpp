/*
 * Checks the two helpers that keep replaced files whole. RemoveStaleTemporaries deletes leftover
 * temporaries of the named files in a folder and returns how many it deleted. ReplacingFile writes
 * beside its target and takes the target's place only on commit(): it keeps an existing target's
 * permissions, gives a new file the umask defaults, and on a dropped or refused write leaves
 * neither the target changed nor a temporary behind.
 */
#include "core/util/atomic_file.h"

#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace sorvane;
using namespace sorvane::test;

TEST(AtomicFile, StaleTemporariesOfOurFilesGoAndNothingElse)
{
    QTemporaryDir dir;
    // Only a listed name plus a dot and six letters or digits is expected to go, so the two
    // removed are "Qavotsetup.dll.aB3xY9" and "DefaultList.qavot.Zz0012"; ".bak" is too short,
    // ".abc-ef" has a hyphen, and "other.txt" is not listed.
    const QStringList names = {QStringLiteral("Qavotsetup.dll"),
                               QStringLiteral("Qavotsetup.dll.aB3xY9"),
                               QStringLiteral("DefaultList.qavot.Zz0012"),
                               QStringLiteral("Qavotsetup.dll.bak"),
                               QStringLiteral("Qavotsetup.dll.abc-ef"),
                               QStringLiteral("other.txt.aB3xY9"),
                               QStringLiteral("song.mp3")};
    for (const QString &name : names)
        ASSERT_TRUE(WriteBytes(dir.filePath(name), "x"));
    EXPECT_EQ(RemoveStaleTemporaries(dir.path(),
                                     {QStringLiteral("Qavotsetup.dll"), QStringLiteral("DefaultList.qavot")}),
              2);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("Qavotsetup.dll"), QStringLiteral("Qavotsetup.dll.abc-ef"),
                                 QStringLiteral("Qavotsetup.dll.bak"), QStringLiteral("other.txt.aB3xY9"),
                                 QStringLiteral("song.mp3")}));
}

// A file written beside its target keeps the target's permissions, a new one gets the
// usual ones, and one that is dropped or refused leaves the folder as it was.
TEST(ReplacingFile, PermissionsAndFailuresLeaveTheFolderAsItWas)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept.lrc"));
    ASSERT_TRUE(WriteBytes(kept, "old"));
    ASSERT_TRUE(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    {
        ReplacingFile file(kept);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("new", 3));
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(ReadBytes(kept), "new");
    // The 0xF0FF mask drops Qt's ReadUser/WriteUser/ExeUser bits, which repeat the owner bits for
    // the current user, leaving owner, group and other.
    EXPECT_EQ(QFile::permissions(kept) & 0xF0FF, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    // Under umask 022 a new file comes out rw-r--r--; the old mask is restored right after the
    // commit.
    const mode_t mask = ::umask(022);
    const QString fresh = dir.filePath(QStringLiteral("fresh.lrc"));
    {
        ReplacingFile file(fresh);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.commit());
    }
    ::umask(mask);
    EXPECT_EQ(QFile::permissions(fresh) & 0xF0FF,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    {
        ReplacingFile dropped(kept);
        ASSERT_TRUE(dropped.open());
        ASSERT_TRUE(dropped.write("half", 4));
    } // gone without a commit
    ASSERT_TRUE(QFile::setPermissions(fresh, QFile::ReadOwner));
    ReplacingFile readOnly(fresh);
    QString error;
    EXPECT_FALSE(readOnly.open(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadBytes(kept), "new");
    // Listing hidden files too makes sure no temporary, even one starting with a dot, was left by
    // the dropped or refused writes.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("fresh.lrc"), QStringLiteral("kept.lrc")}));
}
