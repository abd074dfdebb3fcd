/*
 * Tests the settings profile reader and writer against real files in a temporary folder. The cases
 * cover defaults for a missing file, case-insensitive names with trimming and quote removal, a
 * length limit, integer parsing, and keeping foreign content and undecodable bytes on rewrite.
 * They also cover refusing values that contain line breaks, every kind of line ending, read-only
 * files, and the trailing separator of the download folder. The fixture points each load and write
 * at one file and passes its folder, with a trailing separator, as the data folder, which is where
 * the default download path comes from. Raw bytes are written and read back, so the checks cover
 * the exact encoded output rather than a parsed view.
 */
#include "core/settings/profile_file.h"
#include "core/settings/settings.h"
#include "core/util/encoding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/files.h"

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

class SettingsFileTest : public testing::Test
{
protected:
    // Every test works on this one file inside the fixture's temporary folder, which is removed
    // when the fixture goes.
    QString path() const { return m_dir.filePath(QStringLiteral("Qavotsetup.dll")); }
    QString dataDir() const { return m_dir.path() + QDir::separator(); }

    // ASSERT_TRUE inside a helper only returns from the helper, so a failed write does not by
    // itself stop the calling test.
    void writeRaw(const QByteArray &bytes) { ASSERT_TRUE(test::WriteBytes(path(), bytes)); }
    QByteArray readRaw() const { return test::ReadBytes(path()); }
    // Starts from a default-constructed record and lets LoadSettings fill it. Its result is not
    // checked, so a missing file still yields the defaults.
    TSetIni load() const
    {
        TSetIni s;
        LoadSettings(path(), dataDir(), s);
        return s;
    }

    QTemporaryDir m_dir;
};

TEST_F(SettingsFileTest, MissingFileGivesTheDefaults)
{
    const TSetIni s = load();
    EXPECT_EQ(s.Song_DownType, QStringLiteral("All"));
    EXPECT_EQ(s.Song_DownServer, QStringLiteral("baidu"));
    EXPECT_EQ(s.Song_DownPath, dataDir());
    EXPECT_EQ(s.Song_Fexsit, 1);
    EXPECT_EQ(s.Song_DownOk_0, 1);
    EXPECT_EQ(s.Song_DownOk_1, 0);
    EXPECT_EQ(s.Lrc_Fexsit, 1);
    EXPECT_EQ(s.Set_WangGe, 0);
    // The site host table also falls back to its defaults when the file is absent.
    EXPECT_EQ(LoadSiteHosts(path()), DefaultSiteHosts());
    EXPECT_FALSE(QFile::exists(path())) << "reading never creates the file";
}

TEST_F(SettingsFileTest, NamesMatchWithoutCaseAndValuesAreTrimmed)
{
    // Section and key names match regardless of case, spaces around names and values are dropped,
    // and the double quotes around "2" are removed. Host keys are read from the same section.
    writeRaw(
        "[qAVOT]\r\n  song_downtype = MP3 \r\nSONG_FEXSIT=7\r\nlrc_fexsit=\"2\"\r\nHost_Lrc=10.0.0.1:81\r\n");
    const TSetIni s = load();
    EXPECT_EQ(s.Song_DownType, QStringLiteral("MP3"));
    EXPECT_EQ(s.Song_Fexsit, 7);
    EXPECT_EQ(s.Lrc_Fexsit, 2);
    EXPECT_EQ(LoadSiteHosts(path()).Host_Lrc, QStringLiteral("10.0.0.1:81"));
}

TEST_F(SettingsFileTest, LongStringsAreCutAt2047Characters)
{
    // 3000 characters are written in and 2047 come back.
    writeRaw("[Qavot]\nSong_DownPath=" + QByteArray(3000, 'x') + "\n");
    EXPECT_EQ(load().Song_DownPath.size(), 2047);
}

// One table row: the input text and the expected value, or nullopt when the text must be rejected.
struct IntegerCase
{
    const char *text;
    std::optional<qint32> value;
};

class IntegerParseTest : public testing::TestWithParam<IntegerCase>
{};

TEST_P(IntegerParseTest, ReadsDecimalAndHexOnly)
{
    EXPECT_EQ(ProfileFile::parseInteger(QString::fromLatin1(GetParam().text)), GetParam().value)
        << GetParam().text;
}

// Hex is accepted after "0x", "0X" or "$" and wraps to 32 bits, so $FFFFFFFF reads as -1. Decimal
// 2147483648 and the 33-bit $100000000 are out of range and rejected, as are fractions, words,
// trailing text and inner spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerParseTest,
    testing::Values(IntegerCase{"0", 0}, IntegerCase{"12", 12}, IntegerCase{"-3", -3}, IntegerCase{"+4", 4},
                    IntegerCase{"0x1F", 31}, IntegerCase{"0X10", 16}, IntegerCase{"$ff", 255},
                    IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"2147483647", 2147483647},
                    IntegerCase{"-2147483648", std::numeric_limits<qint32>::min()},
                    IntegerCase{"2147483648", std::nullopt}, IntegerCase{"$100000000", std::nullopt},
                    IntegerCase{"", std::nullopt}, IntegerCase{"1.5", std::nullopt},
                    IntegerCase{"yes", std::nullopt}, IntegerCase{"0x", std::nullopt},
                    IntegerCase{"12abc", std::nullopt}, IntegerCase{"1 2", std::nullopt}));

