// The download worker and the address check against a server on 127.0.0.1 with faults
// injected there, through the same row updates the window applies.

#include "core/download/download_worker.h"
#include "core/download/task_list.h"

#include "servers/fault_http_server.h"
#include "support/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/file.h>

using namespace sorvane;
using namespace sorvane::test;
using Resource = FaultHttpServer::Resource;

namespace {

// Returns the bytes the fault server serves for offsets from `from` up to but not including `to`,
// which is the content a correct download must leave in the file. For example, (0, 300000) is the
// whole of a 300000-byte resource.
QByteArray resourceBytes(int64_t from, int64_t to)
{
    return QByteArray::fromStdString(FaultHttpServer::defaultBytes(from, to));
}

// What one run() saw. result stays -1 and ended stays false when Terminated did not arrive within
// the 30 s bound.
struct RunOutcome
{
    int result = -1;
    bool ended = false;
    QStringList statuses;  // every status text the row showed, in order
    QStringList doneTexts; // every "done" count the row showed
};

class DownloadWorkerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        // The worker time-outs are static, so a value one test lowers would otherwise carry into
        // the next test. SetUp puts both back each time.
        DownFile::HeadTimeoutMs = 5000;
        DownFile::GetTimeoutMs = 60000;
    }
    void TearDown() override { m_server.stop(); }

    // Fills a row the way the window does and returns its position. The loop writes "0" into every
    // sub-item from kSubSlot through kSubState, so it depends on those indices being contiguous.
    int addRow(const std::string &path)
    {
        TaskRow row;
        row.caption = QStringLiteral("song.mp3");
        // The address has blanks on both sides, so every download in this file passes only if the
        // worker ignores them.
        row.sub[kSubAddress] =
            QStringLiteral("  ") + QString::fromStdString(m_server.url(path)) + QStringLiteral(" ");
        row.sub[kSubSaveFile] = save();
        for (int i = kSubSlot; i <= kSubState; ++i)
            row.sub[size_t(i)] = QStringLiteral("0");
        m_list.append(row);
        return m_list.count() - 1;
    }

    // Save files live in the temporary folder. The default name is the caption addRow gives the
    // row.
    QString save(const char *name = "song.mp3") const { return m_dir.filePath(QLatin1String(name)); }

    void writeFile(const QString &path, const QByteArray &bytes) { ASSERT_TRUE(WriteBytes(path, bytes)); }
    static QByteArray read(const QString &path) { return ReadBytes(path); }

    // Starts a worker on the row and, optionally, acts on it once it is under way.
    RunOutcome run(int position, const QString &saveFile, bool resume,
                   std::function<void(DownFile *)> during = {}, int afterMs = 300)
    {
        // The watcher is connected before the worker is built. Construction already sets the row's
        // state to "1", as the check below shows, so the earliest status texts may appear there.
        RunOutcome out;
        // The row is followed by id, not by position, because rows can be removed while the worker
        // runs.
        const TaskId id = m_list.rowAt(position).id;
        QMetaObject::Connection watch =
            QObject::connect(&m_list, &QAbstractItemModel::dataChanged,
                             [this, id, &out](const QModelIndex &, const QModelIndex &) {
                                 // A negative position means the row is gone, and its updates are
                                 // ignored.
                                 const int p = m_list.positionOf(id);
                                 if (p < 0)
                                     return;
                                 const QString s = m_list.subItem(p, kSubStatus);
                                 // Empty texts and repeats of the last recorded text are skipped.
                                 // statuses therefore lists each change once, for example "解析...",
                                 // then "连接...", then "下载中...".
                                 if (!s.isEmpty() && (out.statuses.isEmpty() || out.statuses.last() != s))
                                     out.statuses.append(s);
                                 const QString d = m_list.subItem(p, kSubDone);
                                 if (!d.isEmpty() && (out.doneTexts.isEmpty() || out.doneTexts.last() != d))
                                     out.doneTexts.append(d);
                             });
        QEventLoop loop;
        // Nothing else starts the worker; building it is enough for it to run and later emit
        // Terminated.
        auto *worker = new DownFile(m_list, position, saveFile, resume);
        EXPECT_EQ(m_list.subItem(position, kSubState), QStringLiteral("1"));
        // Terminated is the only end signal. Its connection uses the loop as context, so the
        // handler runs here and quits the loop.
        QObject::connect(worker, &DownFile::Terminated, &loop, [&out, &loop](DownFile *w) {
            out.result = w->DownResult;
            out.ended = true;
            loop.quit();
        });
        // The optional action runs afterMs (300 ms by default) after the loop starts. In the stall
        // tests that falls while the server is holding the body back.
        if (during)
            QTimer::singleShot(afterMs, &loop, [worker, during] { during(worker); });
        // Upper bound on the wait. If Terminated never comes, the loop quits after 30 s and
        // out.ended stays false.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        // The watcher captures out by reference, and out is returned by value, so the connection
        // must not outlive this call.
        QObject::disconnect(watch);
        return out;
    }

    void expectEnd(int position, const char *status, const char *stateCode)
    {
        EXPECT_EQ(m_list.subItem(position, kSubStatus), QString::fromUtf8(status));
        EXPECT_EQ(m_list.subItem(position, kSubState), QString::fromUtf8(stateCode));
    }

    FaultHttpServer m_server;
    QTemporaryDir m_dir;
    TaskListModel m_list;
};

