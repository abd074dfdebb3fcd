#include "core/util/atomic_file.h"

#include "support/files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

TEST(AtomicFile, StaleTemporariesOfOurFilesGoAndNothingElse)
{
    QTemporaryDir dir;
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
