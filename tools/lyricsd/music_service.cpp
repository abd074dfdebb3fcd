/*
 * Serves the song search pages and the library's files over httplib. install registers one handler
 * per engine path and one for /music/<id>.<type>. searchPage reads the engine's own query
 * parameters into a SearchPage, asks MusicLibrary::search for one page of results and sends the
 * rendered page encoded as GB18030. file looks up the id through MusicLibrary::open, resolves the
 * Range header with requestedRange and streams the chosen bytes from the open MusicFile. The
 * library is held by reference and must outlive the service.
 */
#include "music_service.h"

#include "core/util/encoding.h"
#include "form_values.h"
#include "service_pages.h"

#include <algorithm>
#include <variant>

namespace sorvane::lyricsd {

namespace {

// Longest key formText keeps; longer input is cut to its first 256 characters.
constexpr qsizetype kMaxKeyLength = 256;
// Caps page positions. Tom's items is limited to it directly, while formCount allows up to
// kMaxPage * 30 because Baidu's pn counts results at 30 per page.
constexpr qint64 kMaxPage = 1'000'000;
// The most bytes read from the file in one content provider call.
constexpr size_t kChunk = 64 * 1024;

void errorPage(httplib::Response &res, int status, const QString &message)
{
    // Error pages are UTF-8 while search pages are GBK, so the charset set here matches
    // ErrorPage's own meta tag.
    res.status = status;
    res.set_content(ErrorPage(status, message).toStdString(), "text/html; charset=utf-8");
}

QString formText(const httplib::Request &req, const char *name)
{
    // A missing parameter decodes as an empty string. Decoding from GB18030 happens before
    // truncation, so the limit counts characters, not bytes.
    return DecodeGb18030(FormValue(req.target, name).value_or(QByteArray())).left(kMaxKeyLength);
}

// A 1-based count from the query; anything else (missing, 0, negative, not a number) is 1.
qint64 formCount(const httplib::Request &req, const char *name)
{
    bool ok = false;
    // Surrounding spaces are trimmed, so " 5 " gives 5. "0" and "-3" are clamped up to 1, and
    // "abc" fails to parse and gives 1.
    const qint64 n = FormValue(req.target, name).value_or(QByteArray()).trimmed().toLongLong(&ok);
    return ok ? std::clamp<qint64>(n, 1, kMaxPage * 30) : 1;
}

QString baiduType(const httplib::Request &req)
{
    // Reverses typeParam's SearchEngine::Baidu codes; "-1", a missing lm or any other value means
    // all.
    const QByteArray lm = FormValue(req.target, "lm").value_or(QByteArray()).trimmed();
    if (lm == "0")
        return QStringLiteral("mp3");
    if (lm == "1")
        return QStringLiteral("rm");
    if (lm == "2")
        return QStringLiteral("wma");
    return QStringLiteral("all");
}

// A type the library knows, else all: the value goes back into the page's links.
QString mimeType(const httplib::Request &req)
{
    // Case is folded first, so "MP3" finds mp3. An empty or unknown type becomes "all", which
    // MusicQuery treats as every type.
    const QString type = formText(req, "mimetype").trimmed().toLower();
    return MusicLibrary::isMusicType(type) ? type : QStringLiteral("all");
}

// Where absolute file addresses start: the Host the client asked for when it is a plain
// host[:port], else the address the request came in on.
QString origin(const httplib::Request &req)
{
    const std::string host = req.get_header_value("Host");
    // Only letters, digits, '.', '-', ':' and brackets are allowed, up to 255 characters. Any
    // other Host, or none at all, falls back to the local socket address.
    const bool plain =
        !host.empty() && host.size() <= 255 && std::all_of(host.begin(), host.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                   c == '-' || c == ':' || c == '[' || c == ']';
        });
    if (plain)
        return QStringLiteral("http://") + QString::fromStdString(host);
    QString address = QString::fromStdString(req.local_addr);
    if (address.contains(QLatin1Char(':')))
        address = QLatin1Char('[') + address + QLatin1Char(']');
    return QStringLiteral("http://%1:%2").arg(address, QString::number(req.local_port));
}

const char *contentType(const QString &type)
{
    static const std::pair<const char *, const char *> types[] = {
        {"mp3", "audio/mpeg"}, {"wma", "audio/x-ms-wma"}, {"rm", "application/vnd.rn-realmedia"},
        {"ogg", "audio/ogg"},  {"flac", "audio/flac"},    {"m4a", "audio/mp4"},
        {"wav", "audio/wav"}};
    for (const auto &[suffix, mime] : types) {
        if (type == QLatin1String(suffix))
            return mime;
    }
    return "application/octet-stream";
}

struct WholeFile
{};
struct Unsatisfiable
{};
struct ByteRange
{
    qint64 first;
    qint64 last;
};

// One "bytes=" range of a file of `total` bytes. Several ranges, or a form not understood,
// get the whole file, as a server may always answer.
std::variant<WholeFile, Unsatisfiable, ByteRange> requestedRange(const std::string &header, qint64 total)
{
    QByteArray value = QByteArray::fromStdString(header).trimmed();
    // The prefix is tested on a lower-cased copy, so "BYTES=" is accepted; mid(6) then drops the
    // six characters of "bytes=".
    if (!value.toLower().startsWith("bytes="))
        return WholeFile{};
    value = value.mid(6).trimmed();
    const qsizetype dash = value.indexOf('-');
    if (dash < 0 || value.contains(','))
        return WholeFile{};
    bool firstOk = false;
    bool lastOk = false;
    const qint64 first = value.left(dash).trimmed().toLongLong(&firstOk);
    const QByteArray lastText = value.mid(dash + 1).trimmed();
    const qint64 last = lastText.toLongLong(&lastOk);
    // A suffix range counts from the end. For total 1000, "bytes=-200" gives 800-999 and
    // "bytes=-2000" is cut to 0-999. "-0", or any suffix on an empty file, is unsatisfiable.
    if (dash == 0) {
        if (!lastOk || last < 0)
            return WholeFile{};
        if (last == 0 || total == 0)
            return Unsatisfiable{};
        return ByteRange{std::max<qint64>(total - last, 0), total - 1};
    }
    // A reversed range such as 5-2, or a bound that does not parse, gets the whole file. A start
    // at or past the end is unsatisfiable. An open or overlong end is cut to the last byte, so
    // 900-5000 of a 1000-byte file gives 900-999.
    if (!firstOk || first < 0 || (!lastText.isEmpty() && (!lastOk || last < first)))
        return WholeFile{};
    if (first >= total)
        return Unsatisfiable{};
    return ByteRange{first, lastText.isEmpty() ? total - 1 : std::min(last, total - 1)};
}

} // namespace