// In a whole download without resume, the row ends at "完成" with state "3", and total and done both
// read 300000. The status trail starts at the resolving text and passes through connecting and
// transferring.
TEST_F(DownloadWorkerTest, WholeDownloadWithProgressAndStatusTexts)
{
    m_server.add("/song", Resource{.size = 300000});
    const int row = addRow("/song");
    const RunOutcome out = run(row, save(), false);
    ASSERT_TRUE(out.ended);
    EXPECT_EQ(out.result, kDownFinished);
    EXPECT_EQ(read(save()), resourceBytes(0, 300000));
    expectEnd(row, "完成", "3");
    EXPECT_EQ(m_list.subItem(row, kSubTotalSize), QStringLiteral("300000"));
    EXPECT_EQ(m_list.subItem(row, kSubDone), QStringLiteral("300000"));
    EXPECT_EQ(m_list.subItem(row, kSubPercent), QStringLiteral("100 %"));
    EXPECT_EQ(out.statuses.first(), QStringLiteral("解析..."));
    EXPECT_TRUE(out.statuses.contains(QStringLiteral("连接...")));
    EXPECT_TRUE(out.statuses.contains(QStringLiteral("下载中...")));
    // Exactly one HEAD is made, and the GET carries no Range header, seen as an empty lastRange.
    EXPECT_EQ(m_server.seen("/song").heads, 1);
    EXPECT_EQ(m_server.seen("/song").lastRange, "");
}

// existing is the length of the true prefix written before the run. range is the Range header the
// server must see last. corruptLastByte flips the final byte of that prefix.
struct ResumeCase
{
    const char *name;
    int existing; // -1: no file
    const char *range;
    bool corruptLastByte;
};

class ResumeTest : public DownloadWorkerTest, public testing::WithParamInterface<ResumeCase>
{};

