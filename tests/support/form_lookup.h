#pragma once

#include <QObject>
#include <QtGlobal>

namespace sorvane::test {

// A component of the window by its form name, as a user finds it on the screen. A name
// that is missing stops the test at once: the component was renamed or lost.
template <typename T = QWidget> T *Find(const QObject *root, const char *name)
{
    T *found = root->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("%s has no %s named %s", qPrintable(root->objectName()), T::staticMetaObject.className(),
               name);
    return found;
}

} // namespace sorvane::test
