/*
 * Reads one named value out of a request target's query, and writes a text's GB18030 bytes as a
 * query value. FormValue splits what follows the first "?" at "&", takes the first pair whose name
 * matches, turns "+" into a blank and undoes %XX escapes. EncodeQueryValue keeps ASCII letters and
 * digits literal and escapes every other byte. It then rebuilds the result, escaping one more
 * literal byte each pass, until no avoided word shows in the lower-cased output.
 */
#include "form_values.h"

#include "core/util/encoding.h"

#include <vector>

namespace sorvane::lyricsd {

namespace {

bool isAsciiAlnum(char ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
}

} // namespace

std::optional<QByteArray> FormValue(const std::string &target, const QByteArray &name)
{
    const QByteArray raw = QByteArray::fromStdString(target);
    const qsizetype q = raw.indexOf('?');
    if (q < 0)
        return std::nullopt;
    for (const QByteArray &pair : raw.mid(q + 1).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        // A pair without "=" is compared whole and gives an empty value, so "?a&b=1" asked for "a"
        // yields an empty value, not nothing.
        if ((eq < 0 ? pair : pair.left(eq)) != name)
            continue;
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        value.replace('+', ' ');
        return QByteArray::fromPercentEncoding(value);
    }
    return std::nullopt;
}

QByteArray EncodeQueryValue(const QString &text, const QByteArrayList &avoid)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = EncodeGb18030(text);
    std::vector<bool> literal(size_t(bytes.size()));
    for (qsizetype i = 0; i < bytes.size(); ++i)
        literal[size_t(i)] = isAsciiAlnum(bytes[i]);
    // Each pass escapes one more byte, so this ends.
    for (;;) {
        QByteArray out;
        // Each output character's source byte lets a word found in out be traced back to the bytes
        // that formed it.
        std::vector<qsizetype> byteOf; // the byte each character of out comes from
        out.reserve(bytes.size() * 3);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (literal[size_t(i)]) {
                out.append(char(c));
                byteOf.push_back(i);
            } else {
                out.append('%').append(kHex[c >> 4]).append(kHex[c & 0x0F]);
                // An escape pushes its byte index three times, once for each of "%", and the two
                // hex digits.
                byteOf.insert(byteOf.end(), 3, i);
            }
        }
        // Lower-casing the output lets lower-case words match whatever case the letters have.
        const QByteArray lower = out.toLower();
        qsizetype hit = -1;
        qsizetype length = 0;
        for (const QByteArray &word : avoid) {
            hit = word.isEmpty() ? -1 : lower.indexOf(word);
            length = word.size();
            if (hit >= 0)
                break;
        }
        if (hit < 0)
            return out;
        bool broken = false;
        // Only the first literal byte inside the hit is escaped per pass: avoiding "ab" in "abc"
        // gives "%61bc" next, which no longer contains it.
        for (qsizetype i = hit; i < hit + length && !broken; ++i) {
            const auto at = size_t(byteOf[size_t(i)]);
            if (literal[at]) {
                literal[at] = false;
                broken = true;
            }
        }
        // A word made of escapes alone cannot be broken further.
        if (!broken)
            return out;
    }
}

} // namespace sorvane::lyricsd
