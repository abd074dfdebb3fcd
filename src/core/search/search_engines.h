#pragma once

#include "core/settings/settings.h"

#include <QList>
#include <QString>

#include <optional>

// The search engines: their query address templates, the encoding of a search key, and
// the search state that paging continues. Nothing here talks HTTP: the view opens the
// address in its hidden browser and the result page rules read what comes back.

namespace sorvane {

// One engine: four address templates holding "{key}" and "{page}" once each, and the
// engine's key.
struct TDownServer
{
    QString AllUrl;
    QString WmaUrl;
    QString RmUrl;
    QString Mp3Url;
    QString ServerName; // "baidu", "yisou" or "tom"; empty before the first search

    bool operator==(const TDownServer &) const = default;
};

namespace engine {
inline const QString kBaidu = QStringLiteral("baidu");
inline const QString kYisou = QStringLiteral("yisou");
inline const QString kTom = QStringLiteral("tom");
} // namespace engine

// The three engines in the order Yisou, Baidu, TOM, on the hosts of the settings file.
QList<TDownServer> InitSearchEngines(const TSiteHosts &hosts);
// The engine a key names; an unknown key gives Yisou.
const TDownServer &EngineFor(const QList<TDownServer> &engines, const QString &serverName);

// ASCII letters and digits stay, a blank becomes "+", every other byte of the key's
// GB18030 form (which equals GBK for every GBK character) becomes "%XX".
QString EncodeSearchKey(const QString &key);

// The template for a song type: exact and case-sensitive, so "All" and "" pick AllUrl.
QString SelectTemplate(const TDownServer &engine, const QString &songType);
QString QueryAddress(const QString &urlTemplate, const QString &key, qint64 page);

// How far one page turn moves the page value: 30 Baidu, 20 Yisou, 1 TOM; 0 for no engine.
int PageStep(const QString &serverName);

// The search a page turn continues: the engine and the trimmed key of the last accepted
// search and the page value last opened. Every method gives the address to open, or
// nothing when there is nothing to open.
class SearchState
{
public:
    // Nothing for an empty key (after trimming); the state then stays as it was.
    std::optional<QString> Start(const TDownServer &engine, const QString &key, const QString &songType,
                                 qint64 page = 1);
    // The song type is read again at every turn: a changed setting switches the template.
    std::optional<QString> Next(const QString &songType);
    std::optional<QString> Previous(const QString &songType);

    const TDownServer &Engine() const { return m_engine; }
    const QString &Key() const { return m_key; }
    qint64 Page() const { return m_page; }

private:
    std::optional<QString> turn(qint64 page, const QString &songType);

    TDownServer m_engine;
    QString m_key;
    qint64 m_page = 1;
};

} // namespace sorvane
