#pragma once

#include <QString>

namespace sorvane {

// The system clipboard, for the copy commands. Plain text only.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    // False when the clipboard did not take the text.
    virtual bool setText(const QString &text) = 0;
};

class SystemClipboard : public Clipboard
{
public:
    bool setText(const QString &text) override;
};

} // namespace sorvane
