// Every save the program makes, on a file system with no room left for it: the old file
// must survive byte for byte, nothing may be left beside it, and the save must say it
// failed, with the reason in the log.

#include "core/download/task_list.h"
#include "core/download/task_list_file.h"
#include "core/lyrics/lyrics_fetch.h"
#include "core/settings/settings.h"
#include "core/util/atomic_file.h"

#include "support/files.h"
#include "support/small_file_system.h"
#include "support/test_http_server.h"

#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <string>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Warnings as "category: text", gathered from every thread while an object lives.
class WarningLog
{
public:
    WarningLog()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog() { qInstallMessageHandler(s_previous); }

    static bool contains(const char *category, const QString &text)
    {
        QMutexLocker lock(&s_mutex);
        const QString prefix = QLatin1String(category) + QLatin1String(": ");
        for (const QString &line : s_lines) {
            if (line.startsWith(prefix) && line.contains(text))
                return true;
        }
        return false;
    }
    static QString all()
    {
        QMutexLocker lock(&s_mutex);
        return s_lines.join(QLatin1Char('\n'));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type != QtWarningMsg)
            return;
        QMutexLocker lock(&s_mutex);
        s_lines.append(QLatin1String(context.category) + QLatin1String(": ") + text);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
};

// A valid profile, so that the settings save gets as far as writing.
const QByteArray kOldFile =
    "; kept by hand\r\n[Qavot]\r\nSong_DownType=rm\r\n" + QByteArray(3000, ';') + "\r\n";

using SaveFunction = bool (*)(const QString &path, qint64 size, const std::string &server);

struct SaveCase
{
    const char *name;
    const char *category; // where the failure is logged
    qint64 leaveFree;     // room left on the file system
    qint64 size;          // what the save writes, where the caller chooses it
    SaveFunction save;
};

void PrintTo(const SaveCase &c, std::ostream *os)
{
    *os << c.name;
}

bool writeAtomically(const QString &path, qint64 size, const std::string &)
{
    return WriteFileAtomically(path, QByteArray(qsizetype(size), 'n'));
}

bool writeSettings(const QString &path, qint64, const std::string &)
{
    TSetIni settings = DefaultSettings(QStringLiteral("/music/"));
    settings.Song_DownType = QStringLiteral("mp3");
    return WriteSettings(path, settings);
}

bool saveTaskList(const QString &path, qint64, const std::string &)
{
    TaskListModel list;
    TaskRow row;
    row.caption = QStringLiteral("晴天.mp3");
    row.sub[kSubAddress] = QStringLiteral("http://127.0.0.1/a.mp3");
    list.append(row);
    return SaveTaskList(list, path);
}

bool fetchLyrics(const QString &path, qint64 size, const std::string &server)
{
    return FetchLyricsFile(QString::fromStdString(server) + QStringLiteral("/lyrics?size=%1").arg(size), path,
                           5000);
}

class FullDiskTest : public testing::TestWithParam<SaveCase>
{
protected:
    void SetUp() override
    {
        if (!m_fs.mounted())
            GTEST_SKIP() << m_fs.skipReason().toStdString();
        m_server.server().Get("/lyrics", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(std::string(std::stoul(req.get_param_value("size")), 'l'), "text/plain");
        });
        ASSERT_TRUE(m_server.start());
    }

    SmallFileSystem m_fs;
    TestHttpServer m_server;
};

TEST_P(FullDiskTest, SaveFailsAndKeepsTheOldFile)
{
    const SaveCase &c = GetParam();
    const QString target = m_fs.filePath(QStringLiteral("target"));
    ASSERT_TRUE(WriteBytes(target, kOldFile));
    ASSERT_TRUE(m_fs.fill(c.leaveFree)) << "free: " << m_fs.freeBytes();
    const QStringList before = m_fs.entries();

    {
        WarningLog log;
        EXPECT_FALSE(c.save(target, c.size, m_server.base()));
        EXPECT_TRUE(WarningLog::contains(c.category, target)) << WarningLog::all().toStdString();
    }
    EXPECT_EQ(ReadBytes(target), kOldFile);
    EXPECT_EQ(m_fs.entries(), before);

    // With room again the same save goes through: it failed for want of space alone.
    ASSERT_TRUE(QFile::remove(m_fs.fillerPath()));
    EXPECT_TRUE(c.save(target, c.size, m_server.base()));
    EXPECT_NE(ReadBytes(target), kOldFile);
    EXPECT_EQ(m_fs.entries(), QStringList{QStringLiteral("target")});
}

// Sizes under 16 KiB are those a buffered writer keeps in memory until it is closed.
INSTANTIATE_TEST_SUITE_P(
    Saves, FullDiskTest,
    testing::Values(SaveCase{"AtomicSmall", "sorvane.files", 0, 100, writeAtomically},
                    SaveCase{"AtomicJustOverTheRoom", "sorvane.files", 8192, 12000, writeAtomically},
                    SaveCase{"AtomicOverTheBuffer", "sorvane.files", 24576, 40000, writeAtomically},
                    SaveCase{"Settings", "sorvane.settings", 0, 0, writeSettings},
                    SaveCase{"TaskList", "sorvane.download", 0, 0, saveTaskList},
                    SaveCase{"LyricsSmall", "sorvane.lyrics", 0, 100, fetchLyrics},
                    SaveCase{"LyricsJustOverTheRoom", "sorvane.lyrics", 8192, 12000, fetchLyrics},
                    SaveCase{"LyricsOverTheBuffer", "sorvane.lyrics", 24576, 28000, fetchLyrics}),
    [](const testing::TestParamInfo<SaveCase> &info) { return std::string(info.param.name); });

} // namespace
