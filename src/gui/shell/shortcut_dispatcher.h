#pragma once

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class QKeyEvent;

namespace sorvane {

// Routes the window's shortcut keys the way the program has always answered them,
// which Qt's own shortcut map does not: the context menu of the focused list is asked
// first, then the main menu; within a menu the first item in menu order that carries
// the key takes it, and acts only when it and every submenu above it are enabled,
// otherwise the key is swallowed. Items of menus hidden with their view keep their keys,
// and a context menu's items keep the enabled state its open handler last gave them.
//
// Shortcuts are registered here, not with QAction::setShortcut's own handling: the key
// is still shown beside the caption, but Qt never triggers the action by itself.
class ShortcutDispatcher : public QObject
{
    Q_OBJECT
public:
    ShortcutDispatcher(QWidget *window, QMenuBar *mainMenu);

    void setContextMenu(QWidget *control, QMenu *menu);
    static void setShortcut(QAction *action, const QKeySequence &key);

    // Returns true when a menu took the key (whether it acted or swallowed it).
    bool dispatch(QKeyCombination key, QWidget *focus);

    // Layout-independent form of a key press: Shift+! reads as Shift+1, keypad Enter
    // as Return.
    static QKeyCombination normalise(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Outcome { None, Acted, Swallowed };
    Outcome walk(const QList<QAction *> &actions, QKeyCombination key, bool enabledAbove, bool menuBarLevel);

    QPointer<QWidget> m_window;
    QPointer<QMenuBar> m_mainMenu;
    QHash<QWidget *, QPointer<QMenu>> m_contextMenus;
};

} // namespace sorvane
