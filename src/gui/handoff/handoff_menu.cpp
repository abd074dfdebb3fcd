/*
 * Builds one list's hand-off submenu from a shared command table and runs its commands on the
 * selected rows. The constructor keeps only the table rows for its own list, adds a separator
 * before the first all-rows command, and connects each item to run with that row's manager kind
 * and all flag. run reads the rows through the HandOffRows callbacks, saves the hand-off page in
 * the system folder and opens it, then hands the same items to aria2 while the window's events
 * keep running. It reports the result in the status text, and m_running stops a second run from
 * starting during the aria2 call.
 */
#include "gui/handoff/handoff_menu.h"

#include "core/net/background_call.h"
#include "core/net/http_client.h"
#include "core/util/atomic_file.h"
#include "core/util/log_categories.h"
#include "core/util/text_utils.h"
#include "gui/platform/dialogs.h"
#include "gui/shell/form_context.h"
#include "gui/widgets/form_builder.h"

#include <QAction>
#include <QDir>
#include <QMenu>

namespace sorvane {

namespace {

// One menu command: the list it belongs to, its item's object name, caption and shortcut, the
// manager it targets, and whether it takes every selected row or only the first.
struct CommandRow
{
    HandOffList list;
    const char *item;
    const char *caption;
    QKeyCombination key;
    ManagerKind kind;
    bool all;
};

// Menu order; the single-row commands come before the separator.
const CommandRow kCommands[] = {
    {HandOffList::Results, "pop_07", "用迅雷下载", Qt::SHIFT | Qt::Key_1, ManagerKind::Thunder, false},
    {HandOffList::Results, "pop_08", "用网际快车下载", Qt::SHIFT | Qt::Key_3, ManagerKind::FlashGet, false},
    {HandOffList::Results, "pop_09", "用网络蚂蚁下载", Qt::SHIFT | Qt::Key_4, ManagerKind::NetAnts, false},
    // Shares Shift+4 with pop_09, which comes first and so takes the key.
    {HandOffList::Results, "N29", "迅雷下载全部选中", Qt::SHIFT | Qt::Key_4, ManagerKind::Thunder, true},
    {HandOffList::Results, "N30", "网际快车下载全部选中", Qt::SHIFT | Qt::Key_5, ManagerKind::FlashGet, true},
    {HandOffList::Results, "N31", "网络蚂蚁下载全部选中", Qt::SHIFT | Qt::Key_6, ManagerKind::NetAnts, true},
    {HandOffList::Tasks, "N22", "用迅雷下载", Qt::CTRL | Qt::Key_1, ManagerKind::Thunder, false},
    {HandOffList::Tasks, "N21", "用网际快车下载", Qt::CTRL | Qt::Key_2, ManagerKind::FlashGet, false},
    {HandOffList::Tasks, "N20", "用网络蚂蚁下载", Qt::CTRL | Qt::Key_3, ManagerKind::NetAnts, false},
    {HandOffList::Tasks, "N26", "迅雷下载全部选中", Qt::CTRL | Qt::Key_4, ManagerKind::Thunder, true},
    {HandOffList::Tasks, "N27", "网际快车下载全部选中", Qt::CTRL | Qt::Key_5, ManagerKind::FlashGet, true},
    {HandOffList::Tasks, "N28", "网络蚂蚁下载全部选中", Qt::CTRL | Qt::Key_6, ManagerKind::NetAnts, true},
};

// Object names of a list's submenu and of the separator between its single-row and all-rows
// commands.
struct SubmenuNames
{
    const char *submenu;
    const char *separator;
};

SubmenuNames NamesOf(HandOffList list)
{
    return list == HandOffList::Results ? SubmenuNames{"D1", "N32"} : SubmenuNames{"pop_down1", "N14"};
}

// The status panel is narrow: the count handed over, and of how many when some were not;
// the log has the rest.
QString StatusText(const Aria2Outcome &outcome)
{
    // Example: handed 3, refused 1, skipped 0 gives total 4, so the text ends in "3/4". With 5
    // handed and none refused or skipped, it shows just "5".
    const int total = outcome.handed + outcome.refused + outcome.skipped;
    if (total == outcome.handed)
        return QStringLiteral("交给aria2: %1").arg(outcome.handed);
    return QStringLiteral("交给aria2: %1/%2").arg(outcome.handed).arg(total);
}

} // namespace

// run shows this before each Thunder command, before the page is written.
const QString HandOffMenu::kActiveXNotice = QStringLiteral("如果提示出现些语句:\r\n"
                                                           "       \"该页上的ActiveX控件与页上的其它部分\r\n"
                                                           "       进行交互可能不安全,是否允许进行交互\"\r\n"
                                                           "点击\"是\"才能正常工作.");

HandOffMenu::HandOffMenu(FormContext &form, HandOffList list, HandOffRows rows, QMenu *contextMenu,
                         QObject *parent)
    : QObject(parent), m_form(form), m_rows(std::move(rows))
{
    const SubmenuNames names = NamesOf(list);
    QMenu *submenu = subMenu(contextMenu, names.submenu, QStringLiteral("外部下载(&D)"), m_submenu);
    // Because the table lists single-row commands first, the separator lands between the two
    // groups and appears once. For Results the order is three items, N32, then three items.
    bool separated = false;
    for (const CommandRow &command : kCommands) {
        if (command.list != list)
            continue;
        if (command.all && !separated) {
            menuSeparator(submenu, names.separator);
            separated = true;
        }
        // The table holds UTF-8 byte strings, so the caption is converted here. The lambda
        // captures kind and all by value for use when the item fires.
        QAction *item =
            menuItem(submenu, command.item, QString::fromUtf8(command.caption), QKeySequence(command.key));
        connect(item, &QAction::triggered, this,
                [this, kind = command.kind, all = command.all] { run(kind, all); });
    }
}

void HandOffMenu::run(ManagerKind kind, bool all)
{
    // The aria2 calls keep the window's events going; a second command meanwhile waits
    // for the user to give it again.
    if (m_running)
        return;
    // An empty selection returns before any notice, page or aria2 call.
    const QList<int> selected = m_rows.selected();
    if (selected.isEmpty())
        return;
    QWidget *window = m_form.formWindow();
    if (kind == ManagerKind::Thunder)
        m_form.dialogs().showMessage(window, kActiveXNotice);

    const TSiteHosts &hosts = m_form.hosts();
    HandOffRequest request;
    request.kind = kind;
    request.list = all;
    QList<HandOffItem> items;
    // A single-row command takes only the first selected row in list order and uses Referer_Maker.
    // An all-rows command fills urls and names in parallel, in selection order, and uses
    // Referer_List.
    if (!all) {
        const HandOffItem item = m_rows.row(selected.first());
        request.url = item.address;
        request.name = item.name;
        request.referrer = hosts.Referer_Maker;
        items << item;
    } else {
        for (const int row : selected) {
            const HandOffItem item = m_rows.row(row);
            request.urls << item.address;
            request.names << item.name;
            items << item;
        }
        request.listReferrer = hosts.Referer_List;
    }

    // GetSpecialDir fills folder with the system folder, and the page is kHandOffPageName inside
    // it.
    QString folder;
    GetSpecialDir(kSystemDir, folder);
    const QString page = QDir(folder).filePath(kHandOffPageName);
    // What a save cut short by a crash left beside the page goes with the next one.
    RemoveStaleTemporaries(folder, {kHandOffPageName});
    QString error;
    // If the save fails, the error is shown and run stops before the page is opened or aria2 is
    // called.
    if (!SaveHandOffPage(page, request, &error)) {
        m_form.dialogs().showError(
            window, QStringLiteral("无法保存文件 %1: %2").arg(QDir::toNativeSeparators(page), error));
        return;
    }
    m_form.openHandOffPage(page);

    // These are worked out before the call so the lambda uses only its own copies of endpoint,
    // items, referrer and folder, and never reads the form while the call runs.
    const Aria2Endpoint endpoint{hosts.Aria2_Rpc, hosts.Aria2_Secret};
    const QString referrer = all ? request.listReferrer : request.referrer;
    const QString downloadFolder = DownloadFolderOf(m_form.settings());
    // m_running stays set for the whole call and is cleared when the call returns.
    m_running = true;
    m_form.setStatusText(QStringLiteral("交给aria2..."));
    const Aria2Outcome outcome = CallKeepingEventsAlive<Aria2Outcome>([=] {
        HttpClient client;
        return HandToAria2(client, endpoint, items, referrer, downloadFolder);
    });
    m_running = false;
    // If aria2 was not reached, the status is cleared and the manager-missing message for the
    // chosen kind is shown, even though the hand-off page is already open.
    if (!outcome.reached) {
        qCInfo(lcHandoff) << "aria2 did not take the addresses:" << outcome.error;
        m_form.setStatusText(QString());
        m_form.dialogs().showMessage(window, ManagerMissingMessage(kind));
        return;
    }
    qCInfo(lcHandoff) << outcome.handed << "addresses handed to aria2," << outcome.skipped << "skipped,"
                      << outcome.refused << "refused";
    m_form.setStatusText(StatusText(outcome));
}

} // namespace sorvane
