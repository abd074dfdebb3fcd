/*
 * Looks up lyrics for a batch of audio file names at an upstream JSON lyrics service over HTTP,
 * using `concurrency` worker threads that each own an HTTP client. lookUp answers what it can from
 * the cache, queues one Job per remaining distinct key and waits for the shared Batch until its
 * deadline. Workers pop jobs, run lookUpOne through an Asker bound to that deadline, store each
 * definite answer in the cache and report into the Batch. When the deadline passes first, the
 * batch is marked over, its queued jobs are dropped and the clients working on it are aborted.
 * lyrics later rebuilds LRC text from the cached entry named by an id.
 */
#include "upstream_lyrics.h"

#include "core/net/http_client.h"
#include "match_key.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <atomic>

#ifndef SORVANE_VERSION
#error "SORVANE_VERSION must be defined by the build"
#endif

namespace sorvane::lyricsd {

namespace {

Q_LOGGING_CATEGORY(lcUpstream, "sorvane.lyricsd.upstream")

using Clock = std::chrono::steady_clock;

// There is no public project page; a reserved name that can never belong to anyone else.
constexpr char kProjectPage[] = "https://sorvane.invalid/";

struct Record
{
    QString artist;
    QString title;
    QString album;
    QString synced;
    QString plain;
    bool instrumental = false;

