/*
 * Intercepts the window's key presses, reduces each to a layout-independent key combination and
 * looks it up by the key stored on each action, first in the focused control's context menu and
 * then in the main menu. setShortcut stores that key as a dynamic property and gives Qt the same
 * key only at widget scope, for display. eventFilter drops Qt's own Shortcut events for such
 * actions and sends each key press of the watched window through dispatch, which searches the
 * menus with the recursive walk. The filter is installed on the whole application, so it must
 * reject events from other windows itself.
 */
#include "gui/shell/shortcut_dispatcher.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace sorvane {

namespace {

// Dynamic property under which setShortcut stores the key; walk matches only this property, and
// eventFilter blocks Qt's Shortcut events only for actions that carry it.
const char kKeyProperty[] = "sorvaneShortcut";

// Keys a US keyboard gives with Shift held over the digit row.
int digitForShiftedSymbol(int key)
{
    // Only called with Shift held; any key not listed comes back unchanged, so letters, digits and
    // other keys pass through.
    switch (key) {
    case Qt::Key_Exclam:
        return Qt::Key_1;
    case Qt::Key_At:
        return Qt::Key_2;
    case Qt::Key_NumberSign:
        return Qt::Key_3;
    case Qt::Key_Dollar:
        return Qt::Key_4;
    case Qt::Key_Percent:
        return Qt::Key_5;
    case Qt::Key_AsciiCircum:
        return Qt::Key_6;
    case Qt::Key_Ampersand:
        return Qt::Key_7;
    case Qt::Key_Asterisk:
        return Qt::Key_8;
    case Qt::Key_ParenLeft:
        return Qt::Key_9;
    case Qt::Key_ParenRight:
        return Qt::Key_0;
    default:
        return key;
    }
}

// Applied to the pressed key and to each stored key's first combination, so both meet in one form.
// Example: Shift+Tab pressed arrives as Backtab with Shift and leaves as Tab with Shift, the same
// as a stored Shift+Tab.
QKeyCombination normaliseCombination(QKeyCombination c)
{
    int key = c.key();
    // Dropping the keypad flag lets keypad digits and operators match the keys of the main block.
    Qt::KeyboardModifiers mods = c.keyboardModifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    // Shift is OR-ed in, so a Backtab reported without Shift still reads as Shift+Tab.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        mods |= Qt::ShiftModifier;
    }
    // Example: Shift+( becomes Shift+9, matching a stored Shift+9.
    if (mods & Qt::ShiftModifier)
        key = digitForShiftedSymbol(key);
    return QKeyCombination(mods, Qt::Key(key));
}

} // namespace

// Parented to the window, so it is deleted with it; the QPointer members read as null once the
// window or menu bar is gone.
ShortcutDispatcher::ShortcutDispatcher(QWidget *window, QMenuBar *mainMenu)
    : QObject(window), m_window(window), m_mainMenu(mainMenu)
{
    // An application-wide filter sees each key press before the focused widget does.
    qApp->installEventFilter(this);
}

void ShortcutDispatcher::setContextMenu(QWidget *control, QMenu *menu)
{
    // insert replaces any earlier menu for the same control, so each control has one context menu.
    m_contextMenus.insert(control, menu);
}

void ShortcutDispatcher::setShortcut(QAction *action, const QKeySequence &key)
{
    // This property, not the QAction shortcut, is what walk compares against.
    action->setProperty(kKeyProperty, QVariant::fromValue(key));
    // Shown beside the caption; only reachable by Qt while the menu itself has the focus,
    // and even there the event filter below answers instead.
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetShortcut);
    // Makes the key text appear in popup context menus as well.
    action->setShortcutVisibleInContextMenu(true);
}

QKeyCombination ShortcutDispatcher::normalise(const QKeyEvent &event)
{
    return normaliseCombination(QKeyCombination(event.modifiers(), Qt::Key(event.key())));
}

// Searches depth-first in menu order, and the first matching item ends the search even when it is
// disabled. Acted means it was triggered, Swallowed means it matched but was disabled, and None
// means nothing matched.
ShortcutDispatcher::Outcome ShortcutDispatcher::walk(const QList<QAction *> &actions, QKeyCombination key,
                                                     bool enabledAbove, bool menuBarLevel)
{
    for (QAction *action : actions) {
        if (action->isSeparator())
            continue;
        // Top-level menus are hidden with their view, which Qt reports as disabled;
        // the program never disables a whole menu, so only items count.
        const bool enabled = enabledAbove && (menuBarLevel || action->isEnabled());
        const QVariant stored = action->property(kKeyProperty);
        if (stored.isValid()) {
            const QKeySequence seq = stored.value<QKeySequence>();
            // Only the first combination of a sequence is compared, and empty sequences never
            // match.
            if (!seq.isEmpty() && normaliseCombination(seq[0]) == key) {
                if (!enabled)
                    return Outcome::Swallowed;
                action->trigger();
                return Outcome::Acted;
            }
        }
        // The submenu inherits this item's combined enabled state, so a disabled submenu item
        // makes every key inside it swallowed.
        if (QMenu *sub = action->menu()) {
            const Outcome o = walk(sub->actions(), key, enabled, false);
            if (o != Outcome::None)
                return o;
        }
    }
    return Outcome::None;
}

// The key is normalised again here, which changes nothing for a key already normalised. After the
// first control that is the focus or one of its ancestors, the search stops and the main menu is
// tried next.
bool ShortcutDispatcher::dispatch(QKeyCombination key, QWidget *focus)
{
    key = normaliseCombination(key);
    for (auto it = m_contextMenus.cbegin(); it != m_contextMenus.cend(); ++it) {
        QWidget *control = it.key();
        // A context menu that has been destroyed reads as null through its QPointer and is
        // skipped.
        if (focus && it.value() && (focus == control || control->isAncestorOf(focus))) {
            if (walk(it.value()->actions(), key, true, false) != Outcome::None)
                return true;
            break;
        }
    }
    // At menu bar level, the enabled state of the top-level menu items themselves is ignored.
    if (m_mainMenu)
        return walk(m_mainMenu->actions(), key, true, true) != Outcome::None;
    return false;
}

bool ShortcutDispatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Shortcut) {
        // Qt's own handling of a registered key (while a menu is open): ours decides.
        auto *action = qobject_cast<QAction *>(watched);
        // Returning true consumes the event so Qt never triggers the action; Shortcut events of
        // other actions go on to Qt.
        if (action && action->property(kKeyProperty).isValid())
            return true;
        return false;
    }
    if (event->type() != QEvent::KeyPress || !m_window)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Key presses in other top-level windows, such as dialogs, keep their normal handling.
    if (!widget || widget->window() != m_window)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // A modifier pressed on its own can never match, so it passes straight to the widget.
    if (key->key() == Qt::Key_unknown || key->key() == Qt::Key_Control || key->key() == Qt::Key_Shift ||
        key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta)
        return false;
    QWidget *focus = QApplication::focusWidget();
    // The focus widget is preferred and the receiving widget is the fallback; a true result
    // consumes the key, so the widget never sees it.
    return dispatch(normalise(*key), focus ? focus : widget);
}

} // namespace sorvane
