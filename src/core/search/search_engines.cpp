/*
 * Builds the three engines' query templates from the configured hosts, fills a template with an
 * encoded key and a page value, and keeps the paging state. Start records the engine and the
 * trimmed key, while Next and Previous move the page by the engine's PageStep. Each goes through
 * turn, which stores the page and fills the template for the song type given at that moment.
 */
#include "core/search/search_engines.h"

#include "core/util/encoding.h"
#include "core/util/text_utils.h"

namespace sorvane {

namespace {

// pathAndQuery holds "%1" where the engine's song type value goes.
TDownServer engineOn(const QString &host, const QString &serverName, const QString &pathAndQuery,
                     const QStringList &typeValues /* all, mp3, rm, wma */)
{
    // typeValues is indexed 0 to 3 and needs four entries, ordered all, mp3, rm, wma, while
    // TDownServer lists All, Wma, Rm, Mp3. For Baidu, AllUrl gets lm=-1, Mp3Url lm=0, RmUrl lm=1
    // and WmaUrl lm=2.
    const QString base = QStringLiteral("http://") + host + pathAndQuery;
    return TDownServer{base.arg(typeValues[0]), base.arg(typeValues[3]), base.arg(typeValues[2]),
                       base.arg(typeValues[1]), serverName};
}

} // namespace

QList<TDownServer> InitSearchEngines(const TSiteHosts &hosts)
{
    const QStringList mimeTypes = {QStringLiteral("all"), QStringLiteral("mp3"), QStringLiteral("rm"),
                                   QStringLiteral("wma")};
    return {
        engineOn(hosts.Host_Yisou, engine::kYisou,
                 QStringLiteral("/search.html?pid=yisou&p={key}&mimetype=%1&b={page}"), mimeTypes),
        engineOn(hosts.Host_Baidu, engine::kBaidu,
                 QStringLiteral("/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word={key}&lm=%1&pn={page}"),
                 {QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}),
        engineOn(hosts.Host_Tom, engine::kTom,
                 QStringLiteral("/searchmp3.php?word={key}&mimetype=%1&items={page}"), mimeTypes),
    };
}

const TDownServer &EngineFor(const QList<TDownServer> &engines, const QString &serverName)
{
    for (const TDownServer &e : engines) {
        if (e.ServerName == serverName)
            return e;
    }
    // engines must not be empty; with InitSearchEngines this fallback is Yisou.
    return engines.front();
}

QString EncodeSearchKey(const QString &key)
{
    // The same bytes the lyrics request uses: letters and digits, "+" for blanks, "%XX" else.
    return QString::fromLatin1(PercentEncodeGb18030(key));
}

QString SelectTemplate(const TDownServer &engine, const QString &songType)
{
    if (songType == QLatin1String("mp3"))
        return engine.Mp3Url;
    if (songType == QLatin1String("wma"))
        return engine.WmaUrl;
    if (songType == QLatin1String("rm"))
        return engine.RmUrl;
    return engine.AllUrl;
}

QString QueryAddress(const QString &urlTemplate, const QString &key, qint64 page)
{
    // Example: key "a b" and page 21 put "a+b" for {key} and "21" for {page}.
    QString address = ReplaceFirst(urlTemplate, QStringLiteral("{key}"), EncodeSearchKey(key));
    return ReplaceFirst(address, QStringLiteral("{page}"), QString::number(page));
}

int PageStep(const QString &serverName)
{
    if (serverName == engine::kBaidu)
        return 30;
    if (serverName == engine::kYisou)
        return 20;
    if (serverName == engine::kTom)
        return 1;
    return 0;
}

std::optional<QString> SearchState::Start(const TDownServer &engine, const QString &key,
                                          const QString &songType, qint64 page)
{
    const QString trimmed = TrimText(key);
    if (trimmed.isEmpty())
        return std::nullopt;
    m_key = trimmed;
    m_engine = engine;
    return turn(page, songType);
}

std::optional<QString> SearchState::Next(const QString &songType)
{
    const int step = PageStep(m_engine.ServerName);
    if (step == 0)
        return std::nullopt;
    return turn(m_page + step, songType);
}

std::optional<QString> SearchState::Previous(const QString &songType)
{
    const int step = PageStep(m_engine.ServerName);
    if (step == 0)
        return std::nullopt;
    // The page never goes below 0: Baidu at page 20 goes back to 0, not -10.
    return turn(qMax<qint64>(0, m_page - step), songType);
}

std::optional<QString> SearchState::turn(qint64 page, const QString &songType)
{
    // The page is stored before the address is built, so Page() reports the turn just made.
    m_page = page;
    return QueryAddress(SelectTemplate(m_engine, songType), m_key, page);
}

} // namespace sorvane