    // parseRecord clears whitespace-only lyrics, so this counts only real text; an instrumental
    // record never counts, even with text.
    bool hasLyrics() const { return !instrumental && (!synced.isEmpty() || !plain.isEmpty()); }
};

// A non-object, or a record without trackName, gives nothing; absent fields become empty strings
// or false.
std::optional<Record> parseRecord(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Record r;
    r.title = o.value(QLatin1String("trackName")).toString();
    r.artist = o.value(QLatin1String("artistName")).toString();
    r.album = o.value(QLatin1String("albumName")).toString();
    r.synced = o.value(QLatin1String("syncedLyrics")).toString();
    r.plain = o.value(QLatin1String("plainLyrics")).toString();
    r.instrumental = o.value(QLatin1String("instrumental")).toBool();
    if (r.title.isEmpty())
        return std::nullopt;
    if (r.synced.trimmed().isEmpty())
        r.synced.clear();
    if (r.plain.trimmed().isEmpty())
        r.plain.clear();
    return r;
}

// Synced text wins: `lyrics` holds the synced text when there is any, else the plain text, and
// `synced` says which.
LyricsCache::Entry foundEntry(const Record &r)
{
    LyricsCache::Entry e;
    e.fetched = QDateTime::currentDateTimeUtc();
    e.found = true;
    e.synced = !r.synced.isEmpty();
    e.artist = r.artist;
    e.title = r.title;
    e.album = r.album;
    e.lyrics = e.synced ? r.synced : r.plain;
    return e;
}

// A definite miss carrying only its fetch time; once stored, a fresh miss lets lookUp skip the
// name without asking upstream.
LyricsCache::Entry notFoundEntry()
{
    LyricsCache::Entry e;
    e.fetched = QDateTime::currentDateTimeUtc();
    return e;
}

QString stemOf(const QString &name)
{
    // `dot > 0` keeps a name that starts with its only dot, such as ".mp3", whole; "a.b.mp3" gives
    // "a.b".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// "artist - title" or "title - artist": at " - ", else at the first dash.
std::optional<std::pair<QString, QString>> splitName(const QString &stem)
{
    // "Artist - Song" splits into ("Artist", "Song"); "AC-DC" falls back to the first dash and
    // gives ("AC", "DC"). A side whose MatchKey is empty, as in "- Song", gives no split.
    qsizetype at = stem.indexOf(QLatin1String(" - "));
    qsizetype length = 3;
    if (at < 0) {
        at = stem.indexOf(QLatin1Char('-'));
        length = 1;
    }
    if (at < 0)
        return std::nullopt;
    std::pair<QString, QString> parts{stem.left(at).trimmed(), stem.mid(at + length).trimmed()};
    if (MatchKey(parts.first).isEmpty() || MatchKey(parts.second).isEmpty())
        return std::nullopt;
    return parts;
}

// How well a search candidate fits the requested name: 2 artist and title equal (in
// either order), 1 the title equal and one artist holding the other ("A & B" for "A"),
// 0 not this song.
int fit(const Record &r, const std::optional<std::pair<QString, QString>> &parts, const QString &stemKey)
{
    const QString title = MatchKey(r.title);
    const QString artist = MatchKey(r.artist);
    // Without parts, the whole stem key must equal artist and title joined in either order for 2;
    // a title alone equal to it gives 1.
    if (!parts) {
        if (MatchKey(r.artist + r.title) == stemKey || MatchKey(r.title + r.artist) == stemKey)
            return 2;
        return title == stemKey ? 1 : 0;
    }
    int best = 0;
    const QString first = MatchKey(parts->first);
    const QString second = MatchKey(parts->second);
    for (const auto &[askedArtist, askedTitle] : {std::pair{first, second}, std::pair{second, first}}) {
        if (title != askedTitle)
            continue;
        if (artist == askedArtist)
            return 2;
        // The empty check matters because every key contains an empty string, so a record without
        // an artist would otherwise match any asked artist. askedArtist is never empty, because
        // splitName rejects that.
        if (!artist.isEmpty() && (artist.contains(askedArtist) || askedArtist.contains(artist)))
            best = 1;
    }
    return best;
}

// The requests for one name, on one client, all ending by the page's deadline.
class Asker
{
public:
    // NotFound is only a clean 404; Failed covers everything else, including a deadline already
    // past, so nothing gets cached for it.
    enum class Reply { Ok, NotFound, Failed };

    Asker(HttpClient &client, const UpstreamLyrics::Options &options, Clock::time_point deadline)
        : m_client(client), m_options(options), m_deadline(deadline)
    {}

    Reply fetch(const QByteArray &pathAndQuery, QJsonDocument *json)
    {
        using std::chrono::milliseconds;
        // The time left until the batch deadline serves as both read and total timeout, so no
        // request outlives the page; connecting is also capped at 10 s.
        const auto left = std::chrono::duration_cast<milliseconds>(m_deadline - Clock::now()).count();
        if (left <= 0)
            return Reply::Failed;
        HttpClient::Request request;
        request.url = m_options.base + pathAndQuery;
        request.userAgent = m_options.userAgent;
        request.headers = {QByteArrayLiteral("Accept: application/json")};
        request.maxRedirects = 3;
        request.readTimeoutMs = int(left);
        request.totalTimeoutMs = int(left);
        request.connectTimeoutMs = int(std::min<qint64>(left, 10000));
        QByteArray body;
        bool tooLong = false;
        HttpClient::Handlers handlers;
        // The announced length is checked up front, and the running size again in `body`, because
        // a length may be missing or understated; either one returns false and sets tooLong.
        handlers.bodyBegins = [&](long, qint64 length, const HttpClient::ContentRange &) {
            tooLong = length > m_options.maxAnswerBytes;
            return !tooLong;
        };
        handlers.body = [&](const char *data, size_t size) {
            if (body.size() + qint64(size) > m_options.maxAnswerBytes) {
                tooLong = true;
                return false;
            }
            body.append(data, qsizetype(size));
            return true;
        };
        const HttpClient::Result result = m_client.perform(request, handlers);
        // A success whose body is not JSON is Failed, not NotFound, so it is not cached as a miss.
        if (result.ok) {
            QJsonParseError error;
            *json = QJsonDocument::fromJson(body, &error);
            if (!json->isNull())
                return Reply::Ok;
            qCWarning(lcUpstream) << "unreadable answer from" << request.url << error.errorString();
            return Reply::Failed;
        }
        // A 404 is believed only when our own size limit, abort or timeout did not cut the answer
        // short.
        if (result.status == 404 && !tooLong && !result.aborted && !result.timedOut)
            return Reply::NotFound;
        if (tooLong)
            qCWarning(lcUpstream) << "answer from" << request.url << "longer than" << m_options.maxAnswerBytes
                                  << "bytes, dropped";
        else if (!result.aborted)
            qCWarning(lcUpstream) << "asking" << request.url << "failed:" << result.error;
        return Reply::Failed;
    }

private:
    HttpClient &m_client;
    const UpstreamLyrics::Options &m_options;
    Clock::time_point m_deadline;
};

QByteArray queryValue(const QString &text)
{
    // Percent-encoding keeps '&', '=' and spaces in names from breaking up the query.
    return QUrl::toPercentEncoding(text);
}

// A definite answer (found, or not found), or nothing when the upstream did not give one.
std::optional<LyricsCache::Entry> lookUpOne(Asker &ask, const QString &name)
{
    const QString stem = stemOf(name);
    const QString stemKey = MatchKey(stem);
    const auto parts = splitName(stem);
    std::optional<Record> plainOfPair;
    QJsonDocument json;
    // The exact lookup tries only the name's order (first part as artist); the search below covers
    // the other.
    if (parts) {
        switch (ask.fetch("/api/get?artist_name=" + queryValue(parts->first) +
                              "&track_name=" + queryValue(parts->second),
                          &json)) {
        case Asker::Reply::Failed:
            return std::nullopt;
        case Asker::Reply::NotFound:
            break;
        case Asker::Reply::Ok: {
            // An Ok answer without a usable record counts as no answer, not as a miss.
            const std::optional<Record> r = parseRecord(json.object());
            if (!r)
                return std::nullopt;
            // An instrumental song is stored as a definite miss.
            if (r->instrumental)
                return notFoundEntry();
            if (!r->synced.isEmpty())
                return foundEntry(*r);
            // A plain-only exact hit is held back: the search may still find synced lyrics. It
            // enters that search with fit 2, the highest, and the comparisons are strict, so no
            // plain candidate displaces it.
            if (!r->plain.isEmpty())
                plainOfPair = r;
            break;
        }
        }
    }
    // Free text finds the song whichever order the name has its parts in.
    const QString q = parts ? parts->first + QLatin1Char(' ') + parts->second : stem;
    // A failed or non-array search gives no definite answer, even when a plain exact hit is held.
    if (ask.fetch("/api/search?q=" + queryValue(q), &json) != Asker::Reply::Ok || !json.isArray())
        return std::nullopt;
    std::optional<Record> bestSynced;
    std::optional<Record> bestPlain = plainOfPair;
    int syncedFit = 0;
    int plainFit = plainOfPair ? 2 : 0;
    for (const QJsonValue &value : json.array()) {
        const std::optional<Record> r = parseRecord(value);
        if (!r || !r->hasLyrics())
            continue;
        const int f = fit(*r, parts, stemKey);
        // The first candidate at each fit level stays; a synced candidate of any positive fit
        // beats every plain one.
        if (!r->synced.isEmpty() && f > syncedFit) {
            bestSynced = r;
            syncedFit = f;
        } else if (r->synced.isEmpty() && f > plainFit) {
            bestPlain = r;
            plainFit = f;
        }
    }
    if (bestSynced)
        return foundEntry(*bestSynced);
    if (bestPlain)
        return foundEntry(*bestPlain);
    // A search that finds nothing fitting is a definite miss.
    return notFoundEntry();
}

// A tag's value on one line, without the brackets that would end the tag.
QString tagValue(QString value)
{
    // "A]\nB" becomes "A B": brackets and line breaks would end the tag or its line.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\[\\]]+"));
    return value.replace(breaks, QStringLiteral(" ")).trimmed();
}

QString lrcText(const LyricsCache::Entry &e)
{
    static const QRegularExpression ownTags(QStringLiteral(R"(^\s*\[(ar|ti)\s*:)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::MultilineOption);
    QString text;
    // When the lyrics already start a line with their own ar or ti tag, none of the three tags is
    // added, not even al. Otherwise each non-empty value becomes one tag line.
    if (!ownTags.match(e.lyrics).hasMatch()) {
        const std::pair<const char *, QString> tags[] = {{"ar", e.artist}, {"ti", e.title}, {"al", e.album}};
        for (const auto &[tag, value] : tags) {
            const QString v = tagValue(value);
            if (!v.isEmpty())
                text += QLatin1Char('[') + QLatin1String(tag) + QLatin1Char(':') + v + QStringLiteral("]\n");
        }
    }
    text += e.lyrics;
    // The text always ends with a newline.
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text;
}

UpstreamLyrics::Match matchOf(const QString &key, const LyricsCache::Entry &e)
{
    UpstreamLyrics::Match m;
    // The id is 'u' followed by the cache key, the form IsId checks.
    m.id = QLatin1Char('u') + key;
    m.shownName = e.artist.isEmpty() ? e.title : e.artist + QStringLiteral(" - ") + e.title;
    m.synced = e.synced;
    return m;
}

} // namespace

// Held by lookUp and by each queued Job through shared_ptr, so a job still queued keeps it alive
// after lookUp returns. `names` and `keys` are indexed by job index; `results` and `finished` are
// guarded by `mutex`. `over` is read by workers without that mutex.
struct UpstreamLyrics::Batch
{
    std::vector<QString> names;
    std::vector<QString> keys;
    Clock::time_point deadline;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<LyricsCache::Entry>> results;
    size_t finished = 0;
    std::atomic<bool> over{false};
};

UpstreamLyrics::UpstreamLyrics(Options options, LyricsCache &cache)
    : m_options(std::move(options)), m_cache(cache)
{
    // Paths are appended beginning with '/', so trailing slashes are stripped to avoid doubling
    // them.
    while (m_options.base.endsWith('/'))
        m_options.base.chop(1);
    if (m_options.userAgent.isEmpty())
        m_options.userAgent = DefaultUserAgent();
    // At least one worker, or no batch would ever progress.
    m_options.concurrency = std::max(1, m_options.concurrency);
    for (int i = 0; i < m_options.concurrency; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->client = std::make_unique<HttpClient>();
        m_workers.push_back(std::move(worker));
    }
    // Threads start only once the vector is complete, so it never changes while any thread runs.
    for (const auto &worker : m_workers)
        worker->thread = std::thread([this, w = worker.get()] { work(*w); });
}

UpstreamLyrics::~UpstreamLyrics()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // The queue is cleared and every client aborted under the lock, so busy workers end their
        // request and then see m_stopping.
        m_queue.clear();
        for (const auto &worker : m_workers)
            worker->client->abort();
    }
    m_wake.notify_all();
    for (const auto &worker : m_workers)
        worker->thread.join();
}

QByteArray UpstreamLyrics::DefaultUserAgent()
{
    return QByteArrayLiteral("Sorvane/" SORVANE_VERSION " (+") + kProjectPage + ')';
}

// 33 characters: the 'u' and a 32-character part that LyricsCache::IsKey must accept.
bool UpstreamLyrics::IsId(QStringView id)
{
    return id.size() == 33 && id.front() == QLatin1Char('u') && LyricsCache::IsKey(id.mid(1));
}

void UpstreamLyrics::work(Worker &worker)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        // Jobs of a batch that lookUp has stopped waiting for are dropped without running.
        if (job.batch->over)
            continue;
        // A client that was aborted stays aborted; the next page gets a fresh one.
        if (worker.client->abortRequested())
            worker.client = std::make_unique<HttpClient>();
        // `current` is set under m_mutex, so a timed-out lookUp aborts only the clients working on
        // its own batch.
        worker.current = job.batch.get();
        HttpClient &client = *worker.client;
        lock.unlock();

