#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>
#include <string>

namespace sorvane::lyricsd {

// A query value as form encoding writes it ("+" a blank, %XX a byte), from the raw
// request target, so that the bytes are exactly what the client sent.
std::optional<QByteArray> FormValue(const std::string &target, const QByteArray &name);

// A value for a link's query: the GB18030 bytes of the text, ASCII letters and digits
// kept, every other byte %XX. A word of `avoid` (lower-case) that would show in the
// result, whatever its case, is broken by escaping one of its letters too, for readers
// that tell links apart by the words in them.
QByteArray EncodeQueryValue(const QString &text, const QByteArrayList &avoid = {});

} // namespace sorvane::lyricsd
