#pragma once

#include <QString>

namespace sorvane {

// One element of a shown document, in document order: what the result page rules and
// the lyrics answer page read of a page, whatever browser showed it.
struct DomElement
{
    QString tagName; // upper case
    QString id;
    QString title;
    QString href; // absolute address, empty when the element has none
    QString innerText;
};

} // namespace sorvane
