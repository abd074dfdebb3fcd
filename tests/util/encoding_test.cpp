/*
 * Checks the GB18030 helpers, the atomic file writer and the data folder lookup. DecodeGb18030 and
 * EncodeGb18030 must round-trip any bytes, not only well-formed ones: bytes the converter cannot
 * read become private-use characters that encode back to the same bytes, while real characters in
 * that range keep their own four-byte form. PercentEncodeGb18030 escapes the GB18030 bytes of a
 * name. WriteFileAtomically replaces a file whole or leaves it as it was, and ResolveDataDir
 * prefers a "data" folder beside the program, falling back to one under the user's data home.
 */
#include "core/util/atomic_file.h"
#include "core/util/encoding.h"
#include "core/util/paths.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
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
    // These characters go past GBK, so the round trip needs GB18030's four-byte forms.
    const QString beyondGbk = QString::fromUtf8("曲🎵\u20ac");
    EXPECT_EQ(DecodeGb18030(EncodeGb18030(beyondGbk)), beyondGbk);
}

struct BytesCase
{
    const char *name;
    QByteArray bytes;
};

class EncodingBytesTest : public testing::TestWithParam<BytesCase>
{};

TEST_P(EncodingBytesTest, ComeBackByteForByte)
{
    const QByteArray &bytes = GetParam().bytes;
    // Comparing spaced hex makes a failure show the differing bytes readably.
    EXPECT_EQ(EncodeGb18030(DecodeGb18030(bytes)).toHex(' '), bytes.toHex(' '));
}

QByteArray everyByte()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    return all;
}

// Stray, cut-off, unassigned and badly trailed sequences are included because every input, valid
// or not, must re-encode to exactly the same bytes.
INSTANTIATE_TEST_SUITE_P(Table, EncodingBytesTest,
                         testing::Values(BytesCase{"Byte80", QByteArray("\x80")},
                                         BytesCase{"StrayFF", QByteArray("a\xff"
                                                                         "b")},
                                         BytesCase{"LeadByteAtTheEnd", QByteArray("ab\xb8")},
                                         BytesCase{"LeadByteBeforeCrLf", QByteArray("\xb8\r\n")},
                                         BytesCase{"GbkPair", QByteArray("\xb8\xe8")},
                                         BytesCase{"Ascii", QByteArray("a=b\r\n")},
                                         BytesCase{"FourBytes", QByteArray("\x81\x30\x81\x30")},
                                         BytesCase{"CutFourBytes", QByteArray("\x81\x30\x81")},
                                         BytesCase{"UnassignedFourBytes", QByteArray("\x85\x30\x81\x30")},
                                         BytesCase{"BadTrail", QByteArray("\x81\x7f")},
                                         BytesCase{"Mixed", QByteArray("x\x80\xb8\xe8\xff\x81\x30.mp3\xc7")},
                                         BytesCase{"EveryByte", everyByte()}),
                         [](const testing::TestParamInfo<BytesCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(Encoding, UndecodableBytesReadAsPrivateUseCharacters)
{
    EXPECT_EQ(DecodeGb18030("a\x80\xff"), QStringLiteral("a\uf780\uf7ff"));
    // A real character in that range is written in GB18030 as four bytes, and those
    // bytes must come back as they were, not as the single bytes the range stands for.
    QStringEncoder encoder("GB18030");
    ASSERT_TRUE(encoder.isValid());
    // This is a real character, not an escaped byte; its four bytes must not be mistaken for the
    // escape form on the way back.
    const QByteArray fourBytes = encoder.encode(QStringLiteral("\uf7a5"));
    ASSERT_EQ(fourBytes.size(), 4);
    EXPECT_EQ(EncodeGb18030(DecodeGb18030(fourBytes)), fourBytes);
}

// Every two-byte sequence, alone and between four-byte characters and stray bytes, reads
// as the converter reads it and comes back byte for byte.
TEST(Encoding, EveryPairAgreesWithTheConverter)
{
    QStringDecoder converter("GB18030");
    ASSERT_TRUE(converter.isValid());
    QByteArray all;
    int mismatches = 0;
    // Lead 0x81–0xFE and trail 0x40–0xFE give 126 × 191 = 24066 pairs, each checked alone.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char pair[] = {char(lead), char(trail)};
            const QByteArray bytes(pair, 2);
            all += bytes;
            // Resetting keeps a lead byte left over from the previous pair from joining this one.
            converter.resetState();
            const QString expected = converter.decode(bytes);
            const QString decoded = DecodeGb18030(bytes);
            // Where the converter cannot read a pair, the decoder may escape the lead as
            // kRawByteBase plus its value and read the trail on its own; that is allowed, but the
            // bytes must still come back unchanged.
            const bool escaped = decoded.size() == 2 && decoded.at(0).unicode() == kRawByteBase + lead;
            if ((decoded != expected && !escaped) || EncodeGb18030(decoded) != bytes)
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    const QByteArray mixed =
        all.left(3001) + "\x81\x30\x81\x30" + all.mid(3001, 4000) + "\xff" + all.mid(7001);
    EXPECT_EQ(EncodeGb18030(DecodeGb18030(mixed)), mixed);
    // U+F780 lies in the escape range yet is a real character here, so it must survive as itself.
    const QString text = QString::fromUtf8("歌词🎵\u20ac曲") + QString(QChar(char16_t(0xF780)));
    EXPECT_EQ(DecodeGb18030(EncodeGb18030(text)), text);
}

TEST(Encoding, PercentEncodesFromGb18030Bytes)
{
    // A space becomes '+', and '&', '#', '+', '%' and even '.' are escaped, while letters stay as
    // they are.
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
    // Listing hidden files too shows the failed write left no temporary beside the file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("list.txt")});

    // A missing folder fails and creates nothing.
    EXPECT_FALSE(WriteFileAtomically(dir.filePath(QStringLiteral("missing/x.txt")), "x"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST(DataDir, ProgramFolderFirstThenTheUsersFolder)
{
    QTemporaryDir program;
    // The program folder is passed with a trailing separator; the result is a native path with a
    // trailing separator, and the folder is created.
    const QString data = ResolveDataDir(program.path() + QDir::separator());
    EXPECT_EQ(data, QDir::toNativeSeparators(program.path() + QStringLiteral("/data/")));
    EXPECT_TRUE(QFileInfo(data).isDir());

    // "data" taken by a plain file: the folder cannot be made there.
    QTemporaryDir blocked;
    // A plain file named "data" blocks the first choice and forces the fallback.
    QFile file(blocked.filePath(QStringLiteral("data")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QTemporaryDir home;
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const QString fallback = ResolveDataDir(blocked.path() + QDir::separator());
    // XDG_DATA_HOME is restored right after the call, before any check can fail, so later tests
    // see the old value.
    qputenv("XDG_DATA_HOME", oldXdg);
    EXPECT_EQ(fallback, QDir::toNativeSeparators(home.path() + QStringLiteral("/sorvane/data/")));
    EXPECT_TRUE(QFileInfo(fallback).isDir());
}

} // namespace
