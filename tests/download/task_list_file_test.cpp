/*
 * Tests saving and loading the task list file. Each row becomes one GB18030 line: the caption and
 * its eleven sub-items, each followed by "#Qavot#", ending in "\r\n". Loading fills a
 * TaskListModel and a WorkerSlots. It skips lines of fewer than twelve fields, cuts longer ones,
 * accepts any line end, and keeps bytes it cannot decode so the next save writes them back
 * unchanged. Saving writes "2" as every row's state, and a failed save must leave the old file as
 * it was.
 */
#include "core/download/task_list.h"
#include "core/download/task_list_file.h"
#include "core/download/worker_slots.h"
#include "core/util/encoding.h"

#include <QFile>
#include <QTemporaryDir>

#include "support/files.h"

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

// Fills sub-items in order from index 0. Slots beyond the given values keep their default text.
TaskRow makeRow(const QString &caption, std::initializer_list<const char *> subs)
{
    TaskRow row;
    row.caption = caption;
    size_t i = 0;
    for (const char *s : subs)
        row.sub[i++] = QString::fromUtf8(s);
    return row;
}

// The list file sits in a fresh temporary folder per test. m_slots receives whatever LoadTaskList
// sets up for the loaded rows.
class TaskListFileTest : public testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("DefaultList.qavot")); }
    void writeRaw(const QByteArray &bytes) { ASSERT_TRUE(test::WriteBytes(path(), bytes)); }
    QByteArray readRaw() const { return test::ReadBytes(path()); }

    QTemporaryDir m_dir;
    TaskListModel m_list;
    WorkerSlots m_slots;
};

// Three rows in states "0", "1" and "3" go through a save and a load. Every text up to
// kSubRetryPending must survive, and each row comes back in state "2" with the ready icon.
TEST_F(TaskListFileTest, RoundTripKeepsEveryTextAndStopsEveryRow)
{
    m_list.append(
        makeRow(QStringLiteral("晴天-周杰伦.mp3"),
                {"", "", "", "", "http://h/a.mp3", "/music/晴天-周杰伦.mp3", "0", "0", "0", "0", "0"}));
    m_list.append(makeRow(QStringLiteral("b.wma"), {"5000", "1200", "24 %", "下载中...", "http://h/b",
                                                    "/m/b.wma", "1", "3", "2", "0", "1"}));
    m_list.append(makeRow(QStringLiteral("c.rm"),
                          {"10", "10", "100 %", "完成", "http://h/c", "/m/c.rm", "0", "11", "5", "1", "3"}));
    ASSERT_TRUE(SaveTaskList(m_list, path()));
    // The running row reads "用户终止" in the list itself now.
    EXPECT_EQ(m_list.subItem(1, kSubStatus), QStringLiteral("用户终止"));
    // In memory the running row keeps state "1", even though the saved lines carry "2" as the
    // state, as the first and last rows show.
    EXPECT_EQ(m_list.subItem(1, kSubState), QStringLiteral("1"));

    // The first row's state "0" is written as "2". The empty first four sub-items appear as
    // separators with nothing between them.
    const QByteArray expectedFirst = EncodeGb18030(
        QStringLiteral("晴天-周杰伦.mp3#Qavot##Qavot##Qavot##Qavot##Qavot#http://h/a.mp3#Qavot#"
                       "/music/晴天-周杰伦.mp3#Qavot#0#Qavot#0#Qavot#0#Qavot#0#Qavot#2#Qavot#\r\n"));
    EXPECT_TRUE(readRaw().startsWith(expectedFirst));
    // The last row's state "3" is likewise written as "2", while its status "完成" is kept.
    EXPECT_TRUE(readRaw().endsWith(
        "c.rm#Qavot#10#Qavot#10#Qavot#100 %#Qavot#" + EncodeGb18030(QStringLiteral("完成")) +
        "#Qavot#http://h/c#Qavot#/m/c.rm#Qavot#0#Qavot#11#Qavot#5#Qavot#1#Qavot#2#Qavot#\r\n"));

    TaskListModel loaded;
    WorkerSlots slots;
    // The load uses a fresh model and slot set, so nothing from m_list can leak into the result.
    ASSERT_TRUE(LoadTaskList(path(), loaded, slots));
    ASSERT_EQ(loaded.count(), 3);
    // Three rows here give three slots.
    EXPECT_EQ(slots.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.rowAt(i).caption, m_list.rowAt(i).caption);
        for (int s = 0; s <= kSubRetryPending; ++s)
            EXPECT_EQ(loaded.subItem(i, s), m_list.subItem(i, s)) << i << "/" << s;
        EXPECT_EQ(loaded.subItem(i, kSubState), QStringLiteral("2"));
        EXPECT_EQ(loaded.rowAt(i).stateIcon, kIconReady);
    }
}

