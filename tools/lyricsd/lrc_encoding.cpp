#include "lrc_encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace sorvane::lyricsd {

namespace {

enum class Source { Utf8, Utf8Bom, Utf16Le, Utf16Be, Gb18030Bom, Gb18030 };

struct Bom
{
    QByteArrayView bytes;
    Source source;
};

// GB18030's own mark (84 31 95 33) is rare but legal, and must not be read as text.
const Bom kBoms[] = {
    {"\xEF\xBB\xBF", Source::Utf8Bom},
    {"\xFF\xFE", Source::Utf16Le},
    {"\xFE\xFF", Source::Utf16Be},
    {"\x84\x31\x95\x33", Source::Gb18030Bom},
};

bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes); // decoding happens only on the conversion
    return !utf8.hasError();
}

Source detect(const QByteArray &bytes, qsizetype *bomSize)
{
    for (const Bom &bom : kBoms) {
        if (bytes.startsWith(bom.bytes)) {
            *bomSize = bom.bytes.size();
            return bom.source;
        }
    }
    *bomSize = 0;
    return isValidUtf8(bytes) ? Source::Utf8 : Source::Gb18030;
}

QString decode(QStringDecoder::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

QString decodeGb18030(QByteArrayView bytes)
{
    // Bytes that are no GB18030 at all become U+FFFD, as in any text viewer.
    QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace

std::optional<LrcEncoding> ParseLrcEncoding(const QString &name)
{
    const QString n = name.toLower().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    if (n == QLatin1String("utf8"))
        return LrcEncoding::Utf8;
    if (n == QLatin1String("gb18030"))
        return LrcEncoding::Gb18030;
    return std::nullopt;
}

QString DecodeLrcBytes(const QByteArray &bytes)
{
    qsizetype bomSize = 0;
    const Source source = detect(bytes, &bomSize);
    const QByteArrayView body = QByteArrayView(bytes).sliced(bomSize);
    switch (source) {
    case Source::Utf8:
    case Source::Utf8Bom:
        return decode(QStringDecoder::Utf8, body);
    case Source::Utf16Le:
        return decode(QStringDecoder::Utf16LE, body);
    case Source::Utf16Be:
        return decode(QStringDecoder::Utf16BE, body);
    case Source::Gb18030Bom:
    case Source::Gb18030:
        return decodeGb18030(body);
    }
    return {};
}

QByteArray EncodeLrc(const QString &text, LrcEncoding encoding)
{
    if (encoding == LrcEncoding::Utf8)
        return text.toUtf8();
    QStringEncoder encoder("GB18030", QStringEncoder::Flag::Stateless);
    return encoder.encode(text);
}

QByteArray ConvertLrcBytes(const QByteArray &bytes, LrcEncoding encoding)
{
    qsizetype bomSize = 0;
    const Source source = detect(bytes, &bomSize);
    if (encoding == LrcEncoding::Utf8 && (source == Source::Utf8 || source == Source::Utf8Bom))
        return bytes.mid(bomSize);
    // A GBK file with a stray byte goes out as it was rather than with a replacement
    // character in its place.
    if (encoding == LrcEncoding::Gb18030 && source == Source::Gb18030)
        return bytes;
    return EncodeLrc(DecodeLrcBytes(bytes), encoding);
}

} // namespace sorvane::lyricsd