TEST_P(ResumeTest, ContinuesFromTheLastByteOrStartsOver)
{
    const ResumeCase &c = GetParam();
    constexpr int kSize = 100000;
    m_server.add("/song", Resource{.size = kSize});
    if (c.existing >= 0) {
        QByteArray prefix = resourceBytes(0, c.existing);
        // XOR with 0x5A changes the byte whatever its value. The full-content check below then
        // proves the byte was fetched again rather than kept.
        if (c.corruptLastByte && !prefix.isEmpty())
            prefix.back() = char(prefix.back() ^ 0x5A); // the resumed transfer rewrites it
        writeFile(save(), prefix);
    }
    const int row = addRow("/song");
    const RunOutcome out = run(row, save(), true);
    EXPECT_EQ(out.result, kDownFinished);
    EXPECT_EQ(read(save()), resourceBytes(0, kSize));
    // With 5000 bytes on disk the request is "bytes=4999-", one byte before the end, so the last
    // kept byte comes again. With one byte, an empty file or no file, no Range header is sent.
    EXPECT_EQ(m_server.seen("/song").lastRange, c.range);
    ASSERT_FALSE(out.doneTexts.isEmpty());
    // Progress starts from what is on disk, "5000" in the first case and "0" without a file. It
    // does not start from the Range offset of 4999.
    EXPECT_EQ(out.doneTexts.first(), QString::number(std::max(c.existing, 0)));
    EXPECT_EQ(m_list.subItem(row, kSubDone), QString::number(kSize));
}

