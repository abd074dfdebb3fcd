/*
 * Builds a match key by NFKC-normalising and case-folding the text, then dropping space,
 * punctuation and symbol characters.
 */
#include "match_key.h"

namespace sorvane::lyricsd {

QString MatchKey(const QString &text)
{
    const QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    QString out;
    out.reserve(folded.size());
    for (const QChar c : folded) {
        if (c.isSpace() || c.isPunct() || c.isSymbol())
            continue;
        out.append(c);
    }
    return out;
}

} // namespace sorvane::lyricsd
