#include "core/util/encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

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
    QString out;
    while (p < end) {
        const uchar *const runStart = p;
        for (qsizetype length; p < end && (length = sequenceLength(p, end)) > 0;)
            p += length;
        if (p > runStart) {
            m_decoder.resetState();
            QString text = m_decoder.decode(QByteArrayView(runStart, p));
            if (!keepsItsBytes(text))
                decodeSequenceBySequence(m_decoder, m_encoder, runStart, p, out);
            else if (out.isEmpty())
                out = std::move(text); // the common case, a whole file in one run: no copy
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

QByteArray EncodeGb18030(const QString &text)
{
    QStringEncoder encoder("GB18030");
    if (!encoder.isValid())
        return text.toLocal8Bit();
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isRawByteChar(c))
            continue;
        if (from == 0 && out.isEmpty())
            out.reserve(text.size() * 2);
        out.append(encoder.encode(QStringView(text).mid(from, i - from)));
        out.append(char(c - kRawByteBase));
        from = i + 1;
    }
    if (from == 0)
        return encoder.encode(text);
    out.append(encoder.encode(QStringView(text).mid(from)));
    return out;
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
