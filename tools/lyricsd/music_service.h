#pragma once

#include "music_library.h"
#include "music_pages.h"

#include <httplib.h>

namespace sorvane::lyricsd {

// The song search pages on an HTTP server, one query path per engine format the program
// reads (/m, /search.html, /searchmp3.php), and the listed files at /music/<id>.<type>,
// with byte ranges. Only files of the library are served: a file is found by its id in
// the index, never by a path from the request.
class MusicService
{
public:
    explicit MusicService(const MusicLibrary &library);
    void install(httplib::Server &server);

private:
    void searchPage(SearchEngine engine, const httplib::Request &req, httplib::Response &res);
    void file(const httplib::Request &req, httplib::Response &res);

    const MusicLibrary &m_library;
};

} // namespace sorvane::lyricsd
