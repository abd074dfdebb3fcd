/*
 * Builds the help menu with F5, F1 and F2 items and connects them. Two items open pages on the
 * maker's site through Shell, and the third shows the about box, which is created once in the
 * constructor.
 */
#include "gui/help/help_menu.h"

#include "core/settings/site_address.h"
#include "gui/help/about_box.h"
#include "gui/platform/shell.h"
#include "gui/shell/form_context.h"
#include "gui/widgets/form_builder.h"

#include <QAction>
#include <QMenu>

namespace sorvane {

HelpMenu::HelpMenu(FormContext &form, QWidget *menuParent) : QObject(menuParent), m_form(form)
{
    M5 = topMenu(menuParent, "M5", QStringLiteral("帮助(&H)"));
    N3 = menuItem(M5, "N3", QStringLiteral("检查新版本"), QKeySequence(Qt::Key_F5));
    N5 = menuItem(M5, "N5", QStringLiteral("在线帮助"), QKeySequence(Qt::Key_F1));
    N4 = menuSeparator(M5, "N4");
    N2 = menuItem(M5, "N2", QStringLiteral("关于..."), QKeySequence(Qt::Key_F2));
    connect(N2, &QAction::triggered, this, &HelpMenu::N2Click);
    connect(N3, &QAction::triggered, this, &HelpMenu::N3Click);
    connect(N5, &QAction::triggered, this, &HelpMenu::N5Click);
    // The box is a child of menuParent. Its hosts callback reads m_form on every call, so it
    // always sees the current hosts.
    m_aboutBox = new TAboutBox(menuParent, m_form.shell(), [this] { return m_form.hosts(); });
}

void HelpMenu::N2Click()
{
    // exec shows the same box modally and returns when it is closed.
    m_aboutBox->exec();
}

void HelpMenu::N3Click()
{
    m_form.shell().open(MakerAddress(m_form.hosts(), QStringLiteral("/Qavot/beta/")));
}

void HelpMenu::N5Click()
{
    m_form.shell().open(MakerAddress(m_form.hosts(), QStringLiteral("/Qavot/help/")));
}

} // namespace sorvane
