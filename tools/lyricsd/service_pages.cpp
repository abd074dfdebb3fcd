/*
 * Builds the service's plain HTML pages: an answer page listing lyric matches, fixed start, help
 * and version pages, and error pages. Each one goes through page, which wraps the body with the
 * shared style and a UTF-8 charset declaration and escapes the title.
 */
#include "service_pages.h"

namespace sorvane::lyricsd {

namespace {

const QString kStyle = QStringLiteral(R"(<style>
body { font-family: "Noto Sans CJK SC", "WenQuanYi Micro Hei", sans-serif; font-size: 13px; color: #1d2b36;
       background: #f4f7fa; margin: 0; padding: 14px 18px; }
h1 { font-size: 17px; color: #1f4e79; margin: 0 0 10px; }
h2 { font-size: 14px; color: #1f4e79; margin: 16px 0 6px; }
table { border-collapse: collapse; width: 100%; background: #fff; }
th, td { border: 1px solid #c9d6e3; padding: 4px 8px; text-align: left; }
th { background: #e4ecf4; font-weight: normal; color: #44586b; }
td.state { width: 90px; text-align: center; }
.found { color: #2a7d4f; } .missing { color: #9a6b00; }
.note { color: #5b6d7e; margin-top: 10px; }
ol li, ul li { margin: 4px 0; }
</style>)");

QString page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
           HtmlEscape(title) + QStringLiteral("</title>") + kStyle + QStringLiteral("</head><body>\n") +
           body + QStringLiteral("\n</body></html>\n");
}

} // namespace

QString HtmlEscape(const QString &text)
{
    // Qt's toHtmlEscaped replaces <, >, & and double quotes, so the result can go into element
    // text and double-quoted attribute values.
    return text.toHtmlEscaped();
}

QString AnswerPage(const std::vector<AnswerRow> &rows)
{
    int found = 0;
    // A row counts as found when its id is non-empty, and only then is its found text shown.
    for (const AnswerRow &r : rows)
        found += r.id.isEmpty() ? 0 : 1;
    QString body;
    body += QStringLiteral("<div id=\"okhtml\"><h1>歌词配对结果</h1><p>共 %1 首歌曲, 找到 %2 首的歌词. "
                           "点击\"开始配对\"把歌词保存到歌曲旁边.</p></div>\n")
                .arg(rows.size())
                .arg(found);
    body += QStringLiteral("<table><tr><th>#</th><th>歌曲文件</th><th>找到的歌词</th><th>状态</th></tr>\n");
    QString list = QStringLiteral("qavot://");
    for (size_t i = 0; i < rows.size(); ++i) {
        const AnswerRow &r = rows[i];
        const QString foundCell = r.id.isEmpty() ? QStringLiteral("<span class=\"missing\">未找到</span>")
                                                 : QStringLiteral("<span class=\"found\">") +
                                                       HtmlEscape(r.found) + QStringLiteral("</span>");
        // The # column is 1-based, but the state cell's reitem id uses the 0-based row index: the
        // first row is #1 with id reitem0.
        body += QStringLiteral(
                    "<tr><td>%1</td><td>%2</td><td>%3</td><td class=\"state\" id=\"reitem%4\">%5</td></tr>\n")
                    .arg(i + 1)
                    .arg(HtmlEscape(r.requested), foundCell)
                    .arg(i)
                    .arg(r.id.isEmpty() ? QStringLiteral("-") : QStringLiteral("待保存"));
        list += r.id + QLatin1Char('|');
    }
    body += QStringLiteral("</table>\n");
    // Ids are hex digits only, so the address needs no escaping.
    body += QStringLiteral("<script>window.location.href = \"") + list + QStringLiteral("\";</script>");
    return page(QStringLiteral("歌词配对结果"), body);
}

QString StartPage()
{
    return page(QStringLiteral("Sorvane 歌词下载"), QStringLiteral(R"(
<h1>Sorvane 歌词下载</h1>
<p>为电脑里的歌曲配上 LRC 同步歌词: 歌词保存为与歌曲同名的 .lrc 文件, 放在歌曲旁边, 播放器会自动显示.</p>
<h2>怎样使用</h2>
<ol>
<li>点击右上角的 <b>选择文件</b> (或按 Ctrl+O), 在同一个文件夹里选择歌曲, 一次最多 50 首.</li>
<li>稍等片刻, 这里会列出每首歌曲找到的歌词.</li>
<li>点击 <b>开始配对</b> (或按 Ctrl+P), 歌词就保存到歌曲旁边了. 每一行会显示结果: √ 表示已保存, 暂无 表示没有找到歌词.</li>
<li>如果某一行下载失败, 点击该行的 <b>手动</b> 再试一次.</li>
</ol>
<h2>小提示</h2>
<ul>
<li>歌曲文件名写成 "歌手 - 歌名" 或 "歌名 - 歌手" 最容易找到歌词.</li>
<li>歌词已存在时怎么办, 可以在菜单 设置 → 如果歌词已存在 里选择.</li>
<li>按 Esc 回到主界面.</li>
</ul>
)"));
}

QString HelpPage()
{
    return page(QStringLiteral("Sorvane 在线帮助"), QStringLiteral(R"(
<h1>Sorvane 在线帮助</h1>
<h2>歌词下载</h2>
<p>在主界面点击 "歌词下载", 选择同一个文件夹里的歌曲 (最多 50 首), 然后点击 "开始配对". 歌词以 .lrc 文件保存在歌曲旁边.</p>
<p>菜单 设置 → 如果歌词已存在: "自动覆盖文件" 直接覆盖, "手动覆盖文件" 每次询问, "取消当前文件" 保留原来的歌词.</p>
<h2>歌曲下载</h2>
<p>在主界面点击 "歌曲下载", 输入关键字搜索歌曲, 双击结果添加下载任务. 任务可以暂停, 继续和重新下载, 失败的任务会自动重试.</p>
<h2>快捷键</h2>
<ul>
<li>Esc: 回到主界面; Ctrl+O: 选择文件; Ctrl+P: 配对歌词</li>
<li>F1: 在线帮助; F2: 关于; F5: 检查新版本 (在下载列表里是 开始)</li>
</ul>
)"));
}

QString VersionPage()
{
    return page(QStringLiteral("Sorvane 版本"), QStringLiteral(R"(
<h1>Sorvane 版本</h1>
<p>当前版本: Sorvane2005 Beta 11.20</p>
<p>您使用的已经是最新版本.</p>
)"));
}

QString ErrorPage(int status, const QString &message)
{
    // The status appears in both the title and the heading; only the message is escaped, since it
    // is the one free text.
    return page(QStringLiteral("错误 %1").arg(status), QStringLiteral("<h1>错误 %1</h1><p>").arg(status) +
                                                           HtmlEscape(message) + QStringLiteral("</p>"));
}

} // namespace sorvane::lyricsd
