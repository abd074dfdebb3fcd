#include "core/lyrics/answer_protocol.h"
#include "core/lyrics/match_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

// n items named f0.mp3, f1.mp3 and so on, each with an empty id.
QList<TItem> rows(int n)
{
    QList<TItem> items;
    for (int i = 0; i < n; ++i)
        items.append(TItem{QStringLiteral("f%1.mp3").arg(i), {}, {}});
    return items;
}

QStringList ids(const QList<TItem> &items)
{
    QStringList out;
    for (const TItem &i : items)
        out.append(i.LrcId);
    return out;
}

struct IdListCase
{
    const char *address;
    int rows;
    std::vector<const char *> expected;
    bool stored = true; // false: nothing could be stored, and the user is told
};

class IdListTest : public testing::TestWithParam<IdListCase>
{};

TEST_P(IdListTest, StoresTheIdsInRowOrder)
{
    QList<TItem> items = rows(GetParam().rows);
    EXPECT_EQ(StoreLyricsIds(QString::fromUtf8(GetParam().address), items), GetParam().stored)
        << GetParam().address;
    QStringList expected;
    for (const char *id : GetParam().expected)
        expected.append(QString::fromUtf8(id));
    EXPECT_EQ(ids(items), expected) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdListTest,
    testing::Values(IdListCase{"qavot://a|b|/", 2, {"a", "b"}},
                    IdListCase{"qavot://a||c|/", 3, {"a", "", "c"}}, IdListCase{"qavot://a|b", 2, {"a", ""}},
                    IdListCase{"qavot://1024||2048|/", 3, {"1024", "", "2048"}},
                    IdListCase{"qavot://a|b|c|/", 2, {"a", "b"}}, IdListCase{"qavot://a|/", 3, {"a", "", ""}},
                    IdListCase{"qavot://|||/", 3, {"", "", ""}}, IdListCase{"qavot://", 2, {"", ""}, false},
                    IdListCase{"qavot:///", 1, {""}, false},
                    IdListCase{"http://h/?qavot://a|b|/", 2, {"", ""}, false}));

TEST(RetryRow, TakesTheNumberBetweenThePrefixAndTheAppendedSlash)
{
    EXPECT_EQ(RetryRow(QStringLiteral("downlrc://3/"), 5), 3);
    EXPECT_EQ(RetryRow(QStringLiteral("downlrc://12/"), 13), 12);
    EXPECT_EQ(RetryRow(QStringLiteral("downlrc://5/"), 5), std::nullopt); // no such row
    EXPECT_EQ(RetryRow(QStringLiteral("downlrc://x/"), 5), std::nullopt);
    EXPECT_EQ(RetryRow(QStringLiteral("downlrc://-1/"), 5), std::nullopt);
    EXPECT_EQ(RetryRow(QStringLiteral("downlrc:///"), 5), std::nullopt);
    EXPECT_EQ(RetryRow(QStringLiteral("downlrc://"), 5), std::nullopt);
}

TEST(MatchRequest, NamesFollowedBySeparatorsAndEscapedFromGb18030)
{
    // Each name is followed by "||". The dot is escaped as %2E.
    EXPECT_EQ(BuildMatchQuery({QStringLiteral("a.mp3")}), QStringLiteral("?lrckey=a%2Emp3||"));
    // Space becomes +, while #, &, + and % are percent-escaped; non-ASCII is escaped byte by byte
    // from its GB18030 encoding.
    EXPECT_EQ(BuildMatchQuery({QString::fromUtf8("歌 #1&2+%.mp3"), QStringLiteral("b.wma")}),
              QStringLiteral("?lrckey=%B8%E8+%231%262%2B%25%2Emp3||b%2Ewma||"));
    EXPECT_EQ(MatchRequestAddress(QStringLiteral("127.0.0.1:8760"), {QStringLiteral("a")}),
              QStringLiteral("http://127.0.0.1:8760/LrcPP.asp?lrckey=a||"));
    // The id is appended as given, neither trimmed nor escaped.
    EXPECT_EQ(LyricsDownloadAddress(QStringLiteral("h:1"), QStringLiteral(" 7 ")),
              QStringLiteral("http://h:1/Down.asp?lrcid= 7 "));
}

TEST(ChosenFiles, FolderOfTheFirstPathAndNamesInDialogOrder)
{
    const QString sep = QDir::separator();
    const ChosenFiles c =
        SplitChosenFiles({sep + QStringLiteral("music") + sep + QStringLiteral("a.mp3"),
                          sep + QStringLiteral("music") + sep + QString::fromUtf8("歌.wma")});
    // The folder comes from the first path and keeps its trailing separator.
    EXPECT_EQ(c.currentDir, sep + QStringLiteral("music") + sep);
    EXPECT_EQ(c.names, (QStringList{QStringLiteral("a.mp3"), QString::fromUtf8("歌.wma")}));
}