TEST_F(SettingsFileTest, ValueThatIsNoIntegerReadsAsTheDefault)
{
    // An unparseable or empty value keeps the default: "on" and an empty Lrc_Fexsit both stay 1,
    // while 0x1 parses as hex 1.
    writeRaw("[Qavot]\nSong_DownOk_0=on\nSet_WangGe=0x1\nLrc_Fexsit=\n");
    const TSetIni s = load();
    EXPECT_EQ(s.Song_DownOk_0, 1);
    EXPECT_EQ(s.Set_WangGe, 1);
    EXPECT_EQ(s.Lrc_Fexsit, 1);
}

TEST_F(SettingsFileTest, WriteKeepsEverythingItDoesNotOwn)
{
    // Only keys in the own section, which is matched regardless of case, are changed, and the
    // existing spelling "song_downtype" is kept. The same key in [Other], the comment, unknown
    // keys and host entries survive. Keys that were missing are appended at the end of the
    // section, before its blank line and the next section.
    writeRaw("; written by hand\r\n[Other]\r\nSong_DownType=keep me\r\n\r\n[QAVOT]\r\nsong_downtype=mp3\r\n"
             "Host_Maker=example.org:8080\r\nUnknown=1\r\n\r\n[Last]\r\nx=y\r\n");
    TSetIni s = load();
    s.Song_DownType = QStringLiteral("wma");
    // Characters outside the basic plane must survive the GB18030 round trip.
    s.Song_DownPath = QString::fromUtf8("/音乐/🎵歌曲/");
    ASSERT_TRUE(WriteSettings(path(), s));

    const QString text = DecodeGb18030(readRaw());
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("; written by hand\r\n[Other]\r\nSong_DownType=keep me\r\n\r\n[QAVOT]\r\n"
                       "song_downtype=wma\r\nHost_Maker=example.org:8080\r\nUnknown=1\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Set_WangGe=0\r\n\r\n[Last]\r\nx=y\r\n"))) << text.toStdString();
    EXPECT_EQ(load(), s);
    EXPECT_EQ(LoadSiteHosts(path()).Host_Maker, QStringLiteral("example.org:8080"));
}

TEST_F(SettingsFileTest, FirstWriteCreatesTheSectionInRecordOrder)
{
    // With no file, the section is created with every field in record order, CRLF endings, and the
    // path encoded in GB18030.
    TSetIni s = DefaultSettings(dataDir());
    s.Song_DownServer = QStringLiteral("tom");
    ASSERT_TRUE(WriteSettings(path(), s));
    const QByteArray expected =
        "[Qavot]\r\nSong_DownType=All\r\nSong_DownServer=tom\r\nSong_DownPath=" + EncodeGb18030(dataDir()) +
        "\r\nSong_Fexsit=1\r\nSong_DownOk_0=1\r\nSong_DownOk_1=0\r\nLrc_Fexsit=1\r\n"
        "Set_WangGe=0\r\n";
    EXPECT_EQ(readRaw(), expected);
}

TEST_F(SettingsFileTest, GbkFileFromAnOlderVersionReadsUnchanged)
{
    // "D:\歌曲" in GBK bytes.
    writeRaw("[Qavot]\r\nSong_DownPath=D:\\\xb8\xe8\xc7\xfa\r\n");
    EXPECT_EQ(load().Song_DownPath, QString::fromUtf8("D:\\歌曲"));
}

TEST_F(SettingsFileTest, BytesGb18030CannotReadAreWrittenBackAsTheyWere)
{
    // Undecodable bytes in a comment, inside a value and in an unknown key must come back byte for
    // byte after a load and a write of the same values. toHex makes any mismatch readable in the
    // failure output.
    const QByteArray file = "; \x80\xff\r\n[Qavot]\r\nSong_DownType=All\r\nSong_DownServer=baidu\r\n"
                            "Song_DownPath=D:\\\xb8\xe8\x80\xc7\r\nSong_Fexsit=1\r\nSong_DownOk_0=1\r\n"
                            "Song_DownOk_1=0\r\nLrc_Fexsit=1\r\nSet_WangGe=0\r\nNote=\xfe\r\n";
    writeRaw(file);
    ASSERT_TRUE(WriteSettings(path(), load()));
    EXPECT_EQ(readRaw().toHex(' '), file.toHex(' '));
}

