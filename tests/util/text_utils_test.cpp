/*
 * Table-driven tests for the text helpers and two numeric and folder helpers. Each parameterised
 * suite turns its row of UTF-8 literals into QStrings through S, calls the function under test,
 * and compares the result with the row's expected value. The rows are the reference for edge
 * cases: absent or empty search text, trailing separators and non-ASCII input.
 */
#include "core/util/numbers.h"
#include "core/util/text_utils.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

// Decodes as UTF-8 so that Chinese rows compare as characters rather than bytes.
QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

struct ReplaceCase
{
    const char *text, *find, *replacement, *expected;
};

class ReplaceFirstTest : public testing::TestWithParam<ReplaceCase>
{};

TEST_P(ReplaceFirstTest, GivesTheDocumentedText)
{
    const ReplaceCase &c = GetParam();
    EXPECT_EQ(ReplaceFirst(S(c.text), S(c.find), S(c.replacement)), S(c.expected));
}

// Only the first match is replaced. When the find text is absent or empty, the replacement is put
// in front ("abc" with "x" gives "xabc"), so an empty replacement leaves the text unchanged.
INSTANTIATE_TEST_SUITE_P(Table, ReplaceFirstTest,
                         testing::Values(ReplaceCase{"a{key}b{key}", "{key}", "x", "axb{key}"},
                                         ReplaceCase{"abc", "{key}", "x", "xabc"},
                                         ReplaceCase{"abc", "zz", "", "abc"},
                                         ReplaceCase{"abc", "", "x", "xabc"},
                                         ReplaceCase{"http://a/b", "http://a", "", "/b"},
                                         ReplaceCase{"歌{key}词", "{key}", "曲", "歌曲词"}));

struct LastPosCase
{
    const char *needle, *text;
    int expected;
};

class LastPosTest : public testing::TestWithParam<LastPosCase>
{};

TEST_P(LastPosTest, GivesTheDocumentedPosition)
{
    const LastPosCase &c = GetParam();
    EXPECT_EQ(LastPos(S(c.needle), S(c.text)), c.expected) << c.needle << " in " << c.text;
}

// For one-character needles the result is one-based: the last '.' in "a.b.mp3" is at index 3,
// which gives 4. A miss, an empty text or an empty needle gives -1.
INSTANTIATE_TEST_SUITE_P(Table, LastPosTest,
                         testing::Values(LastPosCase{".", "a.b.mp3", 4},
                                         LastPosCase{"\\", "D:\\music\\a.mp3", 9}, LastPosCase{"\\", "", -1},
                                         LastPosCase{".", "name", -1}, LastPosCase{".", ".", 1},
                                         LastPosCase{"", "abc", -1}, LastPosCase{"abb", "ababb", 2},
                                         LastPosCase{".", "歌曲.mp3", 3}));

struct SplitCase
{
    const char *text, *separator;
    std::vector<const char *> pieces;
};

class SplitTextTest : public testing::TestWithParam<SplitCase>
{};

TEST_P(SplitTextTest, GivesTheDocumentedPieces)
{
    const SplitCase &c = GetParam();
    // The list starts non-empty so the check also proves that SplitText replaces its contents
    // rather than appending to them.
    QStringList list{QStringLiteral("left over from before")};
    SplitText(S(c.text), S(c.separator), list);
    QStringList expected;
    for (const char *p : c.pieces)
        expected.append(S(p));
    EXPECT_EQ(list, expected) << "text " << c.text;
}

// A trailing separator adds no empty last piece ("a#" gives one piece), yet a lone separator
// yields one empty piece. Empty text gives no pieces, an empty separator returns the whole text,
// and multi-character separators split the same way.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitTextTest,
    testing::Values(SplitCase{"a#b", "#", {"a", "b"}}, SplitCase{"a##b", "#", {"a", "", "b"}},
                    SplitCase{"#a", "#", {"", "a"}}, SplitCase{"a#", "#", {"a"}}, SplitCase{"#", "#", {""}},
                    SplitCase{"", "#", {}}, SplitCase{"abc", "", {"abc"}},
                    SplitCase{"x;;y;;", ";;", {"x", "y"}}, SplitCase{"a||b||", "||", {"a", "b"}},
                    SplitCase{"||", "||", {""}},
                    SplitCase{"歌#Qavot##Qavot#词#Qavot#", "#Qavot#", {"歌", "", "词"}}));

// Only code points 0 to 32 are stripped from both ends, so U+3000 and U+00A0 survive, and
// all-blank text becomes empty.
TEST(TrimText, RemovesOnlyCodesUpTo32)
{
    EXPECT_EQ(TrimText(S(" \t\r\n a b \x01\x1f ")), S("a b"));
    EXPECT_EQ(TrimText(S("\t \n")), QString());
    // The full-width blank is text, not white space, here.
    EXPECT_EQ(TrimText(S("\u3000歌\u3000 ")), S("\u3000歌\u3000"));
    EXPECT_EQ(TrimText(S("\u00a0x")), S("\u00a0x"));
}

// Program and temp folders end with a separator, while system and Windows folders do not. An
// unknown code such as 7 leaves the output string as it was.
TEST(GetSpecialDir, FoldersByCode)
{
    QString program;
    GetSpecialDir(kProgramDir, program);
    EXPECT_TRUE(program.endsWith(QDir::separator()));
    EXPECT_TRUE(QFileInfo(program).isDir());

    QString temp;
    GetSpecialDir(kTempDir, temp);
    EXPECT_TRUE(temp.endsWith(QDir::separator()));

    for (const int code : {kSystemDir, kWindowsDir}) {
        QString dir;
        GetSpecialDir(code, dir);
        EXPECT_FALSE(dir.isEmpty());
        EXPECT_FALSE(dir.endsWith(QDir::separator()));
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    }

    QString untouched = QStringLiteral("kept");
    GetSpecialDir(7, untouched);
    EXPECT_EQ(untouched, QStringLiteral("kept"));
}

// Exact halves go to the even neighbour (12.5 gives 12, -0.5 gives 0). Other values go to the
// nearest integer (2.51 gives 3).
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour)
{
    EXPECT_EQ(RoundHalfEven(12.5), 12);
    EXPECT_EQ(RoundHalfEven(13.5), 14);
    EXPECT_EQ(RoundHalfEven(134.0), 134);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
    EXPECT_EQ(RoundHalfEven(-1.5), -2);
    EXPECT_EQ(RoundHalfEven(2.51), 3);
}

} // namespace
