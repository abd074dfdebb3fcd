#pragma once

#include <QFrame>
#include <QKeySequence>
#include <QString>

#include <initializer_list>
#include <utility>

class QAction;
class QActionGroup;
class QMenu;
class QStandardItemModel;
class QTableView;

// Small steps every view takes when it builds its widgets and menus, so that each
// component carries its form name (tests and the shortcut rule find it by that name)
// and the two lists look alike.

namespace sorvane {

template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// A panel as the window is drawn with: sunken, raised, or plain without a frame.
QFrame *panel(QWidget *parent, const char *name, QFrame::Shadow shadow = QFrame::Sunken);

// Report style: whole rows selected, several at once, no editing, no row numbers, the
// context menu asked for by the owner.
void configureReportList(QTableView *view, const QList<int> &widths);
QTableView *reportList(QWidget *parent, const char *name, QStandardItemModel *model,
                       std::initializer_list<std::pair<QString, int>> columns);

// Menu items whose shortcut goes through the window's own shortcut rule.
QAction *menuItem(QMenu *menu, const char *name, const QString &caption, const QKeySequence &key = {});
QAction *menuSeparator(QMenu *menu, const char *name);
// A submenu; holder receives the item that opens it, named name.
QMenu *subMenu(QMenu *parent, const char *name, const QString &caption, QAction *&holder);
// A menu of the menu bar, built by its owner and handed to the shell.
QMenu *topMenu(QWidget *owner, const char *name, const QString &caption);
QMenu *popupMenu(QWidget *owner, const char *name);

// Radio items of one submenu: ticking one unticks the others, and a click on the ticked
// one unticks it (the handler and the settings then tick it again).
QActionGroup *radioGroup(QObject *owner, std::initializer_list<QAction *> items);

} // namespace sorvane