// Covers an eleven-field line (skipped), a blank line between two CRLFs (ignored), a
// thirteen-field line (cut to twelve) and a last line without its final separator or line end
// (kept). The rows are joined by CRLF, LF and a lone CR.
TEST_F(TaskListFileTest, ShortLinesAreSkippedLongLinesCutEmptyLinesIgnored)
{
    const QByteArray eleven =
        "eleven#Qavot#1#Qavot#2#Qavot#3#Qavot#4#Qavot#5#Qavot#6#Qavot#7#Qavot#8#Qavot#9#Qavot#10#Qavot#";
    const QByteArray twelve = "twelve#Qavot#1#Qavot#2#Qavot#3#Qavot#4#Qavot#5#Qavot#6#Qavot#7#Qavot#8#Qavot#"
                              "9#Qavot#10#Qavot#2#Qavot#";
    const QByteArray thirteen = "thirteen#Qavot#1#Qavot#2#Qavot#3#Qavot#4#Qavot#5#Qavot#6#Qavot#7#Qavot#8#"
                                "Qavot#9#Qavot#10#Qavot#2#Qavot#extra#Qavot#";
    // Twelve fields without the last separator count too: the text after it is a field.
    const QByteArray noTrailing =
        "bare#Qavot#1#Qavot#2#Qavot#3#Qavot#4#Qavot#5#Qavot#6#Qavot#7#Qavot#8#Qavot#9#Qavot#10#Qavot#2";
    writeRaw(eleven + "\r\n\r\n" + twelve + "\n" + thirteen + "\r" + noTrailing);
    ASSERT_TRUE(LoadTaskList(path(), m_list, m_slots));
    ASSERT_EQ(m_list.count(), 3);
    EXPECT_EQ(m_list.rowAt(0).caption, QStringLiteral("twelve"));
    EXPECT_EQ(m_list.rowAt(1).caption, QStringLiteral("thirteen"));
    // The cut line keeps its twelfth field, "2", as the state; the "extra" field is dropped.
    EXPECT_EQ(m_list.subItem(1, kSubState), QStringLiteral("2"));
    EXPECT_EQ(m_list.rowAt(2).caption, QStringLiteral("bare"));
    // The field after the last separator is read as the twelfth, so the field before it, "10",
    // lands in kSubRetryPending.
    EXPECT_EQ(m_list.subItem(2, kSubRetryPending), QStringLiteral("10"));
    // The expected slot count here is 5.
    EXPECT_EQ(m_slots.size(), 5);
}

// GB18030 reads GBK bytes as the same characters and writes them back as the same bytes. Reloading
// a list in GBK and saving it must therefore reproduce the file exactly.
TEST_F(TaskListFileTest, GbkNamesFromAnOlderVersionReadUnchanged)
{
    // "歌曲.mp3" and its folder in GBK bytes.
    QByteArray line =
        "\xb8\xe8\xc7\xfa.mp3#Qavot##Qavot##Qavot##Qavot#\xd3\xc3\xbb\xa7\xd6\xd5\xd6\xb9#Qavot#"
        "http://h/x.mp3#Qavot#D:\\\xb8\xe8\xc7\xfa.mp3#Qavot#0#Qavot#0#Qavot#0#Qavot#0#Qavot#2#Qavot#\r\n";
    writeRaw(line);
    ASSERT_TRUE(LoadTaskList(path(), m_list, m_slots));
    ASSERT_EQ(m_list.count(), 1);
    EXPECT_EQ(m_list.rowAt(0).caption, QStringLiteral("歌曲.mp3"));
    EXPECT_EQ(m_list.subItem(0, kSubStatus), QStringLiteral("用户终止"));
    EXPECT_EQ(m_list.subItem(0, kSubSaveFile), QStringLiteral("D:\\歌曲.mp3"));
    ASSERT_TRUE(SaveTaskList(m_list, path()));
    EXPECT_EQ(readRaw(), line);
}

