#include "core/util/encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>
#include <vector>

namespace sorvane {

namespace {

bool isRawByteChar(char16_t c)
{
    return c >= kRawByteBase && c <= kRawByteBase + 0xFF;
}

// Judged by the byte pattern alone, so runs of them can go to the decoder whole; the
// decoder still has the last word on each. 0 when the bytes at p start no sequence.
qsizetype sequenceLength(const uchar *p, const uchar *end)
{
    const uchar lead = p[0];
    if (lead < 0x80)
        return 1;
    if (lead == 0x80 || lead == 0xFF || end - p < 2)
        return 0;
    const uchar second = p[1];
    if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE))
        return 2;
    if (second < 0x30 || second > 0x39 || end - p < 4)
        return 0;
    if (p[2] < 0x81 || p[2] > 0xFE || p[3] < 0x30 || p[3] > 0x39)
        return 0;
    return 4;
}

// A replacement character or one of the escapes in the decoder's answer would not give
// back the bytes it came from.
bool keepsItsBytes(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() == 0xFFFD || isRawByteChar(c.unicode()))
            return false;
    }
    return true;
}

void appendRawBytes(QString &out, const uchar *p, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        out.append(QChar(char16_t(kRawByteBase + p[i])));
}

// Every two-byte sequence, decoded once by the converter itself: the user's files are
// mostly ASCII and two-byte characters, which then need no converter call at all. Built
// with two calls over all pairs, so it costs about a millisecond once.
class PairTable
{
public:
    static const PairTable &instance()
    {
        static const PairTable table;
        return table;
    }
    // 0 where the pair is not a character that encodes back to the same two bytes.
    char16_t decode(uchar lead, uchar trail) const { return m_decode[index(lead, trail)]; }
    // The pair's bytes (lead << 8 | trail), or 0.
    quint16 encode(char16_t c) const { return m_encode[c]; }

private:
    static constexpr int kLeads = 0xFE - 0x81 + 1;
    static constexpr int kTrails = 0xFE - 0x40 + 1;
    static int index(uchar lead, uchar trail) { return (lead - 0x81) * kTrails + (trail - 0x40); }
    static bool isTrail(int t) { return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE); }

    PairTable() : m_decode(size_t(kLeads * kTrails), 0), m_encode(size_t(0x10000), 0)
    {
        QStringDecoder decoder("GB18030");
        QStringEncoder encoder("GB18030");
        if (!decoder.isValid() || !encoder.isValid())
            return;
        QByteArray pairs;
        pairs.reserve(kLeads * kTrails * 2);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (isTrail(trail))
                    pairs.append(char(lead)).append(char(trail));
            }
        }
        const QString all = decoder.decode(pairs);
        const bool oneEach = all.size() * 2 == pairs.size();
        qsizetype at = 0;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (!isTrail(trail))
                    continue;
                QString text;
                if (oneEach) {
                    text = all.mid(at++, 1);
                } else {
                    decoder.resetState();
                    text = decoder.decode(QByteArrayView(pairs).sliced((at++) * 2, 2));
                }
                if (text.size() != 1 || !keepsItsBytes(text) || text.at(0).isSurrogate())
                    continue;
                encoder.resetState();
                const QByteArray back = encoder.encode(text);
                if (back.size() != 2 || uchar(back[0]) != lead || uchar(back[1]) != trail)
                    continue;
                const char16_t c = text.at(0).unicode();
                m_decode[size_t(index(uchar(lead), uchar(trail)))] = c;
                m_encode[c] = quint16(lead << 8 | trail);
            }
        }
    }

    std::vector<char16_t> m_decode;
    std::vector<quint16> m_encode;
};

// The slow way, only for a run the decoder did not take whole: one sequence at a time,
// each kept only when it encodes back to the very same bytes.
void decodeSequenceBySequence(QStringDecoder &decoder, QStringEncoder &encoder, const uchar *p,
                              const uchar *end, QString &out)
{
    while (p < end) {
        const qsizetype length = sequenceLength(p, end);
        const QByteArrayView bytes(p, length);
        decoder.resetState();
        const QString text = decoder.decode(bytes);
        encoder.resetState();
        if (keepsItsBytes(text) && QByteArray(encoder.encode(text)) == bytes.toByteArray())
            out.append(text);
        else
            appendRawBytes(out, p, length);
        p += length;
    }
}

} // namespace

Gb18030Decoder::Gb18030Decoder() : m_decoder("GB18030"), m_encoder("GB18030") {}

