/*
 * Pins the exact VBScript page HandOffPageText builds for each manager kind, in both single and
 * list form. It also checks that no value, however hostile, can carry a string literal onto
 * another line. SaveHandOffPage must write GB18030 bytes over an earlier file and leave nothing
 * else beside it, and must fail with a reason in a missing folder. Page, Single and List build the
 * expected frame and requests. The frame's error branch has the same wording ManagerMissingMessage
 * returns, with vbCrLf where the message has a newline.
 */
#include "core/handoff/handoff_page.h"
#include "core/util/encoding.h"

#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

// The frame around a body, with the manager's names in it.
QString Page(const char *progId, const char *displayName, const QString &body)
{
    // The frame creates the object from progId; if that fails it shows the not-installed message,
    // otherwise it runs body. It closes with end if, </script> and a blank line. Each body line
    // must end in CRLF itself.
    return QStringLiteral("<script language=\"VBScript\">\r\n"
                          "On Error Resume Next\r\n"
                          "set JetCarCatch=CreateObject(\"%1\")\r\n"
                          "if err<>0 then\r\n"
                          "\tMsgBox(\"%2 not properly installed!\"+ vbCrLf+\"Please install %2 again\")\r\n"
                          "else\r\n")
               .arg(QString::fromUtf8(progId), QString::fromUtf8(displayName)) +
           body + QStringLiteral("end if\r\n</script>\r\n\r\n");
}

// A single request uses the maker referrer, matching Referer_Maker in the menu test's settings.
HandOffRequest Single(ManagerKind kind, const QString &url, const QString &name)
{
    HandOffRequest r;
    r.kind = kind;
    r.url = url;
    r.name = name;
    r.referrer = QStringLiteral("http://maker.example/");
    return r;
}

// A list request takes its referrer from listReferrer, the partner address that goes into
// params(0).
HandOffRequest List(ManagerKind kind, QStringList urls, QStringList names)
{
    HandOffRequest r;
    r.kind = kind;
    r.list = true;
    r.urls = std::move(urls);
    r.names = std::move(names);
    r.listReferrer = QStringLiteral("http://partner.example/Dravik/");
    return r;
}

struct PageCase
{
    const char *what;
    HandOffRequest request;
    QString expected;
};

std::vector<PageCase> PageCases()
{
    const QString u = QStringLiteral("http://h/a.mp3");
    const QString n = QStringLiteral("a");
    const QString addUrl =
        QStringLiteral("\tcall JetCarCatch.AddUrl(\"http://h/a.mp3\", \"a\", \"http://maker.example/\")\r\n");
    // For n items the array is ReDim'd to n*2, with the list referrer in params(0). Item i's
    // address goes in i*2+1 and its name in i*2+2; with two items that fills indices 1 to 4.
    const QString pairs = QStringLiteral("ReDim params(2*2)\r\n"
                                         "params(0)=\"http://partner.example/Dravik/\"\r\n"
                                         "params(0*2+1)=\"http://h/1.mp3\"\r\n"
                                         "params(0*2+2)=\"one\"\r\n"
                                         "params(1*2+1)=\"http://h/2.mp3\"\r\n"
                                         "params(1*2+2)=\"two\"\r\n");
    const QStringList urls{QStringLiteral("http://h/1.mp3"), QStringLiteral("http://h/2.mp3")};
    const QStringList names{QStringLiteral("one"), QStringLiteral("two")};
    // FlashGet and NetAnts differ only in progId and display name. A single Thunder hand-over adds
    // a DownloadInfo string sent with SendUrl after AddUrl, and a Thunder list calls
    // AddAllUrl(params) instead of AddUrlList.
    return {
        {"single FlashGet", Single(ManagerKind::FlashGet, u, n),
         Page("JetCar.Netscape", "网际快车(FlashGet)", addUrl)},
        {"single NetAnts", Single(ManagerKind::NetAnts, u, n),
         Page("NetAnts.API", "网络蚂蚁(NetAnts)", addUrl)},
        {"single Thunder", Single(ManagerKind::Thunder, u, n),
         Page("Xunleibho.CatchRightClick.1", "迅雷(Thunder)",
              addUrl +
                  QStringLiteral(
                      "    DownloadInfo = \"#*01#*\" + \"http://h/a.mp3\" + \"#*02#*\" + "
                      "\"http://maker.example/\" + \"#*03#*\" + \"a\" + \"#*04#*thunder_backwnd#*05#*\"\r\n"
                      "\tretValue = JetCarCatch.SendUrl(DownloadInfo)\r\n"))},
        {"list FlashGet", List(ManagerKind::FlashGet, urls, names),
         Page("JetCar.Netscape", "网际快车(FlashGet)",
              pairs + QStringLiteral("    JetCarCatch.AddUrlList params\r\n"))},
        {"list NetAnts", List(ManagerKind::NetAnts, urls, names),
         Page("NetAnts.API", "网络蚂蚁(NetAnts)",
              pairs + QStringLiteral("    JetCarCatch.AddUrlList params\r\n"))},
        {"list Thunder", List(ManagerKind::Thunder, urls, names),
         Page("Xunleibho.CatchRightClick.1", "迅雷(Thunder)",
              pairs + QStringLiteral("retValue = JetCarCatch.AddAllUrl(params)\r\n"))},
        {"empty list", List(ManagerKind::FlashGet, {}, {}),
         Page("JetCar.Netscape", "网际快车(FlashGet)",
              QStringLiteral("ReDim params(0*2)\r\nparams(0)=\"http://partner.example/Dravik/\"\r\n"
                             "    JetCarCatch.AddUrlList params\r\n"))},
        // A quote is doubled inside the same literal; values stay untrimmed.
        {"quote",
         Single(ManagerKind::FlashGet, QStringLiteral(" http://h/a.mp3 "), QStringLiteral("say \"hi\"")),
         Page("JetCar.Netscape", "网际快车(FlashGet)",
              QStringLiteral("\tcall JetCarCatch.AddUrl(\" http://h/a.mp3 \", \"say \"\"hi\"\"\", "
                             "\"http://maker.example/\")\r\n"))},
        // A line break can never end the literal: the rest of the value stays a string.
        {"line break", List(ManagerKind::NetAnts, {u}, {QStringLiteral("a\r\nMsgBox(1)\n'\"")}),
         Page("NetAnts.API", "网络蚂蚁(NetAnts)",
              QStringLiteral("ReDim params(1*2)\r\nparams(0)=\"http://partner.example/Dravik/\"\r\n"
                             "params(0*2+1)=\"http://h/a.mp3\"\r\n"
                             "params(0*2+2)=\"a\" & vbCr & \"\" & vbLf & \"MsgBox(1)\" & vbLf & \"'\"\"\"\r\n"
                             "    JetCarCatch.AddUrlList params\r\n"))},
    };
}

} // namespace

