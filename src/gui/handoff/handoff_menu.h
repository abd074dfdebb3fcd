#pragma once

#include "core/handoff/aria2_rpc.h"
#include "core/handoff/handoff_page.h"

#include <QObject>

#include <functional>

class QAction;
class QMenu;

namespace sorvane {

class FormContext;

// The two lists whose rows can be handed to a download manager.
enum class HandOffList { Results, Tasks };

// How the commands read a list: its selected rows in list order, and a row's address
// and name as they stand.
struct HandOffRows
{
    std::function<QList<int>()> selected;
    std::function<HandOffItem(int row)> row;
};

// The "外部下载(&D)" submenu of a list's context menu: for the first selected row or all
// selected rows, writes the hand-off page for the chosen manager, opens it in the hidden
// browser, and hands the same addresses to aria2, the download manager this platform
// has. Both lists' submenus come from one table.
class HandOffMenu : public QObject
{
    Q_OBJECT
public:
    HandOffMenu(FormContext &form, HandOffList list, HandOffRows rows, QMenu *contextMenu, QObject *parent);

    // The submenu's entry in the context menu, for enabling it with the selection.
    QAction *submenuAction() const { return m_submenu; }

    static const QString kActiveXNotice;

private:
    void run(ManagerKind kind, bool all);

    FormContext &m_form;
    HandOffRows m_rows;
    QAction *m_submenu = nullptr;
    bool m_running = false;
};

} // namespace sorvane
