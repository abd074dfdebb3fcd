/*
 * Serves the lyrics HTTP routes. install() registers handlers on the httplib server that capture
 * this, so the service must outlive the server's listening. answerPage() matches each requested
 * name against the library and sends the unmatched names to the upstream in one batch. download()
 * chooses the source of an id by its form and re-encodes the bytes into the configured encoding.
 * Each failure becomes an ErrorPage with a status and a Chinese message.
 */
#include "lyrics_service.h"

#include "core/util/encoding.h"
#include "core/util/text_utils.h"
#include "form_values.h"
#include "service_pages.h"
#include "upstream_lyrics.h"

namespace sorvane::lyricsd {

namespace {

const char kHtml[] = "text/html; charset=utf-8";

// toStdString yields UTF-8, which matches the charset named in kHtml.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

void plainError(httplib::Response &res, int status, const QString &message)
{
    res.status = status;
    res.set_content(utf8(ErrorPage(status, message)), kHtml);
}

// Accepts 1 to 64 lowercase hex digits only, so "00FF" or an empty id fails here. Whether the id
// names an indexed file is left to the library.
bool isId(const std::string &id)
{
    if (id.empty() || id.size() > 64)
        return false;
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

LyricsService::LyricsService(LyricsLibrary &library, LyricsServiceOptions options)
    : m_library(library), m_options(options)
{}

QStringList LyricsService::requestedNames(const QByteArray &value)
{
    QStringList names;
    // The raw form bytes are decoded from GB18030 first, then split on "||". For example,
    // "a.mp3||b.mp3" gives two names.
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
    // Turns a page maker that takes no arguments into a handler that ignores the request.
    const auto page = [](QString (*make)()) {
        return [make](const httplib::Request &, httplib::Response &res) {
            res.set_content(utf8(make()), kHtml);
        };
    };
    server.Get("/", page(&StartPage));
    server.Get("/index2.htm", page(&StartPage));
    // The raw patterns end in "/?", so the help and version pages answer with or without a
    // trailing slash.
    server.Get(R"(/Qavot/help/?)", page(&HelpPage));
    server.Get(R"(/Qavot/beta/?)", page(&VersionPage));
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        // Fills the body only when none was set, so plainError pages keep their own message and an
        // unrouted path gets the not-found page.
        if (res.body.empty())
            res.set_content(utf8(ErrorPage(res.status, QStringLiteral("找不到这个页面."))), kHtml);
    });
    // Any exception thrown from a handler becomes a 500 page.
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
    // The limit is checked after splitting, so 201 names are rejected with 400 before any lookup.
    if (names.size() > kMaxNames)
        return plainError(res, 400, QStringLiteral("一次请求的歌曲太多 (最多 %1 首).").arg(kMaxNames));
    std::vector<AnswerRow> rows;
    rows.reserve(size_t(names.size()));
    // unmatched and unmatchedRows run in parallel: with names A, B, C and only B unmatched, they
    // hold [B] and [1], so upstream answers map back to their rows.
    QStringList unmatched;
    std::vector<size_t> unmatchedRows;
    for (const QString &name : names) {
        const QString id = m_library.match(name);
        if (id.isEmpty()) {
            unmatched.append(name);
            unmatchedRows.push_back(rows.size());
        }
        // Every name gets a row, matched or not, so the page lists names in request order.
        rows.push_back({name, id, id.isEmpty() ? QString() : m_library.displayName(id)});
    }
    if (m_options.upstream && !unmatched.isEmpty()) {
        const auto found = m_options.upstream->lookUp(unmatched);
        // Relies on found being in the order of unmatched; an empty answer leaves the row without
        // an id.
        for (size_t i = 0; i < found.size(); ++i) {
            if (!found[i])
                continue;
            AnswerRow &row = rows[unmatchedRows[i]];
            row.id = found[i]->id;
            row.found = found[i]->shownName + (found[i]->synced ? QStringLiteral(" (LRCLIB)")
                                                                : QStringLiteral(" (LRCLIB, 无时间标签)"));
        }
    }
    res.set_content(utf8(AnswerPage(rows)), kHtml);
}

void LyricsService::download(const httplib::Request &req, httplib::Response &res)
{
    // An absent lrcid becomes an empty id, which isId rejects with 400.
    const std::string id = FormValue(req.target, "lrcid").value_or(QByteArray()).toStdString();
    const QString text = QString::fromStdString(id);
    std::optional<QByteArray> bytes;
    if (UpstreamLyrics::IsId(text)) {
        // An upstream-style id with no upstream configured leaves bytes empty and ends in 404
        // rather than 400.
        if (m_options.upstream) {
            if (const std::optional<QString> lyrics = m_options.upstream->lyrics(text))
                bytes = EncodeLrc(*lyrics, m_options.encoding);
        }
    } else if (isId(id)) {
        // The library's files are whatever their editors wrote; they go out in one encoding.
        if (const std::optional<QByteArray> stored = m_library.file(text))
            bytes = ConvertLrcBytes(*stored, m_options.encoding);
    } else {
        return plainError(res, 400, QStringLiteral("歌词编号无效."));
    }
    if (!bytes)
        return plainError(res, 404, QStringLiteral("没有这个编号的歌词."));
    res.set_content(bytes->toStdString(), "application/octet-stream");
}

} // namespace sorvane::lyricsd