TEST(HandOffPage, ExactTextForEachKindAndShape)
{
    for (const PageCase &c : PageCases())
        EXPECT_EQ(HandOffPageText(c.request).toStdString(), c.expected.toStdString()) << c.what;
}

TEST(HandOffPage, EveryLiteralLineStaysOneStatement)
{
    // Whatever a value holds, each line of the page has an even number of quotes, so no
    // literal runs on into the next line.
    const QString hostile = QStringLiteral("\"\r\n\"\r\"\n\n\r\"x");
    for (ManagerKind kind : {ManagerKind::FlashGet, ManagerKind::Thunder, ManagerKind::NetAnts}) {
        for (const HandOffRequest &r :
             {Single(kind, hostile, hostile), List(kind, {hostile, hostile}, {hostile, hostile})}) {
            // Both single and list shapes are checked for every kind, using the same value as both
            // address and name.
            const QString text = HandOffPageText(r);
            const QStringList lines = text.split(QStringLiteral("\r\n"));
            for (const QString &line : lines) {
                EXPECT_FALSE(line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')));
                EXPECT_EQ(line.count(QLatin1Char('"')) % 2, 0) << qPrintable(line);
            }
        }
    }
}

TEST(HandOffPage, SavedInGb18030ReplacingAnEarlierPage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kHandOffPageName);
    // A 100000-byte file already in place must be fully replaced. Exact equality below shows the
    // new page is not written over the old bytes in place.
    ASSERT_TRUE(test::WriteBytes(path, QByteArray(100000, 'x')));
    const HandOffRequest request =
        List(ManagerKind::Thunder, {QStringLiteral("http://h/歌.mp3")}, {QStringLiteral("歌曲")});
    QString error;
    ASSERT_TRUE(SaveHandOffPage(path, request, &error)) << qPrintable(error);
    const QByteArray bytes = test::ReadBytes(path);
    EXPECT_EQ(bytes, EncodeGb18030(HandOffPageText(request)));
    EXPECT_TRUE(bytes.contains("params(0*2+2)=\"\xB8\xE8\xC7\xFA\"\r\n")); // 歌曲 in GBK
    EXPECT_TRUE(bytes.endsWith("</script>\r\n\r\n"));
    // Hidden files are listed too, so no temporary or backup file may remain beside the page.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{kHandOffPageName});
}

TEST(HandOffPage, AFolderThatCannotBeWrittenFailsWithAReason)
{
    QTemporaryDir dir;
    // The subfolder does not exist and must not be created: saving fails with a non-empty reason
    // and leaves no file.
    const QString path = dir.filePath(QStringLiteral("missing/") + kHandOffPageName);
    QString error;
    EXPECT_FALSE(SaveHandOffPage(path, Single(ManagerKind::FlashGet, QStringLiteral("http://h/a"), QString()),
                                 &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(HandOffPage, MissingManagerMessageNamesItTwice)
{
    // The display name appears in both lines, which are joined by a single LF.
    EXPECT_EQ(ManagerMissingMessage(ManagerKind::Thunder),
              QStringLiteral("迅雷(Thunder) not properly installed!\nPlease install 迅雷(Thunder) again"));
}
