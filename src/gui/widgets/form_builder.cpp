/*
 * Helpers that views call while building widgets and menus: frames, report-style tables, menu
 * items, submenus, menus and radio groups. Each helper sets the object name it is given. Menu
 * items that have a key register it through ShortcutDispatcher::setShortcut, so the key goes
 * through the dispatcher rather than Qt's own shortcut handling.
 */
#include "gui/widgets/form_builder.h"

#include "gui/shell/shortcut_dispatcher.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>

namespace sorvane {

QFrame *panel(QWidget *parent, const char *name, QFrame::Shadow shadow)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    // Plain means no frame at all; the other shadows are combined with StyledPanel.
    f->setFrameStyle(shadow == QFrame::Plain ? QFrame::NoFrame : (QFrame::StyledPanel | shadow));
    return f;
}

// Widths apply by position from column 0, and columns beyond the list keep their default width.
// reportList calls this after setModel, so those columns already exist.
void configureReportList(QTableView *view, const QList<int> &widths)
{
    int i = 0;
    for (const int width : widths)
        view->setColumnWidth(i++, width);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    // 18-pixel rows leave room for the 16-pixel icons set below.
    view->verticalHeader()->setDefaultSectionSize(18);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->setWordWrap(false);
    view->setShowGrid(true);
    // The view only emits customContextMenuRequested, and its owner shows its own menu.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setMinimumSize(1, 1);
    view->setIconSize(QSize(16, 16));
    // The selection stays as visible while the list does not have the focus.
    QPalette pal = view->palette();
    // Copying the Active highlight colours into the Inactive group keeps the selection looking the
    // same after the view loses focus.
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    view->setPalette(pal);
}

// The column count comes from the list size; each pair gives the caption and width of one column,
// in order.
QTableView *reportList(QWidget *parent, const char *name, QStandardItemModel *model,
                       std::initializer_list<std::pair<QString, int>> columns)
{
    auto *view = named(new QTableView(parent), name);
    int i = 0;
    model->setColumnCount(int(columns.size()));
    for (const auto &[caption, width] : columns)
        model->setHeaderData(i++, Qt::Horizontal, caption);
    view->setModel(model);
    QList<int> widths;
    for (const auto &column : columns)
        widths.append(column.second);
    configureReportList(view, widths);
    return view;
}

// With an empty key nothing is registered, so the dispatcher never matches this item.
QAction *menuItem(QMenu *menu, const char *name, const QString &caption, const QKeySequence &key)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        ShortcutDispatcher::setShortcut(a, key);
    return a;
}

QAction *menuSeparator(QMenu *menu, const char *name)
{
    QAction *a = menu->addSeparator();
    a->setObjectName(QLatin1String(name));
    return a;
}

// The submenu gets the name with a Menu suffix and the item that opens it gets the bare name, so
// each can be found under its own name.
QMenu *subMenu(QMenu *parent, const char *name, const QString &caption, QAction *&holder)
{
    auto *sub = new QMenu(caption, parent);
    sub->setObjectName(QLatin1String(name) + QStringLiteral("Menu"));
    holder = parent->addMenu(sub);
    holder->setObjectName(QLatin1String(name));
    return sub;
}

QMenu *topMenu(QWidget *owner, const char *name, const QString &caption)
{
    auto *m = new QMenu(caption, owner);
    m->setObjectName(QLatin1String(name));
    // The menu's own item gets the name with an Item suffix, keeping it apart from the menu.
    m->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("Item"));
    return m;
}

QMenu *popupMenu(QWidget *owner, const char *name)
{
    auto *m = new QMenu(owner);
    m->setObjectName(QLatin1String(name));
    return m;
}

QActionGroup *radioGroup(QObject *owner, std::initializer_list<QAction *> items)
{
    auto *group = new QActionGroup(owner);
    // ExclusiveOptional lets a click on the ticked item untick it, leaving none ticked.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction *a : items) {
        a->setCheckable(true);
        group->addAction(a);
    }
    return group;
}

} // namespace sorvane
