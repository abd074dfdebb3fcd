#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sorvane::lyricsd {

// The bytes the service sends for every lyric. UTF-8 (without a byte order mark) is what
// today's players read; GB18030 is for car stereos and older players that read only GBK,
// which it equals for every character GBK has.
enum class LrcEncoding { Utf8, Gb18030 };

// "utf-8" or "gb18030" (case and the dash do not count); nothing else.
std::optional<LrcEncoding> ParseLrcEncoding(const QString &name);

// The text of a stored lyrics file, whatever editor wrote it: a byte order mark decides,
// then bytes that are valid UTF-8 are UTF-8, and anything else is GB18030 (which reads
// every GBK file).
QString DecodeLrcBytes(const QByteArray &bytes);

QByteArray EncodeLrc(const QString &text, LrcEncoding encoding);

// A stored lyrics file in the encoding asked for. A file already in it goes out byte for
// byte (only a UTF-8 byte order mark is dropped), so nothing a converter might lose is
// lost.
QByteArray ConvertLrcBytes(const QByteArray &bytes, LrcEncoding encoding);

} // namespace sorvane::lyricsd
