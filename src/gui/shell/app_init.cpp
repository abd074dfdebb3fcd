#include "gui/shell/app_init.h"

#include "core/util/app_title.h"
#include "gui/widgets/artwork.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <unistd.h>

namespace sorvane {

namespace {

const char kChromiumFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// Adds to the flags the user may have set, never replacing them, and only once: the
// engine reads the variable when its first page is made.
void addChromiumFlag(const QByteArray &flag)
{
    QByteArray flags = qgetenv(kChromiumFlags);
    if (flags.split(' ').contains(flag))
        return;
    flags += ' ' + flag;
    qputenv(kChromiumFlags, flags.trimmed());
}

} // namespace

void PrepareProcess()
{
    // No OpenGL context for the browser to share with the window is asked for here: the
    // web engine makes it when it is loaded with the first browser, so that a start that
    // shows no page does not wait for the graphics driver.

    // Given as a flag rather than QTWEBENGINE_DISABLE_SANDBOX, which makes the engine
    // report on every start that the user turned the sandbox off.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        addChromiumFlag("--no-sandbox");
    // The pages the program shows never need the engine's background services.
    addChromiumFlag("--disable-background-networking");
    // Pages of one site share one renderer process, whichever browser shows them: the
    // start page, the answer pages and the result pages of the bundled service all come
    // from one site. About 8 MiB less for each further browser on it; other sites keep
    // processes of their own. (One renderer for every site saves no more here.)
    addChromiumFlag("--process-per-site");
    // The engine describes its graphics set-up at info level on every start, which is of
    // use only when looking into a drawing problem; QT_LOGGING_RULES still turns it on,
    // since rules from the environment win over these.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

void InitApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("sorvane"));
    QApplication::setApplicationDisplayName(QString());
    QApplication::setWindowIcon(ProgramIcon());
    app.setProperty("sorvaneTitle", kAppTitle);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette pal = QApplication::style()->standardPalette();
    pal.setColor(QPalette::Window, QColor(0xec, 0xf0, 0xf4));
    pal.setColor(QPalette::Button, QColor(0xe4, 0xea, 0xf0));
    pal.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xa8));
    pal.setColor(QPalette::Link, QColor(0x1f, 0x4e, 0x79));
    QApplication::setPalette(pal);
}

} // namespace sorvane