TEST(LyricsPath, BaseNameWithLrcBesideTheAudioFile)
{
    EXPECT_EQ(LyricsPathFor(QStringLiteral("/m/"), QStringLiteral("a.mp3")), QStringLiteral("/m/a.lrc"));
    // Only the last extension is replaced, and a name without one simply gains .lrc.
    EXPECT_EQ(LyricsPathFor(QStringLiteral("/m/"), QStringLiteral("a.b.mp3")), QStringLiteral("/m/a.b.lrc"));
    EXPECT_EQ(LyricsPathFor(QStringLiteral("/m/"), QStringLiteral("noext")), QStringLiteral("/m/noext.lrc"));
}

TEST(RowCells, ExactTexts)
{
    EXPECT_EQ(RowCellScript(3, QStringLiteral("√")),
              QStringLiteral("javascript:document.all.reitem3.innerHTML=\"√\";document.clear();"));
    // The manual link carries the row with no trailing slash.
    EXPECT_EQ(cell::Failure(7), QStringLiteral("<font color=#ff0000>×</font><a href=downlrc://7>手动</a>"));
    EXPECT_EQ(MatchClosingMessage(0), QStringLiteral("歌词配对完毕,谢谢使用"));
    // With failures, the message gains a CRLF and the count.
    EXPECT_EQ(MatchClosingMessage(2), QStringLiteral("歌词配对完毕.\r\n2首失败,点击\"手动\"重试下载."));
}

// The run over a batch, with the window's part played by a recorder.
class RecordingView : public MatchRunView
{
public:
    void processEvents() override {}
    void setProgress(int position) override { progress.append(position); }
    void setRowCell(int row, const QString &html) override { cells[row] = html; }
    Policy overwritePolicy() override { return policy; }
    bool askOverwrite() override
    {
        ++asked;
        return answer;
    }
    // Records "address path" for every call and fails only the addresses listed in failing.
    bool fetch(const QString &address, const QString &path) override
    {
        fetched.append(address + QLatin1Char(' ') + path);
        return !failing.contains(address);
    }
    void rowFailed(int row, const QString &path) override { failedPaths[row] = path; }

    Policy policy = Policy::Ask;
    bool answer = false;
    int asked = 0;
    QStringList fetched;
    QStringList failing;
    QList<int> progress;
    QMap<int, QString> cells;
    QMap<int, QString> failedPaths;
};

TEST(MatchRun, PolicyEmptyIdsAndFailures)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QDir::separator();
    QFile existing(folder + QStringLiteral("old.lrc"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    MatchBatch batch;
    batch.CurrentDir = folder;
    // new.mp3 has no .lrc yet, and blank.mp3's whitespace id means no lyrics and no fetch. old.mp3
    // already has old.lrc, so the policy decides it. bad.mp3's download fails.
    batch.Items = {TItem{QStringLiteral("new.mp3"), QStringLiteral("1"), {}},
                   TItem{QStringLiteral("blank.mp3"), QStringLiteral(" \t"), {}},
                   TItem{QStringLiteral("old.mp3"), QStringLiteral("3"), {}},
                   TItem{QStringLiteral("bad.mp3"), QStringLiteral("4"), {}}};
    batch.FileCount = 4;

    using Policy = MatchRunView::Policy;
    struct Case
    {
        Policy policy;
        bool answer;
        QString oldCell;
        bool oldFetched;
    };
    for (const Case &c :
         {Case{Policy::Ask, false, cell::kUserCancelled, false}, Case{Policy::Ask, true, cell::kDone, true},
          Case{Policy::Skip, false, cell::kExists, false},
          Case{Policy::Overwrite, false, cell::kDone, true}}) {
        RecordingView view;
        view.policy = c.policy;
        view.answer = c.answer;
        view.failing = {QStringLiteral("http://h/Down.asp?lrcid=4")};
        EXPECT_EQ(RunLyricsMatch(batch, QStringLiteral("h"), view), 1);
        // Progress advances once per row, whatever happens to the row.
        EXPECT_EQ(view.progress, (QList<int>{1, 2, 3, 4}));
        EXPECT_EQ(view.cells[0], cell::kDone);
        EXPECT_EQ(view.cells[1], cell::kNoLyrics);
        EXPECT_EQ(view.cells[2], c.oldCell);
        EXPECT_EQ(view.cells[3], cell::Failure(3));
        // Only Ask prompts, and only once, because only old.lrc exists. Declining leaves
        // kUserCancelled without a fetch, Skip leaves kExists, and Overwrite fetches without
        // asking.
        EXPECT_EQ(view.asked, c.policy == Policy::Ask ? 1 : 0);
        EXPECT_EQ(view.fetched.contains(QStringLiteral("http://h/Down.asp?lrcid=3 ") + folder +
                                        QStringLiteral("old.lrc")),
                  c.oldFetched);
        // Only the failed row is handed back for its retry link.
        EXPECT_EQ(view.failedPaths, (QMap<int, QString>{{3, folder + QStringLiteral("bad.lrc")}}));
    }
}

} // namespace