QString Gb18030Decoder::decode(QByteArrayView bytes)
{
    if (!m_decoder.isValid() || !m_encoder.isValid())
        return QString::fromLocal8Bit(bytes);
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *const end = p + bytes.size();
    // Most pieces of the user's files are plain ASCII, which needs no converter at all.
    const uchar *ascii = p;
    while (ascii < end && *ascii < 0x80)
        ++ascii;
    if (ascii == end)
        return QString::fromLatin1(bytes);
    // ASCII and two-byte characters from the table, as far as they go.
    const PairTable &pairs = PairTable::instance();
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (const uchar *q = p; q < ascii; ++q)
        *o++ = *q;
    p = ascii;
    while (p < end) {
        if (*p < 0x80) {
            *o++ = *p++;
            continue;
        }
        if (end - p < 2 || *p == 0x80 || *p == 0xFF || p[1] < 0x40 || p[1] == 0x7F || p[1] == 0xFF)
            break;
        const char16_t c = pairs.decode(p[0], p[1]);
        if (c == 0)
            break;
        *o++ = c;
        p += 2;
    }
    out.truncate(o - reinterpret_cast<char16_t *>(out.data()));
    // The rest (four-byte sequences, bytes that are no character) the careful way.
    while (p < end) {
        const uchar *const runStart = p;
        for (qsizetype length; p < end && (length = sequenceLength(p, end)) > 0;)
            p += length;
        if (p > runStart) {
            m_decoder.resetState();
            QString text = m_decoder.decode(QByteArrayView(runStart, p));
            if (!keepsItsBytes(text))
                decodeSequenceBySequence(m_decoder, m_encoder, runStart, p, out);
            else
                out.append(text);
        }
        if (p < end)
            appendRawBytes(out, p++, 1);
    }
    return out;
}

QString DecodeGb18030(const QByteArray &bytes)
{
    return Gb18030Decoder().decode(bytes);
}

namespace {

// The whole text through the converter, with the escaped bytes put back as themselves.
void encodeCarefully(QStringEncoder &encoder, QStringView text, QByteArray &out)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isRawByteChar(c))
            continue;
        out.append(encoder.encode(text.mid(from, i - from)));
        out.append(char(c - kRawByteBase));
        from = i + 1;
    }
    out.append(encoder.encode(text.mid(from)));
}

} // namespace

QByteArray EncodeGb18030(const QString &text)
{
    QByteArray out;
    AppendGb18030(out, text);
    return out;
}

void AppendGb18030(QByteArray &out, QStringView text)
{
    // ASCII and two-byte characters from the table; the converter takes over at the first
    // character that is neither (a four-byte one, a surrogate pair, an escaped byte).
    const PairTable &pairs = PairTable::instance();
    const qsizetype start = out.size();
    out.resize(start + text.size() * 2);
    char *o = out.data() + start;
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    for (; p < end; ++p) {
        if (*p < 0x80) {
            *o++ = char(*p);
            continue;
        }
        const quint16 pair = isRawByteChar(*p) ? 0 : pairs.encode(*p);
        if (pair == 0)
            break;
        *o++ = char(pair >> 8);
        *o++ = char(pair & 0xFF);
    }
    out.truncate(o - out.data());
    if (p == end)
        return;
    QStringEncoder encoder("GB18030");
    if (encoder.isValid())
        encodeCarefully(encoder, QStringView(p, end), out);
    else
        out.append(QStringView(p, end).toLocal8Bit());
}

QList<QStringView> SplitFileLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

QList<QByteArrayView> SplitFileLines(QByteArrayView bytes)
{
    // The same rule as above, but a task list runs to hundreds of megabytes: memchr finds
    // the line feeds, and the lone carriage returns between them, many bytes at a time.
    QList<QByteArrayView> lines;
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    while (p < end) {
        const auto *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!lf)
            lf = end;
        bool crlf = false;
        while (const auto *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(lf - p)))) {
            lines.append(QByteArrayView(p, cr));
            p = cr + 1;
            if (p == lf) {
                crlf = true;
                break;
            }
        }
        if (!crlf && p < lf)
            lines.append(QByteArrayView(p, lf));
        else if (!crlf && lf < end)
            lines.append(QByteArrayView(p, qsizetype(0)));
        p = lf == end ? end : lf + 1;
    }
    return lines;
}

QByteArray PercentEncodeGb18030(const QString &text)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = EncodeGb18030(text);
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.append(char(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(kHex[c >> 4]);
            out.append(kHex[c & 0x0F]);
        }
    }
    return out;
}

} // namespace sorvane
