#include "lyrics_service.h"

#include "core/util/encoding.h"
#include "core/util/text_utils.h"
#include "form_values.h"
#include "service_pages.h"

namespace sorvane::lyricsd {

namespace {

const char kHtml[] = "text/html; charset=utf-8";

std::string utf8(const QString &text)
{
    return text.toStdString();
}

void plainError(httplib::Response &res, int status, const QString &message)
{
    res.status = status;
    res.set_content(utf8(ErrorPage(status, message)), kHtml);
}

bool isId(const std::string &id)
{
    if (id.empty() || id.size() > 64)
        return false;
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

LyricsService::LyricsService(LyricsLibrary &library) : m_library(library) {}

QStringList LyricsService::requestedNames(const QByteArray &value)
{
    QStringList names;
    SplitText(DecodeGb18030(value), QStringLiteral("||"), names);
    return names;
}

void LyricsService::install(httplib::Server &server)
{
    // Pages and lyrics are small: without this, a kept-alive connection waits on the
    // peer's delayed acknowledgement for every answer.
    server.set_tcp_nodelay(true);
    server.Get("/LrcPP.asp",
               [this](const httplib::Request &req, httplib::Response &res) { answerPage(req, res); });
    server.Get("/Down.asp",
               [this](const httplib::Request &req, httplib::Response &res) { download(req, res); });
    const auto page = [](QString (*make)()) {
        return [make](const httplib::Request &, httplib::Response &res) {
            res.set_content(utf8(make()), kHtml);
        };
    };
    server.Get("/", page(&StartPage));
    server.Get("/index2.htm", page(&StartPage));
    server.Get(R"(/Qavot/help/?)", page(&HelpPage));
    server.Get(R"(/Qavot/beta/?)", page(&VersionPage));
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty())
            res.set_content(utf8(ErrorPage(res.status, QStringLiteral("找不到这个页面."))), kHtml);
    });
    server.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        res.status = 500;
        res.set_content(utf8(ErrorPage(500, QStringLiteral("服务器内部错误."))), kHtml);
    });
}

void LyricsService::answerPage(const httplib::Request &req, httplib::Response &res)
{
    const std::optional<QByteArray> key = FormValue(req.target, "lrckey");
    if (!key)
        return plainError(res, 400, QStringLiteral("请求缺少 lrckey 参数."));
    const QStringList names = requestedNames(*key);
    if (names.size() > kMaxNames)
        return plainError(res, 400, QStringLiteral("一次请求的歌曲太多 (最多 %1 首).").arg(kMaxNames));
    std::vector<AnswerRow> rows;
    rows.reserve(size_t(names.size()));
    for (const QString &name : names) {
        const QString id = m_library.match(name);
        rows.push_back({name, id, id.isEmpty() ? QString() : m_library.displayName(id)});
    }
    res.set_content(utf8(AnswerPage(rows)), kHtml);
}

void LyricsService::download(const httplib::Request &req, httplib::Response &res)
{
    const std::string id = FormValue(req.target, "lrcid").value_or(QByteArray()).toStdString();
    if (!isId(id))
        return plainError(res, 400, QStringLiteral("歌词编号无效."));
    const std::optional<QByteArray> bytes = m_library.file(QString::fromStdString(id));
    if (!bytes)
        return plainError(res, 404, QStringLiteral("没有这个编号的歌词."));
    res.set_content(bytes->toStdString(), "application/octet-stream");
}

} // namespace sorvane::lyricsd