// The name lambda turns blanks into underscores, because gtest allows only letters, digits and
// underscores in parameter names.
INSTANTIATE_TEST_SUITE_P(Cases, ResumeTest,
                         testing::Values(ResumeCase{"S above 1", 5000, "bytes=4999-", true},
                                         ResumeCase{"one byte", 1, "", false},
                                         ResumeCase{"empty file", 0, "", false},
                                         ResumeCase{"no file", -1, "", false}),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

// Without resume, a 5000-byte file must be cut to the 1000 bytes of the resource, not just
// overwritten at the front.
TEST_F(DownloadWorkerTest, NoResumeCutsALongerFile)
{
    m_server.add("/song", Resource{.size = 1000});
    writeFile(save(), QByteArray(5000, 'x'));
    const int row = addRow("/song");
    EXPECT_EQ(run(row, save(), false).result, kDownFinished);
    EXPECT_EQ(read(save()), resourceBytes(0, 1000));
}

// The worker asks for "bytes=6999-", but the server sends the whole body from byte 0. The file
// must then be rewritten from offset 0, and done must read 20000, not the 7000 kept plus the body.
TEST_F(DownloadWorkerTest, ServerIgnoringTheRangeRewritesFromTheStart)
{
    m_server.add("/song", Resource{.size = 20000, .ignoreRange = true});
    writeFile(save(), QByteArray(7000, 'k'));
    const int row = addRow("/song");
    const RunOutcome out = run(row, save(), true);
    EXPECT_EQ(out.result, kDownFinished);
    EXPECT_EQ(m_server.seen("/song").lastRange, "bytes=6999-");
    EXPECT_EQ(read(save()), resourceBytes(0, 20000));
    EXPECT_EQ(m_list.subItem(row, kSubDone), QStringLiteral("20000"));
}

// keptUntouched means the 500 kept bytes must be unchanged after the run. Otherwise a finished run
// must leave the whole resource.
struct RangeAnswerCase
{
    const char *name;
    Resource resource;
    int result;
    bool keptUntouched; // else the file must be the whole resource
};

// Lets gtest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const RangeAnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

class RangeAnswerTest : public DownloadWorkerTest, public testing::WithParamInterface<RangeAnswerCase>
{};

// 500 bytes kept ask for "bytes=499-" of 1000.
TEST_P(RangeAnswerTest, PartialAnswerMustStartWhereAskedAndReachTheTotal)
{
    // A partial answer must start at the asked offset 499 and report the resource's real total.
    // Answers starting at 700 or 200 fail and leave the kept file alone. One starting at 0 is
    // taken as the whole body.
    const RangeAnswerCase &c = GetParam();
    const QByteArray kept(500, 'k');
    m_server.add("/song", c.resource);
    writeFile(save(), kept);
    const int row = addRow("/song");
    EXPECT_EQ(run(row, save(), true).result, c.result);
    EXPECT_EQ(m_server.seen("/song").lastRange, "bytes=499-");
    if (c.result == kDownFinished) {
        expectEnd(row, "完成", "3");
        EXPECT_EQ(m_list.subItem(row, kSubPercent), QStringLiteral("100 %"));
    } else {
        expectEnd(row, "下载出错", "5");
    }
    // When the case does not require the file untouched and the run failed ("short of the total"),
    // the file content is not checked at all.
    if (c.keptUntouched) {
        EXPECT_EQ(read(save()), kept);
    } else if (c.result == kDownFinished) {
        EXPECT_EQ(read(save()), resourceBytes(0, 1000));
    }
}

// In "short of the total", the server claims a total of 1200 for a resource of 1000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeAnswerTest,
    testing::Values(
        RangeAnswerCase{"later start", Resource{.size = 1000, .forceRangeStart = 700}, kDownFailed, true},
        RangeAnswerCase{"earlier start", Resource{.size = 1000, .forceRangeStart = 200}, kDownFailed, true},
        RangeAnswerCase{"from zero", Resource{.size = 1000, .forceRangeStart = 0}, kDownFinished, false},
        RangeAnswerCase{"short of the total", Resource{.size = 1000, .rangeTotal = 1200}, kDownFailed,
                        false}),
    [](const auto &info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

// Without Content-Length the total reads "-1" and the percent is empty. The done count still
// reaches the 4096 bytes received.
TEST_F(DownloadWorkerTest, AnswerWithoutLength)
{
    m_server.add("/song", Resource{.size = 4096, .noLength = true});
    const int row = addRow("/song");
    EXPECT_EQ(run(row, save(), false).result, kDownFinished);
    EXPECT_EQ(read(save()), resourceBytes(0, 4096));
    EXPECT_EQ(m_list.subItem(row, kSubTotalSize), QStringLiteral("-1"));
    EXPECT_EQ(m_list.subItem(row, kSubPercent), QString());
    EXPECT_EQ(m_list.subItem(row, kSubDone), QStringLiteral("4096"));
}

// A 404 on the HEAD ends the task before any GET, so gets stays 0. The second row uses a path the
// server was never given. It gets its own save file so the first row's file plays no part.
TEST_F(DownloadWorkerTest, ErrorStatusAndRefusedConnectionFail)
{
    m_server.add("/gone", Resource{.size = 10, .status = 404});
    const int row = addRow("/gone");
    EXPECT_EQ(run(row, save(), false).result, kDownFailed);
    expectEnd(row, "下载出错", "5");
    EXPECT_EQ(m_server.seen("/gone").gets, 0);

    const int missing = addRow("/nothing-here");
    EXPECT_EQ(run(missing, save("other.mp3"), false).result, kDownFailed);
    expectEnd(missing, "下载出错", "5");
}

TEST_F(DownloadWorkerTest, StallPastTheReadTimeoutKeepsWhatArrived)
{
    // Lowered so the stall after 1000 bytes ends the run quickly. SetUp restores the value for
    // later tests.
    DownFile::GetTimeoutMs = 400;
    m_server.add("/song", Resource{.size = 50000, .stallAfter = 1000});
    const int row = addRow("/song");
    EXPECT_EQ(run(row, save(), false).result, kDownFailed);
    expectEnd(row, "下载出错", "5");
    EXPECT_EQ(read(save()), resourceBytes(0, 1000));
}

// Checks that a held-back progress figure reaches the row while the server is stalled at 2000
// bytes. Both the watcher and the 5 s timer end the run with a stop, so the result is kDownStopped
// either way. Only shownWhileStalled tells the two paths apart.
TEST_F(DownloadWorkerTest, ProgressHeldBackReachesTheRowDuringAStall)
{
    m_server.add("/song", Resource{.size = 50000, .stallAfter = 2000});
    const int row = addRow("/song");
    const TaskId id = m_list.rowAt(row).id;
    QEventLoop loop;
    // QPointer reads null once the worker object is destroyed, so the watcher and the timer never
    // call into a deleted worker.
    QPointer<DownFile> worker;
    bool shownWhileStalled = false;
    int result = -1;
    const QMetaObject::Connection watch = QObject::connect(
        &m_list, &QAbstractItemModel::dataChanged, [&](const QModelIndex &, const QModelIndex &) {
            const int p = m_list.positionOf(id);
            // A stop flushes what was held back, so only figures shown before it count.
            if (p >= 0 && worker && !worker->isStopping() &&
                m_list.subItem(p, kSubDone) == QStringLiteral("2000")) {
                shownWhileStalled = true;
                // isStopping() is checked first, so this handler calls Stop only once even though
                // the stop itself changes the row again.
                worker->Stop();
            }
        });
    // The pointer is still null while the constructor writes to the row, so the watcher ignores
    // those first updates.
    worker = new DownFile(m_list, row, save(), false);
    QObject::connect(worker, &DownFile::Terminated, &loop, [&](DownFile *w) {
        result = w->DownResult;
        loop.quit();
    });
    // Bounds the wait well inside the 60 s read time-out the stall would otherwise run into.
    QTimer::singleShot(5000, &loop, [&worker] {
        if (worker)
            worker->Stop();
    });
    loop.exec();
    QObject::disconnect(watch);
    EXPECT_TRUE(shownWhileStalled);
    EXPECT_EQ(result, kDownStopped);
    EXPECT_EQ(m_list.subItem(row, kSubDone), QStringLiteral("2000"));
}

// The server stalls after 3000 bytes and the stop comes at 300 ms. The file must hold exactly
// those 3000 bytes, with status "用户终止" and state "2".
TEST_F(DownloadWorkerTest, StopDuringTheBodyIsUserStopped)
{
    m_server.add("/song", Resource{.size = 50000, .stallAfter = 3000});
    const int row = addRow("/song");
    const auto started = std::chrono::steady_clock::now();
    const RunOutcome out = run(row, save(), false, [](DownFile *w) { w->Stop(); });
    EXPECT_EQ(out.result, kDownStopped);
    expectEnd(row, "用户终止", "2");
    EXPECT_EQ(read(save()), resourceBytes(0, 3000));
    // The stop cuts the transfer at once, not at the next time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// stallHead makes the server hold back its answer to the HEAD, so the stop lands during the first
// request and no GET follows.
TEST_F(DownloadWorkerTest, StopDuringTheFirstRequestEndsAsStoppedByTheUser)
{
    m_server.add("/song", Resource{.size = 100, .stallHead = true});
    const int row = addRow("/song");
    const RunOutcome out = run(row, save(), false, [](DownFile *w) { w->Stop(); });
    EXPECT_EQ(out.result, kDownStopped);
    expectEnd(row, "用户终止", "2");
    EXPECT_EQ(m_server.seen("/song").gets, 0);
}

TEST_F(DownloadWorkerTest, FileOverTwoGigabytesResumesWithSixtyFourBitOffsets)
{
    // 2^31 + 5 is 2147483653, past the largest 32-bit signed value 2147483647. The expected Range
    // is therefore "bytes=2147483652-".
    const int64_t existing = (int64_t(1) << 31) + 5;
    const int64_t total = existing + 1000;
    m_server.add("/big", Resource{.size = total});
    {
        QFile f(save());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(existing)); // sparse: takes no room on disk
    }
    const int row = addRow("/big");
    const RunOutcome out = run(row, save(), true);
    EXPECT_EQ(out.result, kDownFinished);
    EXPECT_EQ(m_server.seen("/big").lastRange, "bytes=" + std::to_string(existing - 1) + "-");
    EXPECT_EQ(m_list.subItem(row, kSubTotalSize), QString::number(total));
    EXPECT_EQ(m_list.subItem(row, kSubDone), QString::number(total));
    EXPECT_EQ(m_list.subItem(row, kSubPercent), QStringLiteral("100 %"));
    // The first done figure is the full 2147483653 bytes on disk, which a 32-bit count could not
    // show.
    EXPECT_EQ(out.doneTexts.first(), QString::number(existing));
    QFile f(save());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), total);
    // The resized prefix is zeros, not resource bytes. Only the tail from existing - 1 is
    // compared: the refetched last byte plus the 1000 new ones.
    ASSERT_TRUE(f.seek(existing - 1));
    EXPECT_EQ(f.readAll(), resourceBytes(existing - 1, total));
}

