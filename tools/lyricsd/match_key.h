#pragma once

#include <QString>

namespace sorvane::lyricsd {

// The form of a name that matching compares: lower-cased, width-folded (NFKC), without
// blanks and punctuation, so that "Ａｂｃ － Ｓｏｎｇ" and "abc-song" are the same key.
QString MatchKey(const QString &text);

} // namespace sorvane::lyricsd
