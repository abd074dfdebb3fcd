/*
 * Hands download addresses to an aria2 server through its JSON-RPC interface, sending one
 * aria2.addUri POST per web address. HandToAria2 builds each call's params: first the token when a
 * secret is set, then the encoded address in an array, then options for referer, output name and
 * folder. Call sends these params and sorts the answer into transport, accepted, unauthorized and
 * error. The outcome counts items handed, refused and skipped, and a transport failure or an
 * unauthorized answer ends the run early.
 */
#include "core/handoff/aria2_rpc.h"

#include "core/net/http_client.h"
#include "core/util/log_categories.h"
#include "core/util/text_utils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace sorvane {

namespace {

// aria2 answers a call at once; only the download itself takes long, and it runs there.
constexpr int kCallTimeoutMs = 10000;
constexpr int kConnectTimeoutMs = 3000;
// An answer of aria2 is a few hundred bytes.
constexpr qsizetype kMaxAnswer = 64 * 1024;

bool IsWebAddress(const QString &address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

struct Answer
{
    // True whenever the client reports a nonzero HTTP status, even an error status.
    bool transport = false; // an HTTP answer came
    bool accepted = false;
    bool unauthorized = false;
    QString error;
};

Answer Call(HttpClient &client, const Aria2Endpoint &endpoint, const QJsonArray &params, int id)
{
    QJsonObject call{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                     {QStringLiteral("id"), QStringLiteral("sorvane-%1").arg(id)},
                     {QStringLiteral("method"), QStringLiteral("aria2.addUri")},
                     {QStringLiteral("params"), params}};
    HttpClient::Request request;
    request.url = HttpClient::EncodedUrl(endpoint.rpcUrl);
    request.post = true;
    request.postBody = QJsonDocument(call).toJson(QJsonDocument::Compact);
    request.headers = {"Content-Type: application/json"};
    request.followRedirects = false;
    request.connectTimeoutMs = kConnectTimeoutMs;
    request.readTimeoutMs = kCallTimeoutMs;
    request.totalTimeoutMs = kCallTimeoutMs;
    QByteArray body;
    HttpClient::Handlers handlers;
    // Returning false once the body would pass kMaxAnswer refuses the rest of an oversized answer.
    handlers.body = [&body](const char *data, size_t size) {
        if (body.size() + qsizetype(size) > kMaxAnswer)
            return false;
        body.append(data, qsizetype(size));
        return true;
    };
    const HttpClient::Result result = client.perform(request, handlers);
    Answer answer;
    // Status 0 means no HTTP answer came at all, so only the client's error text is kept.
    if (result.status == 0) {
        answer.error = result.error;
        return answer;
    }
    answer.transport = true;
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    // Acceptance needs both a "result" member in the JSON and a successful status from the client.
    if (reply.contains(QStringLiteral("result")) && result.ok) {
        answer.accepted = true;
        return answer;
    }
    const QJsonObject error = reply.value(QStringLiteral("error")).toObject();
    const QString message = error.value(QStringLiteral("message")).toString();
    // Either a 401 status or aria2's own "Unauthorized" message marks the call as unauthorized,
    // whatever the HTTP status was.
    answer.unauthorized =
        result.status == 401 || message.compare(QLatin1String("Unauthorized"), Qt::CaseInsensitive) == 0;
    // An empty object means the body was not a JSON object. Any failing status then also counts as
    // unauthorized, which stops HandToAria2.
    if (reply.isEmpty())
        answer.unauthorized = answer.unauthorized || !result.ok; // not aria2 at all
    // aria2's message is preferred; the client's error text is used only when aria2 gave none.
    answer.error = message.isEmpty() ? result.error : message;
    return answer;
}

} // namespace

QString Aria2OutName(const QString &name, const QString &address)
{
    QString out = TrimText(name);
    // Control characters and both slashes become '_', so "a/b" is sent as "a_b".
    for (QChar &c : out) {
        if (c.unicode() < 32 || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            c = QLatin1Char('_');
    }
    // An empty result makes HandToAria2 send no "out" option, leaving the name to aria2.
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QString();
    // The type of the address's file: the tail of its path after the last dot.
    static const QRegularExpression kQueryOrFragment(QStringLiteral("[?#]"));
    QString path = TrimText(address);
    if (const qsizetype cut = path.indexOf(kQueryOrFragment); cut >= 0)
        path.truncate(cut);
    const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    static const QRegularExpression kType(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
    // A dot at index 0, as in ".cache", gives no type.
    if (dot > 0) {
        const QString type = file.mid(dot + 1);
        if (kType.match(type).hasMatch() && !out.endsWith(QLatin1Char('.') + type, Qt::CaseInsensitive))
            out += QLatin1Char('.') + type;
    }
    return out;
}

Aria2Outcome HandToAria2(HttpClient &client, const Aria2Endpoint &endpoint, const QList<HandOffItem> &items,
                         const QString &referrer, const QString &dir)
{
    Aria2Outcome outcome;
    int id = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString address = TrimText(items[i].address);
        if (!IsWebAddress(address)) {
            ++outcome.skipped;
            continue;
        }
        QJsonObject options;
        if (!referrer.isEmpty())
            options.insert(QStringLiteral("referer"), referrer);
        const QString out = Aria2OutName(items[i].name, address);
        if (!out.isEmpty())
            options.insert(QStringLiteral("out"), out);
        if (!dir.isEmpty())
            options.insert(QStringLiteral("dir"), dir);
        QJsonArray params;
        if (!endpoint.secret.isEmpty())
            params.append(QStringLiteral("token:") + endpoint.secret);
        // The address goes as a one-element array of URIs.
        params.append(QJsonArray{QString::fromLatin1(HttpClient::EncodedUrl(address))});
        params.append(options);
        const Answer answer = Call(client, endpoint, params, ++id);
        if (!answer.transport || answer.unauthorized) {
            outcome.error = answer.error;
            // When the first call that reaches the server fails, the run returns with reached
            // false; skipped counts only the items before it.
            if (outcome.handed == 0 && outcome.refused == 0)
                return outcome; // nothing went through: reached stays false
            // aria2 keeps what it took; the rest counts as not handed over.
            for (qsizetype rest = i; rest < items.size(); ++rest) {
                if (IsWebAddress(TrimText(items[rest].address)))
                    ++outcome.refused;
                else
                    ++outcome.skipped;
            }
            return outcome;
        }
        outcome.reached = true;
        if (answer.accepted) {
            ++outcome.handed;
        } else {
            ++outcome.refused;
            outcome.error = answer.error;
            qCWarning(lcHandoff) << "aria2 refused" << address << ":" << answer.error;
        }
    }
    // No call was made because every item was skipped.
    if (id == 0)
        outcome.reached = true; // nothing to send: nothing failed
    return outcome;
}

} // namespace sorvane
