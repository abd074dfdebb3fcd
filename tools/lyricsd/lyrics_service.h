#pragma once

#include "lyrics_library.h"

#include <httplib.h>

namespace sorvane::lyricsd {

// The lyrics service's pages on an HTTP server: the answer page of a match request
// (/LrcPP.asp), the lyrics files (/Down.asp), and the start, help and version pages the
// program shows or links to.
class LyricsService
{
public:
    explicit LyricsService(LyricsLibrary &library);
    void install(httplib::Server &server);

    static inline constexpr int kMaxNames = 200;

    // The names of a request, from the decoded value of "lrckey" (GB18030 bytes).
    static QStringList requestedNames(const QByteArray &value);

private:
    void answerPage(const httplib::Request &req, httplib::Response &res);
    void download(const httplib::Request &req, httplib::Response &res);

    LyricsLibrary &m_library;
};

} // namespace sorvane::lyricsd
