#include "gui/platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace sorvane {

bool SystemClipboard::setText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    // Qt reports no failure of its own: a clipboard another program holds, or none at
    // all, shows as a text that did not arrive.
    return clipboard->text() == text;
}

} // namespace sorvane
