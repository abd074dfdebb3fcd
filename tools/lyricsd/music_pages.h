#pragma once

#include "music_library.h"

#include <QString>

namespace sorvane::lyricsd {

// The three result page formats the program reads, by its engine keys.
enum class SearchEngine { Baidu, Yisou, Tom };

struct SearchPage
{
    SearchEngine engine = SearchEngine::Baidu;
    MusicQuery query;
    qsizetype first = 0; // the index of the first result shown
    MusicResults results;
    QString origin; // "http://host:port": where the files' absolute addresses start
};

qsizetype SearchPageSize(SearchEngine engine);

// A result page: a search form, the results of one page in the engine's format, and
// links to the neighbouring pages. Every link is relative to the service.
QString MusicSearchPage(const SearchPage &page);

} // namespace sorvane::lyricsd
