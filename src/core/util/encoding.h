#pragma once

#include <QByteArray>
#include <QString>

// Text is QString inside the program; these are the only places where bytes of the
// user's files become text and back. GB18030 reads every GBK file unchanged and can
// hold characters that GBK cannot, so files written by older versions read back as
// they were and nothing the user typed is lost on the way out.

namespace sorvane {

QString DecodeGb18030(const QByteArray &bytes);
QByteArray EncodeGb18030(const QString &text);

// Percent-encodes text from its GB18030 bytes the way a form query does: letters and
// digits stay, a blank becomes "+", every other byte becomes %XX (upper-case hex).
QByteArray PercentEncodeGb18030(const QString &text);

} // namespace sorvane