TEST_F(DownloadWorkerTest, SaveFileThatCannotBeOpened)
{
    m_server.add("/song", Resource{.size = 100});
    const int row = addRow("/song");
    // The folder "gone" does not exist, so the save file cannot be opened. The task ends with
    // state "6" before any GET.
    EXPECT_EQ(run(row, m_dir.filePath(QStringLiteral("gone/song.mp3")), false).result, kDownCannotCreate);
    expectEnd(row, "无法建立文件", "6");
    EXPECT_EQ(m_server.seen("/song").gets, 0);

    // Held by another worker (or program that locks it).
    writeFile(save(), "abc");
    QFile holder(save());
    ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
    // LOCK_NB makes the test fail at once if the lock cannot be taken, instead of blocking.
    ASSERT_EQ(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(run(row, save(), false).result, kDownCannotCreate);
    // The worker must report that it cannot create the file and leave the held file's "abc" as it
    // was.
    EXPECT_EQ(read(save()), QByteArray("abc"));
}

// A 302 to another http address on the same server is followed to the end. A 302 to a file:
// address fails the task, and no save file is created.
TEST_F(DownloadWorkerTest, RedirectsAreFollowedOverHttpOnly)
{
    m_server.add("/song", Resource{.size = 777});
    m_server.add("/moved", Resource{.status = 302, .location = m_server.url("/song")});
    m_server.add("/toFile", Resource{.status = 302, .location = "file:///etc/hostname"});
    const int row = addRow("/moved");
    EXPECT_EQ(run(row, save(), false).result, kDownFinished);
    EXPECT_EQ(read(save()), resourceBytes(0, 777));
    const int local = addRow("/toFile");
    EXPECT_EQ(run(local, save("x.mp3"), false).result, kDownFailed);
    EXPECT_FALSE(QFile::exists(save("x.mp3")));
}

// Row 0 is an idle task and the running one sits at position 1. The action removes the running
// row, then stops the worker. Late updates must not land on row 0, which keeps the "0" state and
// empty status addRow gave it.
TEST_F(DownloadWorkerTest, UpdatesForADeletedRowAreDropped)
{
    m_server.add("/song", Resource{.size = 200000, .stallAfter = 100000});
    m_server.add("/other", Resource{.size = 10});
    addRow("/other");
    const int row = addRow("/song");
    const RunOutcome out = run(row, save(), false, [this](DownFile *w) {
        m_list.removeAt(1);
        w->Stop();
    });
    EXPECT_EQ(out.result, kDownStopped);
    ASSERT_EQ(m_list.count(), 1);
    // The row that was above keeps its own texts.
    EXPECT_EQ(m_list.subItem(0, kSubState), QStringLiteral("0"));
    EXPECT_EQ(m_list.subItem(0, kSubStatus), QString());
}

// Halves round to even: 12.5 gives "12 %" and 13.5 gives "14 %". (INT64_MAX / 2) / INT64_MAX is
// just under one half and must read "50 %". A total of zero or below gives an empty text.
TEST(DownloadTexts, PercentRoundsHalvesToEven)
{
    EXPECT_EQ(DownFile::PercentText(125, 1000), QStringLiteral("12 %"));
    EXPECT_EQ(DownFile::PercentText(135, 1000), QStringLiteral("14 %"));
    EXPECT_EQ(DownFile::PercentText(0, 1000), QStringLiteral("0 %"));
    EXPECT_EQ(DownFile::PercentText(1000, 1000), QStringLiteral("100 %"));
    EXPECT_EQ(DownFile::PercentText(int64_t(3) << 40, int64_t(4) << 40), QStringLiteral("75 %"));
    EXPECT_EQ(DownFile::PercentText(INT64_MAX / 2, INT64_MAX), QStringLiteral("50 %"));
    EXPECT_EQ(DownFile::PercentText(10, 0), QString());
    EXPECT_EQ(DownFile::PercentText(10, -1), QString());
}

// Maps the HTTP client's progress lines to row status texts, or to nullopt for lines that leave
// the status as it is.
TEST(DownloadTexts, ClientStatusLines)
{
    EXPECT_EQ(DownFile::StatusForClientText(QStringLiteral("Resolving hostname example.com.")),
              QStringLiteral("解析..."));
    EXPECT_EQ(DownFile::StatusForClientText(QStringLiteral("Connecting to 1.2.3.4.")),
              QStringLiteral("连接..."));
    EXPECT_EQ(DownFile::StatusForClientText(QStringLiteral("Resolving hostname toast.net.")),
              QStringLiteral("连接..."));
    EXPECT_EQ(DownFile::StatusForClientText(QStringLiteral("Connected.")), std::nullopt);
}

// The address check alone needs only a server, so this fixture has no task list.
class ProbeTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_server.start()); }
    FaultHttpServer m_server;
};