MusicService::MusicService(const MusicLibrary &library) : m_library(library) {}

void MusicService::install(httplib::Server &server)
{
    // This httplib applies a request's Range to whatever a handler answers, error pages
    // included, and neither clamps a range to the file nor refuses one past its end. File
    // requests answer their Range themselves; the Request is httplib's own non-const
    // object, handed out const.
    server.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        // rfind at position 0 tests for the /music/ prefix; all other paths keep httplib's own
        // range handling.
        if (req.path.rfind("/music/", 0) == 0)
            const_cast<httplib::Request &>(req).ranges.clear();
        // Unhandled lets routing go on to the registered handlers.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Each handler captures this, so the service must stay alive for as long as the server can
    // call them.
    const auto engine = [this](SearchEngine e) {
        return [this, e](const httplib::Request &req, httplib::Response &res) { searchPage(e, req, res); };
    };
    server.Get("/m", engine(SearchEngine::Baidu));
    server.Get("/search.html", engine(SearchEngine::Yisou));
    server.Get("/searchmp3.php", engine(SearchEngine::Tom));
    // The id is 16 lower-case hex digits and the extension 1 to 8 lower-case letters or digits;
    // file reads them as matches 1 and 2.
    server.Get(R"(/music/([0-9a-f]{16})\.([a-z0-9]{1,8}))",
               [this](const httplib::Request &req, httplib::Response &res) { file(req, res); });
}

