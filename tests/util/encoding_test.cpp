#include "core/util/atomic_file.h"
#include "core/util/encoding.h"
#include "core/util/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

TEST(Encoding, ReadsGbkBytesAndKeepsWhatGbkCannotHold)
{
    // "歌词" as an older, GBK-only version wrote it.
    const QByteArray gbk("\xb8\xe8\xb4\xca");
    EXPECT_EQ(DecodeGb18030(gbk), QString::fromUtf8("歌词"));
    EXPECT_EQ(EncodeGb18030(QString::fromUtf8("歌词")), gbk);
    const QString beyondGbk = QString::fromUtf8("曲🎵\u20ac");
    EXPECT_EQ(DecodeGb18030(EncodeGb18030(beyondGbk)), beyondGbk);
}

TEST(Encoding, PercentEncodesFromGb18030Bytes)
{
    EXPECT_EQ(PercentEncodeGb18030(QString::fromUtf8("a b&c#+%歌.mp3")),
              QByteArray("a+b%26c%23%2B%25%B8%E8%2Emp3"));
}

TEST(AtomicFile, ReplacesWholeOrLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    ASSERT_TRUE(WriteFileAtomically(path, "old"));
    ASSERT_TRUE(WriteFileAtomically(path, "new content"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new content"));
    f.close();

    // A read-only file is not replaced behind the user's back, even for root.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QString error;
    EXPECT_FALSE(WriteFileAtomically(path, "lost", &error));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new content"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("list.txt")});

    // A missing folder fails and creates nothing.
    EXPECT_FALSE(WriteFileAtomically(dir.filePath(QStringLiteral("missing/x.txt")), "x"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST(DataDir, ProgramFolderFirstThenTheUsersFolder)
{
    QTemporaryDir program;
    const QString data = ResolveDataDir(program.path() + QDir::separator());
    EXPECT_EQ(data, QDir::toNativeSeparators(program.path() + QStringLiteral("/data/")));
    EXPECT_TRUE(QFileInfo(data).isDir());

    // "data" taken by a plain file: the folder cannot be made there.
    QTemporaryDir blocked;
    QFile file(blocked.filePath(QStringLiteral("data")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QTemporaryDir home;
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const QString fallback = ResolveDataDir(blocked.path() + QDir::separator());
    qputenv("XDG_DATA_HOME", oldXdg);
    EXPECT_EQ(fallback, QDir::toNativeSeparators(home.path() + QStringLiteral("/sorvane/data/")));
    EXPECT_TRUE(QFileInfo(fallback).isDir());
}

} // namespace