// ProbeAddress returns the length only for a final 200 that states one, following a 301 to "/ok".
// It returns -1 for no length, a 404, an ftp address, and a header slower than the last argument;
// 300 ms is shorter than the 3000 ms delay of "/slow".
TEST_F(ProbeTest, ValidOnlyForAFinal200WithALength)
{
    m_server.add("/ok", Resource{.size = 1234});
    m_server.add("/nolength", Resource{.size = 10, .noLength = true});
    m_server.add("/gone", Resource{.size = 10, .status = 404});
    m_server.add("/moved", Resource{.status = 301, .location = m_server.url("/ok")});
    m_server.add("/slow", Resource{.size = 10, .headerDelayMs = 3000});
    HttpClient client;
    EXPECT_EQ(
        ProbeAddress(client,
                     QStringLiteral(" ") + QString::fromStdString(m_server.url("/ok")) + QStringLiteral(" "),
                     1000),
        1234);
    EXPECT_EQ(ProbeAddress(client, QString::fromStdString(m_server.url("/nolength")), 1000), -1);
    EXPECT_EQ(ProbeAddress(client, QString::fromStdString(m_server.url("/gone")), 1000), -1);
    EXPECT_EQ(ProbeAddress(client, QString::fromStdString(m_server.url("/moved")), 1000), 1234);
    EXPECT_EQ(ProbeAddress(client, QString::fromStdString(m_server.url("/slow")), 300), -1);
    EXPECT_EQ(ProbeAddress(client, QStringLiteral("ftp://127.0.0.1/x"), 300), -1);

    // TCheckUrl makes the same check without blocking and reports through Terminated.
    for (const auto &[path, valid] : {std::pair{"/ok", true}, std::pair{"/gone", false}}) {
        QEventLoop loop;
        // result starts as the opposite of the expected value, so a signal that never arrives
        // within 10 s fails the comparison.
        bool result = !valid;
        auto *check = new TCheckUrl(QString::fromStdString(m_server.url(path)));
        QObject::connect(check, &TCheckUrl::Terminated, &loop, [&](TCheckUrl *c) {
            result = c->Valid;
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(result, valid) << path;
    }
}

} // namespace

// The event loops, timers and signal connections the tests rely on need a QCoreApplication for the
// whole run.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
