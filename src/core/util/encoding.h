#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringConverter>
#include <QStringView>

// Text is QString inside the program; these are the only places where bytes of the
// user's files become text and back. GB18030 reads every GBK file unchanged and can
// hold characters that GBK cannot, so files written by older versions read back as
// they were and nothing the user typed is lost on the way out.

namespace sorvane {

// A file may hold bytes that are no GB18030 at all (a stray 0x80 or 0xFF, a lead byte cut
// off), and the user's files must still be written back byte for byte. Each such byte
// reads as the private-use character U+F700 + byte (U+F700 to U+F7FF), and encoding
// turns every character of that range back into its single byte. A real character of
// that range in a file reads as its own bytes' escapes, so it too comes back unchanged.
inline constexpr char16_t kRawByteBase = 0xF700;

QString DecodeGb18030(const QByteArray &bytes);
QByteArray EncodeGb18030(const QString &text);
// The same bytes added to the end of out, for a file written in many pieces.
void AppendGb18030(QByteArray &out, QStringView text);

// DecodeGb18030 for a file read in many pieces (lines, fields): the converter is set up
// once, not once a piece.
class Gb18030Decoder
{
public:
    Gb18030Decoder();
    QString decode(QByteArrayView bytes);

private:
    QStringDecoder m_decoder;
    QStringEncoder m_encoder;
};

// The lines of a file's text as views into it, split in one pass: CR LF, LF and a lone CR
// each end a line, and a last line ending ends the text, not an empty line after it.
QList<QStringView> SplitFileLines(QStringView text);
// The same on the file's bytes: CR and LF never occur inside a GB18030 character, so the
// lines are the same as those of the decoded text.
QList<QByteArrayView> SplitFileLines(QByteArrayView bytes);

// Percent-encodes text from its GB18030 bytes the way a form query does: letters and
// digits stay, a blank becomes "+", every other byte becomes %XX (upper-case hex).
QByteArray PercentEncodeGb18030(const QString &text);

} // namespace sorvane