struct LineBreakCase
{
    const char *name;
    const char *value;
};

class LineBreakValueTest : public SettingsFileTest, public testing::WithParamInterface<LineBreakCase>
{};

// A CR or LF in a value could begin a new line, such as an injected Host_Lrc entry. Both
// writeString and WriteSettings refuse it and return false, WriteSettings also gives a message,
// and the file stays byte for byte as before, so the host table keeps its defaults.
TEST_P(LineBreakValueTest, IsNeverWrittenAsALineOfItsOwn)
{
    const QByteArray before = "[Qavot]\r\nSong_DownPath=/old\r\n";
    writeRaw(before);
    const QString value = QString::fromUtf8(GetParam().value);

    ProfileFile ini(path());
    ASSERT_TRUE(ini.load());
    EXPECT_FALSE(ini.writeString(kSettingsSection, QStringLiteral("Song_DownPath"), value));
    EXPECT_FALSE(ini.writeString(kSettingsSection, QStringLiteral("New_Key"), value));
    // Saving after the refused writes still reproduces the original bytes, which shows the
    // refusals left nothing behind in memory either.
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readRaw(), before);

    TSetIni s = load();
    s.Song_DownPath = value;
    QString error;
    EXPECT_FALSE(WriteSettings(path(), s, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readRaw(), before);
    EXPECT_EQ(LoadSiteHosts(path()), DefaultSiteHosts());
}

INSTANTIATE_TEST_SUITE_P(Table, LineBreakValueTest,
                         testing::Values(LineBreakCase{"Lf", "x\nHost_Lrc=elsewhere:80"},
                                         LineBreakCase{"Cr", "x\rHost_Lrc=elsewhere:80"},
                                         LineBreakCase{"CrLf", "x\r\nHost_Lrc=elsewhere:80"},
                                         LineBreakCase{"AtTheEnd", "x\n"}),
                         [](const testing::TestParamInfo<LineBreakCase> &info) {
                             return std::string(info.param.name);
                         });

struct ProfileLineEndCase
{
    const char *name;
    const char *file;
};

class ProfileLineEndTest : public SettingsFileTest, public testing::WithParamInterface<ProfileLineEndCase>
{};

// Each CR or LF ends a line, so stray blank lines, lone CRs and a missing final line end do not
// disturb the keys.
TEST_P(ProfileLineEndTest, EveryLineEndEndsALine)
{
    writeRaw(GetParam().file);
    const TSetIni s = load();
    EXPECT_EQ(s.Song_DownType, QStringLiteral("MP3"));
    EXPECT_EQ(s.Song_Fexsit, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProfileLineEndTest,
    testing::Values(ProfileLineEndCase{"CrLf", "[Qavot]\r\nSong_DownType=MP3\r\nSong_Fexsit=7\r\n"},
                    ProfileLineEndCase{"Lf", "[Qavot]\nSong_DownType=MP3\nSong_Fexsit=7"},
                    ProfileLineEndCase{"LoneCr", "[Qavot]\rSong_DownType=MP3\rSong_Fexsit=7\r"},
                    ProfileLineEndCase{"Mixed", "\r\n[Qavot]\r\r\nSong_DownType=MP3\n\rSong_Fexsit=7\n"}),
    [](const testing::TestParamInfo<ProfileLineEndCase> &info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, ReadOnlyFileIsReportedAndLeftAsItWas)
{
    writeRaw("[Qavot]\r\nSong_DownType=rm\r\n");
    // After the failed write the content is unchanged, and no extra file, hidden ones included, is
    // left in the folder.
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    TSetIni s = load();
    s.Song_DownType = QStringLiteral("mp3");
    EXPECT_FALSE(WriteSettings(path(), s));
    EXPECT_EQ(readRaw(), QByteArray("[Qavot]\r\nSong_DownType=rm\r\n"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(SettingsFileTest, LfOnlyFileKeepsItsLineEndings)
{
    writeRaw("[Qavot]\nSet_WangGe=1\n");
    TSetIni s = load();
    // The writer keeps the file's LF endings instead of switching to CRLF.
    ASSERT_TRUE(WriteSettings(path(), s));
    EXPECT_FALSE(readRaw().contains('\r'));
    EXPECT_EQ(load(), s);
}

// A separator is added only when missing, and an empty path stays empty.
TEST(DownloadFolder, GetsATrailingSeparatorUnlessEmpty)
{
    TSetIni s;
    s.Song_DownPath = QStringLiteral("/home/u/Songs");
    EXPECT_EQ(DownloadFolderOf(s), QStringLiteral("/home/u/Songs/"));
    s.Song_DownPath = QStringLiteral("/home/u/Songs/");
    EXPECT_EQ(DownloadFolderOf(s), QStringLiteral("/home/u/Songs/"));
    s.Song_DownPath.clear();
    EXPECT_EQ(DownloadFolderOf(s), QString());
}

} // namespace
