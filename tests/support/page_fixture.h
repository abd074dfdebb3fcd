#pragma once

#include "core/search/page_element.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>

namespace sorvane::test {

// A saved page as the browser adapter reports it: one [tag, id, title, href, inner text]
// array per element, in document order.
inline QList<DomElement> LoadPageElements(const QString &path)
{
    QFile f(path);
    QList<DomElement> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QJsonValue &row : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonArray a = row.toArray();
        out.append({a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString(), a[4].toString()});
    }
    return out;
}

} // namespace sorvane::test
