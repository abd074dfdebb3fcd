/*
 * Reads and edits an INI-style profile kept as its text lines, decoded from GB18030 and saved in
 * it. load fills the lines. The read and write methods find sections and keys by case-insensitive
 * name and change only the lines concerned. save then writes every line back atomically, with the
 * line ending the file had; until then, edits live only in memory.
 */
#include "core/settings/profile_file.h"

#include "core/util/atomic_file.h"
#include "core/util/encoding.h"
#include "core/util/text_utils.h"

#include <QFile>

namespace sorvane {

namespace {

// Profile readers ignore blanks around names and values.
QString sectionName(const QString &line)
{
    // "[ Main ]" gives "Main"; without a closing bracket the rest of the line is the name, and a
    // line not starting with "[" gives an empty name.
    const QString t = TrimText(line);
    if (!t.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    return TrimText(t.mid(1, close < 0 ? -1 : close - 1));
}

bool isSectionLine(const QString &line)
{
    return TrimText(line).startsWith(QLatin1Char('['));
}

QString unquote(const QString &value)
{
    // Only matching quotes on both ends are stripped: 'a' gives a, 'a" stays as it is, and two
    // quotes alone give an empty value.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// readString cuts every value to this many characters, defaults too.
constexpr qsizetype kMaxStringLength = 2047;

} // namespace

ProfileFile::ProfileFile(QString path) : m_path(std::move(path)) {}

bool ProfileFile::load(QString *error)
{
    m_lines.clear();
    m_crlf = true;
    QFile file(m_path);
    // A missing file is an empty profile and loads successfully.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QString text = DecodeGb18030(bytes);
    bytes.clear();
    // CRLF is kept when any line uses it, and is also chosen for a file with no line break at all;
    // a file with only LF saves with LF.
    m_crlf = text.contains(QLatin1String("\r\n")) || !text.contains(QLatin1Char('\n'));
    const QList<QStringView> lines = SplitFileLines(text);
    m_lines.reserve(lines.size());
    for (const QStringView line : lines)
        m_lines.append(line.toString());
    return true;
}

bool ProfileFile::save(QString *error) const
{
    const QString eol = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const QString &line : m_lines) {
        // Every line, the last included, is followed by the ending, so the saved file ends with a
        // line break.
        text += line;
        text += eol;
    }
    return WriteFileAtomically(m_path, EncodeGb18030(text), error);
}

qsizetype ProfileFile::findSection(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        // Only the first matching section is ever read or written; a repeated section later in the
        // file is ignored.
        if (isSectionLine(m_lines[i]) && sectionName(m_lines[i]).compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

ProfileFile::Entry ProfileFile::findKey(const QString &section, const QString &key) const
{
    const qsizetype start = findSection(section);
    if (start < 0)
        return {};
    // A section's keys run up to the next section line. Lines without "=" are skipped, and the
    // first key that matches case-insensitively wins.
    for (qsizetype i = start + 1; i < m_lines.size() && !isSectionLine(m_lines[i]); ++i) {
        const QString &line = m_lines[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (TrimText(line.left(eq)).compare(key, Qt::CaseInsensitive) == 0)
            return {i, unquote(TrimText(line.mid(eq + 1)))};
    }
    return {};
}

QString ProfileFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Entry e = findKey(section, key);
    const QString value = e.line < 0 ? def : e.value;
    return value.left(kMaxStringLength);
}

std::optional<qint32> ProfileFile::parseInteger(const QString &input)
{
    QString t = TrimText(input);
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    // Accepted: an optional sign, then decimal digits, or hex digits after "$" or "0x". Inner
    // blanks, a second sign, or a prefix with no digits after it, such as "0x" or "-", give
    // nothing.
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return std::nullopt;
    for (const QChar c : t) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hex = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!digit && !(base == 16 && hex))
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong magnitude = t.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    if (base == 16) {
        // Eight hex digits cover the whole 32-bit pattern ($FFFFFFFF is -1).
        if (magnitude > 0xFFFFFFFFull)
            return std::nullopt;
        const auto value = static_cast<qint32>(static_cast<quint32>(magnitude));
        // The sign negates the 32-bit value, so "-$1" gives -1 and "-$FFFFFFFF" gives 1.
        return negative ? qint32(-qint64(value)) : value;
    }
    const qint64 value = negative ? -qint64(magnitude) : qint64(magnitude);
    // "-2147483648" passes and "2147483648" fails; numbers too large for 64 bits have already
    // failed in toULongLong.
    if (magnitude > 0x80000000ull || value > 0x7FFFFFFF || value < -qint64(0x80000000))
        return std::nullopt;
    return static_cast<qint32>(value);
}

qint32 ProfileFile::readInteger(const QString &section, const QString &key, qint32 def) const
{
    const Entry e = findKey(section, key);
    if (e.line < 0)
        return def;
    // A present but unparsable value also gives def.
    return parseInteger(e.value).value_or(def);
}

bool ProfileFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A line break would split the entry into several lines, so such a value is refused and
    // nothing changes.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return false;
    const Entry e = findKey(section, key);
    if (e.line >= 0) {
        // Keep the key's spelling as the file has it.
        const QString &line = m_lines[e.line];
        // The blanks around "=" and any quotes of the old value are dropped.
        m_lines[e.line] = TrimText(line.left(line.indexOf(QLatin1Char('=')))) + QLatin1Char('=') + value;
        return true;
    }
    const QString entry = key + QLatin1Char('=') + value;
    const qsizetype start = findSection(section);
    if (start < 0) {
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_lines.append(entry);
        return true;
    }
    // After the section's last non-blank line, so blank lines stay between sections.
    qsizetype insertAt = start + 1;
    for (qsizetype i = start + 1; i < m_lines.size() && !isSectionLine(m_lines[i]); ++i) {
        if (!TrimText(m_lines[i]).isEmpty())
            insertAt = i + 1;
    }
    // Example: for "[A]", "x=1", "", "[B]", a new key in A goes to index 2, before the blank line;
    // in an empty section it goes right after the header.
    m_lines.insert(insertAt, entry);
    return true;
}

void ProfileFile::writeInteger(const QString &section, const QString &key, qint32 value)
{
    // Digits and a sign hold no line break, so this write cannot be refused.
    static_cast<void>(writeString(section, key, QString::number(value)));
}

} // namespace sorvane