TEST_F(TaskListFileTest, BytesGb18030CannotReadAreWrittenBackAsTheyWere)
{
    // A stray 0x80 and 0xFF in the caption, a lead byte cut off at the end of the path.
    const QByteArray line =
        "a\x80\xb8\xe8\xff.mp3#Qavot##Qavot##Qavot##Qavot#\xd3\xc3\xbb\xa7\xd6\xd5\xd6\xb9#Qavot#"
        "http://h/x.mp3#Qavot#D:\\\xc7#Qavot#0#Qavot#0#Qavot#0#Qavot#0#Qavot#2#Qavot#\r\n";
    // Two copies of the line check that bytes left over at the end of one line do not run into the
    // next row.
    writeRaw(line + line);
    ASSERT_TRUE(LoadTaskList(path(), m_list, m_slots));
    ASSERT_EQ(m_list.count(), 2);
    ASSERT_TRUE(SaveTaskList(m_list, path()));
    // Comparing hex dumps makes a failure show which bytes differ.
    EXPECT_EQ(readRaw().toHex(' '), (line + line).toHex(' '));
}

struct LineEndCase
{
    const char *name;
    const char *between; // what separates the two rows
    const char *after;   // what follows the last row
};

class TaskListLineEndTest : public TaskListFileTest, public testing::WithParamInterface<LineEndCase>
{};

// Each row ends with its separator, so the line end follows an empty trailing field. Exactly two
// rows must result, and the second must have its full set of fields.
TEST_P(TaskListLineEndTest, EveryLineEndSeparatesRows)
{
    const QByteArray row =
        "r#Qavot#1#Qavot#2#Qavot#3#Qavot#4#Qavot#5#Qavot#6#Qavot#7#Qavot#8#Qavot#9#Qavot#10#Qavot#2#Qavot#";
    writeRaw(row + GetParam().between + row + GetParam().after);
    ASSERT_TRUE(LoadTaskList(path(), m_list, m_slots));
    EXPECT_EQ(m_list.count(), 2);
    EXPECT_EQ(m_list.subItem(1, kSubRetryPending), QStringLiteral("10"));
}

// "BlankLinesBetween" mixes lone CR, CRLF and LF blank lines between rows and after the last. "Lf"
// has nothing after the last row.
INSTANTIATE_TEST_SUITE_P(Table, TaskListLineEndTest,
                         testing::Values(LineEndCase{"CrLf", "\r\n", "\r\n"}, LineEndCase{"Lf", "\n", ""},
                                         LineEndCase{"LoneCr", "\r", "\r"},
                                         LineEndCase{"BlankLinesBetween", "\r\r\n\n", "\n\r"}),
                         [](const testing::TestParamInfo<LineEndCase> &info) {
                             return std::string(info.param.name);
                         });

// A missing file makes the load return false and leaves the list empty. An empty list saves as a
// zero-byte file, which loads as success with no rows, one slot, and 0 as the first slot handed
// out.
TEST_F(TaskListFileTest, EmptyListMissingAndZeroByteFiles)
{
    EXPECT_FALSE(LoadTaskList(path(), m_list, m_slots));
    EXPECT_EQ(m_list.count(), 0);
    // An empty list is saved as an empty file, and that is a success.
    EXPECT_TRUE(SaveTaskList(m_list, path()));
    EXPECT_EQ(readRaw(), QByteArray());
    EXPECT_TRUE(LoadTaskList(path(), m_list, m_slots));
    EXPECT_EQ(m_list.count(), 0);
    EXPECT_EQ(m_slots.size(), 1);
    EXPECT_EQ(m_slots.AllocWorkerSlot(m_list.count()), 0);
}

// The owner may only read the file, so the save must fail without replacing "old list\r\n".
TEST_F(TaskListFileTest, FailedSaveKeepsTheOldList)
{
    writeRaw("old list\r\n");
    QFile::setPermissions(path(), QFileDevice::ReadOwner);
    m_list.append(makeRow(QStringLiteral("a.mp3"), {"", "", "", "", "u", "s", "0", "0", "0", "0", "0"}));
    EXPECT_FALSE(SaveTaskList(m_list, path()));
    EXPECT_EQ(readRaw(), QByteArray("old list\r\n"));
}

} // namespace
