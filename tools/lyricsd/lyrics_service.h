#pragma once

#include "lrc_encoding.h"
#include "lyrics_library.h"

#include <httplib.h>

namespace sorvane::lyricsd {

class UpstreamLyrics;

struct LyricsServiceOptions
{
    LrcEncoding encoding = LrcEncoding::Utf8; // of every lyric sent
    UpstreamLyrics *upstream = nullptr;       // asked for what the library lacks; none: off
};

// The lyrics service's pages on an HTTP server: the answer page of a match request
// (/LrcPP.asp), the lyrics files (/Down.asp), and the start, help and version pages the
// program shows or links to. Names the library does not match go to the upstream, when
// there is one; its ids ("u" and 32 hex digits) never look like the library's (16).
class LyricsService
{
public:
    explicit LyricsService(LyricsLibrary &library, LyricsServiceOptions options = {});
    void install(httplib::Server &server);

    static inline constexpr int kMaxNames = 200;

    // The names of a request, from the decoded value of "lrckey" (GB18030 bytes).
    static QStringList requestedNames(const QByteArray &value);

private:
    void answerPage(const httplib::Request &req, httplib::Response &res);
    void download(const httplib::Request &req, httplib::Response &res);

    LyricsLibrary &m_library;
    LyricsServiceOptions m_options;
};

} // namespace sorvane::lyricsd