void MusicService::searchPage(SearchEngine engine, const httplib::Request &req, httplib::Response &res)
{
    SearchPage page;
    page.engine = engine;
    page.origin = origin(req);
    const qsizetype pageSize = SearchPageSize(engine);
    switch (engine) {
    case SearchEngine::Baidu:
        page.query = {formText(req, "word"), baiduType(req), MusicField::Any};
        // pn is the 1-based index of the first result, so pn 31 gives first 30.
        page.first = formCount(req, "pn") - 1;
        break;
    case SearchEngine::Yisou: {
        const QString field = formText(req, "t");
        page.query = {formText(req, "p"), mimeType(req),
                      field == QLatin1String("album")    ? MusicField::Album
                      : field == QLatin1String("singer") ? MusicField::Artist
                                                         : MusicField::Any};
        page.first = formCount(req, "b") - 1;
        break;
    }
    case SearchEngine::Tom: {
        // The artist and album links of a result page, and the pages that follow them.
        const QString by = formText(req, "by");
        // A singer or special parameter takes precedence over word and by; otherwise by chooses
        // album, artist or any field.
        if (FormValue(req.target, "singer"))
            page.query = {formText(req, "singer"), mimeType(req), MusicField::Artist};
        else if (FormValue(req.target, "special"))
            page.query = {formText(req, "special"), mimeType(req), MusicField::Album};
        else
            page.query = {formText(req, "word"), mimeType(req),
                          by == QLatin1String("album")    ? MusicField::Album
                          : by == QLatin1String("artist") ? MusicField::Artist
                                                          : MusicField::Any};
        // items is a 1-based page number, capped at kMaxPage before multiplying: items 3 at 20 per
        // page gives first 40.
        page.first = std::min<qint64>(formCount(req, "items"), kMaxPage) * pageSize - pageSize;
        break;
    }
    }
    page.results = m_library.search(page.query, page.first, pageSize);
    res.set_content(EncodeGb18030(MusicSearchPage(page)).toStdString(), "text/html; charset=gbk");
}

void MusicService::file(const httplib::Request &req, httplib::Response &res)
{
    const QString id = QString::fromStdString(req.matches[1].str());
    const QString type = QString::fromStdString(req.matches[2].str());
    const std::shared_ptr<MusicFile> f = m_library.open(id);
    // A known id requested with another extension, such as an mp3 asked for as .wma, is refused
    // the same way.
    if (!f || f->song().type != type)
        return errorPage(res, 404, QStringLiteral("没有这首歌曲."));
    const qint64 total = f->size();
    res.set_header("Accept-Ranges", "bytes");
    qint64 first = 0;
    qint64 length = total;
    const auto range = requestedRange(req.get_header_value("Range"), total);
    if (std::holds_alternative<Unsatisfiable>(range)) {
        res.set_header("Content-Range", "bytes */" + std::to_string(total));
        return errorPage(res, 416, QStringLiteral("请求的范围超出了文件的长度."));
    }
    if (const auto *r = std::get_if<ByteRange>(&range)) {
        first = r->first;
        length = r->last - r->first + 1;
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(r->first) + "-" + std::to_string(r->last) +
                                            "/" + std::to_string(total));
    }
    // Only a whole-file answer for an empty file reaches this point, since every ByteRange has
    // last at or above first.
    if (length == 0)
        return res.set_content(std::string(), contentType(type));
    // Streamed from the open file in pieces: a song is never held whole in memory.
    auto buffer = std::make_shared<std::vector<char>>(kChunk);
    res.set_content_provider(size_t(length), contentType(type),
                             [f, first, buffer](size_t offset, size_t want, httplib::DataSink &sink) {
                                 // offset counts from the start of the answer, not the file, so
                                 // first is added. Each read asks for at most kChunk bytes.
                                 const qint64 n = f->read(first + qint64(offset), buffer->data(),
                                                          qint64(std::min(want, buffer->size())));
                                 // A file cut short since it was opened ends the answer early.
                                 if (n <= 0)
                                     return false;
                                 return sink.write(buffer->data(), size_t(n));
                             });
}

} // namespace sorvane::lyricsd