        Asker ask(client, m_options, job.batch->deadline);
        // A job finishing after the deadline still stores its entry in the cache, though lookUp
        // has already copied `results`.
        std::optional<LyricsCache::Entry> entry = lookUpOne(ask, job.batch->names[job.index]);
        if (entry)
            m_cache.store(job.batch->keys[job.index], *entry);
        {
            std::lock_guard done(job.batch->mutex);
            job.batch->results[job.index] = std::move(entry);
            ++job.batch->finished;
        }
        job.batch->changed.notify_all();

        lock.lock();
        worker.current = nullptr;
    }
}

std::vector<std::optional<UpstreamLyrics::Match>> UpstreamLyrics::lookUp(const QStringList &names)
{
    // `out` has one row per name, in order; rows with an empty key or a miss stay empty. If the
    // first and third of ["a.mp3", "b.mp3", "a.mp3"] give one key and neither is cached, two jobs
    // run and rowsOf is {{0, 2}, {1}}.
    std::vector<std::optional<Match>> out(size_t(names.size()));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto batch = std::make_shared<Batch>();
    std::vector<std::vector<size_t>> rowsOf; // the rows each asked name answers
    QHash<QString, size_t> jobOf;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString key = LyricsCache::KeyFor(names[i]);
        if (key.isEmpty())
            continue;
        if (const auto known = jobOf.constFind(key); known != jobOf.cend()) {
            rowsOf[*known].push_back(size_t(i));
            continue;
        }
        // A fresh cached miss leaves its row empty without asking.
        if (const auto cached = m_cache.load(key); cached && m_cache.fresh(*cached, now)) {
            if (cached->found)
                out[size_t(i)] = matchOf(key, *cached);
            continue;
        }
        jobOf.insert(key, batch->names.size());
        batch->names.push_back(names[i]);
        batch->keys.push_back(key);
        rowsOf.push_back({size_t(i)});
    }
    const size_t asked = batch->names.size();
    if (asked == 0)
        return out;
    batch->results.resize(asked);
    // One deadline covers the whole batch, counted from when it is queued.
    batch->deadline = Clock::now() + m_options.deadline;
    {
        std::lock_guard lock(m_mutex);
        for (size_t j = 0; j < asked; ++j)
            m_queue.push_back({batch, j});
    }
    m_wake.notify_all();

    std::vector<std::optional<LyricsCache::Entry>> results;
    size_t finished = 0;
    {
        std::unique_lock lock(batch->mutex);
        // Returns when every job has finished or the deadline passes. `results` is copied under
        // the lock because late workers may still write.
        batch->changed.wait_until(lock, batch->deadline, [&] { return batch->finished == asked; });
        batch->over = true;
        results = batch->results;
        finished = batch->finished;
    }
    // Unstarted jobs of this batch are removed, and clients still busy with it are aborted,
    // freeing the workers for other pages.
    if (finished < asked) {
        qCWarning(lcUpstream) << "no answer for" << asked - finished << "of" << asked << "names within"
                              << m_options.deadline.count() << "ms";
        std::lock_guard lock(m_mutex);
        std::erase_if(m_queue, [&batch](const Job &job) { return job.batch == batch; });
        for (const auto &worker : m_workers) {
            if (worker->current == batch.get())
                worker->client->abort();
        }
    }
    for (size_t j = 0; j < asked; ++j) {
        // Only found entries fill rows; misses and failures stay empty.
        if (!results[j] || !results[j]->found)
            continue;
        for (const size_t row : rowsOf[j])
            out[row] = matchOf(batch->keys[j], *results[j]);
    }
    return out;
}

// Answers only from the cache; nothing is fetched here, so an id whose entry has left the cache
// gives nothing.
std::optional<QString> UpstreamLyrics::lyrics(const QString &id)
{
    if (!IsId(id))
        return std::nullopt;
    const std::optional<LyricsCache::Entry> entry = m_cache.load(id.mid(1));
    if (!entry || !entry->found)
        return std::nullopt;
    return lrcText(*entry);
}

} // namespace sorvane::lyricsd
